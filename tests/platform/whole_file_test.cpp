// The whole-file writer and the directory lock: a file appears under its
// name whole or not at all, only where the rules let it (never over a file
// read, a FIFO or a symbolic link; over an existing file only when asked),
// by the unnamed file and by the named fallback alike, and no temporary file
// is left either way.

#include "platform/whole_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/directory_lock.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDirectory;

std::vector<unsigned char> textBytes(const std::string& text) { return {text.begin(), text.end()}; }

struct PlaceCase {
  const char* behaviour;
  std::function<void(const ScratchDirectory&)> setUp;  // input.png is there, read by the run
  Existing existing;
  std::optional<Refusal> refusal;  // none: written
};

// Each case by both ways of writing.
TEST(WholeFile, TakesItsNameOnlyWhereTheRulesLetIt) {
  const std::vector<PlaceCase> cases = {
      {"a new name", [](const auto&) {}, Existing::Refuse, std::nullopt},
      {"an existing file, refused", [](const auto& d) { d.write("OUT.GIF", std::string("old")); }, Existing::Refuse,
       Refusal::AlreadyThere},
      {"an existing file, replaced", [](const auto& d) { d.write("OUT.GIF", std::string("old")); }, Existing::Replace,
       std::nullopt},
      {"a hard link of the file read",
       [](const auto& d) { fs::create_hard_link(d.path() / "input.png", d.path() / "OUT.GIF"); }, Existing::Replace,
       Refusal::ReadByThisRun},
      {"a symbolic link to the file read", [](const auto& d) { fs::create_symlink("input.png", d.path() / "OUT.GIF"); },
       Existing::Replace, Refusal::ReadByThisRun},
      {"a symbolic link elsewhere",
       [](const auto& d) {
         d.write("other", std::string("kept"));
         fs::create_symlink("other", d.path() / "OUT.GIF");
       },
       Existing::Replace, Refusal::NotRegularFile},
      {"a FIFO", [](const auto& d) { ASSERT_EQ(::mkfifo((d.path() / "OUT.GIF").c_str(), 0644), 0); }, Existing::Replace,
       Refusal::NotRegularFile},
      {"a directory", [](const auto& d) { fs::create_directory(d.path() / "OUT.GIF"); }, Existing::Replace,
       Refusal::NotRegularFile},
  };
  // The place as it is when the run starts, and as another process leaves
  // it between the bytes being written and the name being taken: the check
  // made when the name is taken holds the same rules.
  enum class Moment { BeforeWriting, BeforeTakingTheName };
  for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
    for (const Moment moment : {Moment::BeforeWriting, Moment::BeforeTakingTheName}) {
      for (const PlaceCase& c : cases) {
        SCOPED_TRACE(std::string(c.behaviour) + (temporary == Temporary::Named ? ", named" : ", unnamed") +
                     (moment == Moment::BeforeWriting ? ", before writing" : ", before taking the name"));
        ScratchDirectory directory;
        directory.write("input.png", std::string("picture"));
        ReadFiles read;
        const std::string input = (directory.path() / "input.png").string();
        read.add(*identityOf(input), input);
        const std::string path = (directory.path() / "OUT.GIF").string();
        const std::vector<std::uint8_t> bytes = textBytes("new whole file");
        std::vector<std::string> before;
        std::optional<Refusal> refusal;
        try {
          if (moment == Moment::BeforeWriting) {
            c.setUp(directory);
            before = directory.list();
            writeWholeFile(path, bytes, c.existing, read, "wholetest", temporary);
          } else {
            WholeFile file(path, bytes, "wholetest", temporary);
            c.setUp(directory);
            before = directory.list();
            if (temporary == Temporary::Named)
              std::erase_if(before, [](const std::string& name) { return name[0] == '.'; });
            file.publish(path, c.existing, read);
          }
        } catch (const OutputRefused& error) {
          refusal = error.why();
        }
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(directory.read("input.png"), textBytes("picture"));
        if (c.refusal) {
          EXPECT_EQ(directory.list(), before) << "left as it was, no temporary file";
        } else {
          EXPECT_EQ(directory.read("OUT.GIF"), bytes);
          EXPECT_EQ(directory.list(), (std::vector<std::string>{"OUT.GIF", "input.png"}));
        }
      }
    }
  }
}

// A failure on the way (no such directory) raises the system's reason with
// the name, and leaves nothing.
TEST(WholeFile, AFailureNamesThePathAndItsReason) {
  ScratchDirectory directory;
  const std::string path = (directory.path() / "missing" / "OUT.GIF").string();
  const std::vector<std::uint8_t> bytes = textBytes("x");
  for (const Temporary temporary : {Temporary::Unnamed, Temporary::Named}) {
    try {
      writeWholeFile(path, bytes, Existing::Refuse, {}, "wholetest", temporary);
      ADD_FAILURE() << "no error";
    } catch (const NumberedError& error) {
      EXPECT_EQ(error.code(), 53);
      EXPECT_EQ(error.systemError(), ENOENT);
      EXPECT_EQ(error.detail(), path + ": no such file or directory");
    }
  }
  EXPECT_TRUE(directory.list().empty());
}

// The lock is on the directory itself: while one holds it, another process
// cannot take it; once let go, it can. No file is made for it.
TEST(DirectoryLock, HoldsTheDirectoryAgainstAnotherProcessUntilLetGo) {
  ScratchDirectory directory;
  const auto otherCanLock = [&] {
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(directory.path().c_str(), O_RDONLY | O_DIRECTORY);
      ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  {
    const DirectoryLock lock(directory.path().string());
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(otherCanLock());
  }
  EXPECT_TRUE(otherCanLock());
  EXPECT_TRUE(directory.list().empty());
  EXPECT_FALSE(DirectoryLock((directory.path() / "none").string()).held()) << "no directory: nothing held";
}

}  // namespace
}  // namespace tesselor
