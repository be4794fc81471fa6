// Where the GIF may go: never over the picture being read (whatever the
// name's spelling, a hard or symbolic link), never over anything but a
// regular file, over an existing one only with --force; and no temporary
// file left behind, whether a run is refused, fails or is killed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "picture_files.h"
#include "prepare/prepare_error.h"
#include "prepare/replacing_file.h"
#include "support/process_runner.h"

namespace tesselor::testing {
namespace {

namespace fs = std::filesystem;

// Checks where tessprep lets its GIF go, what it leaves in the directory, and what happens when it
// is stopped on the way. Refusals are tested by a table of places, comparing a snapshot of the
// directory from before the run with one from after it. The interrupted runs need a process that
// can be signalled while it works, so startTessprep forks one and statusOf waits for it and turns
// its end into a shell's status; the two belong together, as a child not waited for stays a
// zombie. The last test calls replaceFile directly to reach the named temporary file.
void writeGoodPng(const ScratchDirectory& directory, const std::string& name) {
  writePng(directory.path() / name, makeGrid(64, 48, [](int x, int y) { return (x + y) % 16; }), PngKind::Rgb8);
}

// Every entry below `root`, not following links: its kind and, for a
// regular file, its bytes; for a link, where it points.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // symlink_status looks at the entry itself; status() would follow a link and report /dev/null
    // as a device or a linked text as a regular file.
    const fs::file_status status = entry.symlink_status();
    if (fs::is_symlink(status)) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_regular_file(status)) {
      std::ifstream file(entry.path(), std::ios::binary);
      entries[name] = "file " + std::string(std::istreambuf_iterator<char>(file), {});
    } else {
      // Directories, pipes and the like are noted by kind alone. A pipe must not be opened here,
      // since opening one for reading waits for a writer that never comes.
      entries[name] = "kind " + std::to_string(static_cast<int>(status.type()));
    }
  }
  return entries;
}

struct PlaceCase {
  std::string name;
  std::function<void(const ScratchDirectory&)> setUp;  // after photo.png is written
  std::vector<std::string> arguments;
  std::string message;  // the last line on standard error, without "tessprep: "
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class RefusedOutputPlace : public ::testing::TestWithParam<PlaceCase> {};

// The snapshots hold file contents as well as kinds, so an existing file that was emptied or
// rewritten is noticed although its name is still there.
TEST_P(RefusedOutputPlace, EndsWithStatusOneAndTouchesNothing) {
  const PlaceCase& c = GetParam();
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  c.setUp(directory);
  // Has to come after setUp, or the files the case itself creates would count as changes made by
  // the run.
  const auto before = snapshot(directory.path());
  const ProcessResult result = runProgram(TESSPREP_BINARY, c.arguments, directory.path(), "", {}, 20);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.output, "");
  // Standard error must be this one line and nothing more, so a warning before the refusal would
  // fail as well.
  EXPECT_EQ(result.errors, "tessprep: " + c.message + "\n");
  EXPECT_EQ(snapshot(directory.path()), before);
}

const PlaceCase kRefusedPlaces[] = {
    {"InputAsOutputSpelledOtherwise",
     [](const auto& d) { fs::copy_file(d.path() / "photo.png", d.path() / "PIC.GIF"); },
     {"PIC.GIF", "./PIC.GIF", "--force"},
     "./PIC.GIF: is the picture being read (PIC.GIF); a picture is never written over itself"},
    {"InputAsOutputThroughADirectory",
     [](const auto& d) {
       // The directory has to exist, because the system resolves sub/../PIC.GIF step by step and
       // would not find the file without it.
       fs::create_directory(d.path() / "sub");
       fs::copy_file(d.path() / "photo.png", d.path() / "PIC.GIF");
     },
     {"PIC.GIF", "sub/../PIC.GIF", "-f"},
     "sub/../PIC.GIF: is the picture being read (PIC.GIF); a picture is never written over itself"},
    {"HardLinkToTheInput",
     [](const auto& d) { fs::create_hard_link(d.path() / "photo.png", d.path() / "PIC.GIF"); },
     {"photo.png", "PIC.GIF", "--force"},
     "PIC.GIF: is the picture being read (photo.png); a picture is never written over itself"},
    {"SymbolicLinkToTheInput",
     [](const auto& d) { fs::create_symlink("photo.png", d.path() / "PIC.GIF"); },
     {"photo.png", "PIC.GIF", "--force"},
     "PIC.GIF: is the picture being read (photo.png); a picture is never written over itself"},
    {"Fifo",
     [](const auto& d) { ASSERT_EQ(::mkfifo((d.path() / "PIC.GIF").c_str(), 0644), 0); },
     {"photo.png", "PIC.GIF", "--force"},
     "PIC.GIF: exists and is not a regular file; it is left as it is"},
    {"DevNull",
     [](const auto& d) { fs::create_symlink("/dev/null", d.path() / "NULL.GIF"); },
     {"photo.png", "NULL.GIF", "--force"},
     "NULL.GIF: exists and is not a regular file; it is left as it is"},
    {"DevFull",
     [](const auto& d) { fs::create_symlink("/dev/full", d.path() / "FULL.GIF"); },
     {"photo.png", "FULL.GIF", "--force"},
     "FULL.GIF: exists and is not a regular file; it is left as it is"},
    {"SymbolicLinkToAnotherFile",
     [](const auto& d) {
       // The linked file has contents of its own, so a program that wrote through the link would
       // change them and show up in the snapshot.
       d.write("other.txt", std::string("keep me"));
       fs::create_symlink("other.txt", d.path() / "PIC.GIF");
     },
     {"photo.png", "PIC.GIF", "--force"},
     "PIC.GIF: exists and is not a regular file; it is left as it is"},
    {"Directory",
     [](const auto& d) { fs::create_directory(d.path() / "PIC.GIF"); },
     {"photo.png", "PIC.GIF", "--force"},
     "PIC.GIF: exists and is not a regular file; it is left as it is"},
    {"ExistingOutputWithoutForce",
     [](const auto& d) { d.write("PIC.GIF", std::string("an older picture")); },
     {"photo.png", "PIC.GIF"},
     "PIC.GIF: exists; give --force to replace it"},
    {"ExistingDefaultNameWithoutForce",
     [](const auto& d) { d.write("PHOTO.GIF", std::string("an older picture")); },
     {"photo.png"},
     "PHOTO.GIF: exists; give --force to replace it"},
    {"ExistingDefaultNameInTheOutputDirectory",
     [](const auto& d) {
       fs::create_directory(d.path() / "out");
       d.write("out/PHOTO.GIF", std::string("an older picture"));
     },
     {"photo.png", "--output-dir", "out"},
     "out/PHOTO.GIF: exists; give --force to replace it"},
    {"ExistingOtherCaseWithoutForce",
     [](const auto& d) { d.write("photo.gif", std::string("an older picture")); },
     {"photo.png", "PHOTO.GIF"},
     "PHOTO.GIF (photo.gif, the same name but for case): exists; give --force to replace it"},
    {"ExistingOtherCaseOfTheDefaultName",
     [](const auto& d) { d.write("Photo.gif", std::string("an older picture")); },
     {"photo.png"},
     "PHOTO.GIF (Photo.gif, the same name but for case): exists; give --force to replace it"},
    {"InputAsOtherCaseWithForce",
     [](const auto& d) { fs::copy_file(d.path() / "photo.png", d.path() / "pic.gif"); },
     {"pic.gif", "PIC.GIF", "--force"},
     "PIC.GIF (pic.gif, the same name but for case): is the picture being read (pic.gif); a picture is never "
     "written over itself"},
    {"FifoAsOtherCaseWithForce",
     [](const auto& d) { ASSERT_EQ(::mkfifo((d.path() / "pic.gif").c_str(), 0644), 0); },
     {"photo.png", "PIC.GIF", "--force"},
     "PIC.GIF (pic.gif, the same name but for case): exists and is not a regular file; it is left as it is"},
};

INSTANTIATE_TEST_SUITE_P(Places, RefusedOutputPlace, ::testing::ValuesIn(kRefusedPlaces),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(OutputPlace, SecondRunOverOnePictureNeedsForce) {
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  ASSERT_EQ(runProgram(TESSPREP_BINARY, {"photo.png"}, directory.path()).status, 0);
  const std::vector<unsigned char> first = directory.read("PHOTO.GIF");
  EXPECT_EQ(runProgram(TESSPREP_BINARY, {"photo.png"}, directory.path()).status, 1);
  // Makes the old output differ from what a run produces; otherwise a forced run that did nothing
  // would pass the comparison below.
  directory.write("PHOTO.GIF", std::string("changed"));
  const ProcessResult forced = runProgram(TESSPREP_BINARY, {"photo.png", "-f"}, directory.path());
  EXPECT_EQ(forced.status, 0) << forced.errors;
  // Equal bytes also mean that the same input gives the same GIF on each run.
  EXPECT_EQ(directory.read("PHOTO.GIF"), first);
  EXPECT_EQ(directory.list(), (std::vector<std::string>{"PHOTO.GIF", "photo.png"}));
}

// With --force a file whose name differs only in case is replaced: one
// file of the name remains (the converter's lookup would take either), and
// the next step names the file written.
TEST(OutputPlace, ForceReplacesAFileOfTheNameInAnotherCase) {
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  directory.write("photo.gif", std::string("an older picture"));
  directory.write("Photo.Gif", std::string("another older picture"));
  const ProcessResult result = runProgram(TESSPREP_BINARY, {"photo.png", "PHOTO.GIF", "--force"}, directory.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(directory.list(), (std::vector<std::string>{"PHOTO.GIF", "photo.png"}));
  EXPECT_EQ(decodeWithGiflib(directory.read("PHOTO.GIF")).size(), 64u * 48u);
  EXPECT_NE(result.output.find("tesselor PHOTO "), std::string::npos) << result.output;
}

// The default name of a GIF is the GIF itself (on a disk that ignores case,
// or spelled in capitals): another name is taken, and said.
TEST(OutputPlace, GifInputWithItsOwnDefaultNameGetsAnother) {
  for (const std::string input : {"PIC.GIF", "pic.gif"}) {
    SCOPED_TRACE(input);
    ScratchDirectory directory;
    // Writes PNG data under a GIF name, so the picture has to be recognised by its contents.
    writeGoodPng(directory, input);
    const std::vector<unsigned char> original = directory.read(input);
    const ProcessResult result = runProgram(TESSPREP_BINARY, {input}, directory.path());
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "tessprep: warning: " + input + ": PIC.GIF would share icon file names with the input " +
                                 input + "; writing PICA.GIF instead\n");
    EXPECT_EQ(directory.read(input), original);
    EXPECT_EQ(decodeWithGiflib(directory.read("PICA.GIF")).size(), 64u * 48u);
  }
}

// A run as the user starts it, to be stopped on the way.
pid_t startTessprep(const fs::path& directory, const std::vector<std::string>& arguments) {
  const pid_t child = ::fork();
  if (child == 0) {
    // Changing directory in the child leaves the test process where it is. _exit ends the child
    // without running the exit handlers or flushing the buffers it copied from the test, which
    // would print their text twice.
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    // execv takes pointers to non-const char for historical reasons but does not write through
    // them. They point into arguments, which outlives the call, and the list must end with a null
    // pointer.
    std::vector<char*> argv{const_cast<char*>(TESSPREP_BINARY)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(TESSPREP_BINARY, argv.data());
    ::_exit(127);
  }
  // Only the parent gets here, with the child's process number; the caller has to pass it to
  // statusOf.
  return child;
}

int statusOf(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  // Gives the number a shell would: a child ended by SIGKILL, 9, yields 137 and one ended by
  // SIGTERM, 15, yields 143. WEXITSTATUS has a meaning only if the child was not ended by a
  // signal, so that is asked first.
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// 2400 x 1800 is 4320000 pixels, enough work for a signal to arrive while the run is going on, yet
// well below the default pixel limit.
void writeSlowPng(const ScratchDirectory& directory) {
  writePng(directory.path() / "large.png",
           makeGrid(2400, 1800, [](int x, int y) { return (x * 7 + y * 13 + (x & y)) % 16; }), PngKind::Rgb8);
}

// Killed at any moment, also by SIGKILL, which no program can act on: once
// a later run has finished, no temporary file is left.
TEST(OutputPlace, KilledRunsLeaveNoTemporaryFile) {
  ScratchDirectory directory;
  writeSlowPng(directory);
  ASSERT_EQ(runProgram(TESSPREP_BINARY, {"large.png", "PIC.GIF"}, directory.path()).status, 0);
  // Eight delays from 0 to 315 ms with three signals each make 24 runs, stopped at different
  // stages from start-up to the writing of the file.
  for (int delay = 0; delay < 360; delay += 45) {
    for (const int signalNumber : {SIGKILL, SIGTERM, SIGINT}) {
      const pid_t child = startTessprep(directory.path(), {"large.png", "PIC.GIF", "--force"});
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      ::kill(child, signalNumber);
      const int status = statusOf(child);
      // A run may finish before the signal is sent, and 0 is then right. Signalling it is still
      // harmless, because its process number stays reserved until statusOf has waited for it.
      EXPECT_TRUE(status == 0 || status == 128 + signalNumber) << status;
    }
  }
  // This undisturbed run is part of the promise: a killed one may leave a named temporary file
  // behind, and the next run clears it away.
  ASSERT_EQ(runProgram(TESSPREP_BINARY, {"large.png", "PIC.GIF", "--force"}, directory.path()).status, 0);
  EXPECT_EQ(directory.list(), (std::vector<std::string>{"PIC.GIF", "large.png"}));
  // The large picture comes out at 640 x 480: 2400 x 1800 has the same proportions and is scaled
  // down to the whole screen.
  EXPECT_EQ(decodeWithGiflib(directory.read("PIC.GIF")).size(), 640u * 480u);
}

TEST(ExitStatus, SignalEndsTheRunWith128PlusItsNumber) {
  ScratchDirectory directory;
  writeSlowPng(directory);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    const pid_t child = startTessprep(directory.path(), {"large.png", "PIC.GIF"});
    // Short enough that the run is still working when the signal comes; a status of 0 is not
    // accepted here, unlike in the test above.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, signalNumber);
    EXPECT_EQ(statusOf(child), 128 + signalNumber);
  }
  // No --force was given, so a PIC.GIF left by one signal would already spoil the next round; the
  // list confirms that none of the three left a file.
  EXPECT_EQ(directory.list(), std::vector<std::string>{"large.png"});
}

std::string firstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// What a temporary file's name says of its owner, as /proc tells it here.
struct OwnerParts {
  std::string boot;       // the boot id without its dashes
  std::string space;      // the process-number namespace's inode
  std::string startTime;  // this process's start time, field 22 of its stat line
};

OwnerParts thisProcess() {
  OwnerParts parts;
  for (const char c : firstLine("/proc/sys/kernel/random/boot_id")) {
    if (c != '-') parts.boot.push_back(c);
  }
  const std::string link = fs::read_symlink("/proc/self/ns/pid").string();  // pid:[4026531836]
  parts.space = link.substr(link.find('[') + 1, link.find(']') - link.find('[') - 1);
  std::istringstream fields(firstLine("/proc/self/stat").substr(firstLine("/proc/self/stat").rfind(')') + 2));
  std::string field;
  for (int number = 3; number <= 22 && fields >> field; ++number) parts.startTime = field;
  return parts;
}

std::string temporaryName(const std::string& boot, const std::string& space, const std::string& processId,
                          const std::string& startTime) {
  return ".tessprep-" + boot + "-" + space + "-" + processId + "-" + startTime + "-0123456789abcdef.tmp";
}

// A run removes only the temporary files whose names prove them stale: of
// this boot and process-number namespace, and of a process number that no
// process of that start time holds (a run killed while it held one). A
// user's file of a like name, a file of a live process, of another
// namespace (whose numbers mean other processes) or of another boot (which
// may be another machine sharing the directory) is left alone.
TEST(OutputPlace, OnlyTemporaryFilesProvedStaleAreRemoved) {
  const OwnerParts here = thisProcess();
  ASSERT_EQ(here.boot.size(), 32u);
  const std::string self = std::to_string(::getpid());
  // Above the largest process number Linux hands out (2^22).
  const std::string gone = "4194305";
  const std::string otherBoot(32, 'f');
  struct Case {
    const char* behaviour;
    std::string name;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"a user's file like the names of old", ".tessprep-999999-7.tmp", false},
      {"a file of another pattern", ".tessprep-notes.tmp", false},
      {"a process that is gone", temporaryName(here.boot, here.space, gone, "12345"), true},
      {"a process number now held by another process", temporaryName(here.boot, here.space, self, "1"), true},
      {"a live process", temporaryName(here.boot, here.space, self, here.startTime), false},
      {"another namespace", temporaryName(here.boot, here.space + "1", gone, "12345"), false},
      {"another boot", temporaryName(otherBoot, here.space, gone, "12345"), false},
  };
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  std::vector<std::string> kept{"PIC.GIF", "photo.png"};
  for (const Case& c : cases) {
    directory.write(c.name, std::string(c.behaviour));
    if (!c.removed) kept.push_back(c.name);
  }
  // Not a regular file: never removed, whatever its name.
  const std::string directoryName = temporaryName(here.boot, here.space, gone, "999");
  fs::create_directory(directory.path() / directoryName);
  kept.push_back(directoryName);
  std::sort(kept.begin(), kept.end());
  ASSERT_EQ(runProgram(TESSPREP_BINARY, {"photo.png", "PIC.GIF"}, directory.path()).status, 0);
  EXPECT_EQ(directory.list(), kept);
}

// A killed run's own temporary file is proved stale by the next run: the
// name it gives its file says who it was.
TEST(OutputPlace, AKilledRunsTemporaryNameProvesItsOwner) {
  const OwnerParts here = thisProcess();
  const std::string name = ownTemporaryName(prepare::kTemporaryOwner);
  EXPECT_TRUE(isTemporaryName(name, prepare::kTemporaryOwner)) << name;
  EXPECT_TRUE(name.starts_with(
      temporaryName(here.boot, here.space, std::to_string(::getpid()), here.startTime).substr(0, name.size() - 21)))
      << name;
  ScratchDirectory directory;
  directory.write(name, std::string("this process's own"));
  EXPECT_EQ(removeStaleTemporaries(directory.path().string(), prepare::kTemporaryOwner), 0);
  EXPECT_EQ(directory.list(), std::vector<std::string>{name});
}

// The named temporary file, for file systems without unnamed ones, keeps
// the same promises.
TEST(OutputPlace, NamedTemporaryFileKeepsThePromises) {
  using prepare::Existing;
  using prepare::Temporary;
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  const std::string input = (directory.path() / "photo.png").string();
  const std::string output = (directory.path() / "PIC.GIF").string();
  // Asking for the named kind outright tests that way even on a file system where a run of the
  // program would use an unnamed file.
  prepare::replaceFile(input, output, {'n', 'e', 'w'}, Existing::Refuse, Temporary::Named);
  EXPECT_EQ(directory.read("PIC.GIF"), (std::vector<unsigned char>{'n', 'e', 'w'}));
  EXPECT_THROW(prepare::replaceFile(input, output, {'x'}, Existing::Refuse, Temporary::Named), prepare::PrepareError);
  EXPECT_EQ(directory.read("PIC.GIF"), (std::vector<unsigned char>{'n', 'e', 'w'}));
  // Existing::Replace does not lift the rule against writing over the input, just as --force does
  // not on the command line.
  EXPECT_THROW(prepare::replaceFile(input, input, {'x'}, Existing::Replace, Temporary::Named), prepare::PrepareError);
  prepare::replaceFile(input, output, {'2'}, Existing::Replace, Temporary::Named);
  EXPECT_EQ(directory.read("PIC.GIF"), (std::vector<unsigned char>{'2'}));
  // Two calls threw and two succeeded, and neither outcome may leave a temporary name in the
  // directory.
  EXPECT_EQ(directory.list(), (std::vector<std::string>{"PIC.GIF", "photo.png"}));
}

}  // namespace
}  // namespace tesselor::testing
