/*
 * Checks the file layer on a real disk and in memory: name lookup blind to case, numbered errors,
 * refused places, replacement on close, and the buffered reader and writer on top. Disk-only tests
 * use a fixture that moves the process into a scratch directory. The parameterised contract tests
 * build a disk or an in-memory variant behind one interface, so both must give the same results.
 * The current directory is state shared by the whole process, so whatever changes it must put it
 * back before the next change. One further test works in forked children, because it shuts
 * standard descriptors.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/disk_file_system.h"
#include "platform/input_file.h"
#include "platform/memory_file_system.h"
#include "platform/numbered_error.h"
#include "platform/output_file.h"
#include "platform/standard_descriptors.h"
#include "support/error_code.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

using testing::ScratchDirectory;

// Runs the file layer from inside a scratch directory, as the programs do.
class DiskFiles : public ::testing::Test {
 protected:
  // Names in the tests are relative, so the current directory must be the scratch one before a
  // test body runs. The old directory is saved first, as it cannot be found again after the
  // change.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path());
  }
  // Runs before the members are destroyed, so the process has already left the scratch directory
  // when scratch_ goes.
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Reads until readByte gives a negative value. A zero byte is data and does not end the loop.
  std::string readAll(std::string_view name) {
    InputFile file(files_.openForReading(name));
    std::string text;
    for (int byte = file.readByte(); byte >= 0; byte = file.readByte()) text += static_cast<char>(byte);
    return text;
  }

  ScratchDirectory scratch_;
  std::filesystem::path previous_;
  DiskFileSystem files_;
};

// The names differ from the disk in case and in separator: a backslash parts directories as a
// slash does. findExisting answers with the spelling on the disk and with slashes, so
// PICS\SUB\TREE.GIF gives pics/Sub/Tree.Gif.
TEST_F(DiskFiles, NamesTypedInCapitalsFindFilesWhateverTheirCase) {
  std::filesystem::create_directories("pics/Sub");
  scratch_.write("pic.gif", "lower");
  scratch_.write("pics/Sub/Tree.Gif", "nested");
  EXPECT_EQ(readAll("PIC.GIF"), "lower");
  EXPECT_EQ(readAll("PICS\\SUB\\TREE.GIF"), "nested");
  EXPECT_EQ(readAll("pics/sub/tree.gif"), "nested");
  EXPECT_EQ(files_.findExisting("PICS\\SUB\\TREE.GIF"), "pics/Sub/Tree.Gif");
}

// The error depends on which part fails: a missing last part is FileNotFound, a missing directory
// before it is PathNotFound. Creating over a directory is an access error instead, as the name
// exists but cannot be written.
TEST_F(DiskFiles, OpenFailuresRaiseTheirNumberedErrors) {
  std::filesystem::create_directories("dir.gif");
  EXPECT_EQ(testing::errorCodeOf([&] { files_.openForReading("NONE.GIF"); }), errorcode::FileNotFound);
  EXPECT_EQ(testing::errorCodeOf([&] { files_.openForReading("NODIR\\PIC.GIF"); }), errorcode::PathNotFound);
  // A directory is no file to read: the missing file of its stage.
  EXPECT_EQ(testing::errorCodeOf([&] { files_.openForReading("DIR.GIF"); }), errorcode::FileNotFound);
  EXPECT_EQ(testing::errorCodeOf([&] { files_.createForWriting("dir.gif"); }), errorcode::PathFileAccessError);
  EXPECT_EQ(testing::errorCodeOf([&] { files_.createForWriting(std::string(300, 'A')); }), errorcode::BadFileName);
  EXPECT_EQ(testing::errorCodeOf([&] { files_.removeFile("NONE.TSF"); }), errorcode::FileNotFound);
}

// A name the system cannot take is a bad file name, never "not found".
TEST_F(DiskFiles, ANameLongerThanTheSystemAllowsIsABadFileName) {
  // Each round adds 4 characters, so the loop stops at 5000 and the name makes it 5007. Every part
  // is short, which leaves only the length of the whole path to be refused; Linux takes 4096 bytes
  // for a path and 255 for one part.
  std::string deepPath;
  while (deepPath.size() < 5000) deepPath += "sub/";
  deepPath += "PIC.GIF";
  const std::vector<std::pair<const char*, std::string>> names = {
      {"one part of 300 characters", std::string(300, 'A') + ".GIF"},
      {"a path of 5000 characters", deepPath},
      {"a long part after a directory", "pics\\" + std::string(300, 'B')},
  };
  // With pics in place, the third name can fail only on its long last part and not on a missing
  // directory.
  std::filesystem::create_directories("pics");
  for (const auto& [behaviour, longName] : names) {
    const std::string& name = longName;  // clang 14 cannot capture a structured binding in a lambda
    EXPECT_EQ(testing::errorCodeOf([&] { files_.openForReading(name); }), errorcode::BadFileName) << behaviour;
    EXPECT_EQ(testing::errorCodeOf([&] { files_.removeFile(name); }), errorcode::BadFileName) << behaviour;
  }
}

// Shared by the reading test and the writing test below. Each make expects a current directory
// where the names it creates are still free.
struct SpecialFileCase {
  const char* behaviour;
  std::function<void()> make;  // creates "SPECIAL.GIF" in the current directory
};

// Only regular files are read; anything else is no file, and opening it
// never waits (a FIFO without a writer would block a plain open for ever).
TEST_F(DiskFiles, AnythingButARegularFileIsNoFileAndNeverBlocks) {
  // The links matter as much as the plain kinds: what counts is the file at the end of the link,
  // so a link to a device or a FIFO must be refused like the thing itself.
  const std::vector<SpecialFileCase> cases = {
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("SPECIAL.GIF", 0644), 0); }},
      {"a directory", [] { std::filesystem::create_directory("SPECIAL.GIF"); }},
      {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "SPECIAL.GIF"); }},
      {"a link to /dev/null", [] { std::filesystem::create_symlink("/dev/null", "SPECIAL.GIF"); }},
      {"a link to a FIFO",
       [] {
         // A failed ASSERT here leaves only this lambda, not the test; the case then goes on
         // without its file.
         ASSERT_EQ(::mkfifo("fifo", 0644), 0);
         std::filesystem::create_symlink("fifo", "SPECIAL.GIF");
       }},
      {"a link to nothing", [] { std::filesystem::create_symlink("nowhere", "SPECIAL.GIF"); }},
  };
  for (const SpecialFileCase& c : cases) {
    // remove_all takes away a link itself and never what it points to, so /dev/zero and /dev/null
    // are not touched. A name that is not there is no error, which covers the first round.
    std::filesystem::remove_all("SPECIAL.GIF");
    std::filesystem::remove_all("fifo");
    c.make();
    // The open runs on its own thread so that this one can give up waiting. The future's
    // destructor waits for that thread, so a blocked open has to be released before the loop moves
    // on.
    std::future<int> code = std::async(
        std::launch::async, [&] { return testing::errorCodeOf([&] { files_.openForReading("special.gif"); }); });
    if (code.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Give the blocked open its writer, so the test can end.
      const int writer = ::open("SPECIAL.GIF", O_WRONLY);
      // The writer stays open until the thread has finished, and is closed only then.
      code.wait();
      if (writer >= 0) ::close(writer);
      ADD_FAILURE() << c.behaviour << ": the open blocked";
      continue;
    }
    EXPECT_EQ(code.get(), errorcode::FileNotFound) << c.behaviour;
  }
}

// The file's content is its own name, so the text read back tells which of several spellings was
// opened.
struct CaseRuleCase {
  const char* behaviour;
  std::vector<std::string> created;  // in this order, each holding its own name
  std::string asked;
  std::string found;  // the name whose file is read
};

// One rule for every case-blind lookup: the exact spelling first, else the
// first in byte order of the names that differ only in case, whatever order
// the directory lists them in.
TEST_F(DiskFiles, TheExactNameElseTheFirstInByteOrder) {
  // In byte order capitals (0x41 to 0x5A) come before small letters (0x61 to 0x7A). Asked for
  // PIC.GIF among pic.gif, pIC.GIF and Pic.gif, none is exact, and Pic.gif wins as P is less than
  // p. An exact match wins even when it sorts later: cordinat.tsf is found beside CORDINAT.TSF.
  const std::vector<CaseRuleCase> cases = {
      {"both spellings, the converter's", {"cordinat.tsf", "CORDINAT.TSF"}, "cordinat.TSF", "CORDINAT.TSF"},
      {"both spellings made the other way round", {"CORDINAT.TSF", "cordinat.tsf"}, "cordinat.TSF", "CORDINAT.TSF"},
      {"both spellings, the utility's exact one", {"CORDINAT.TSF", "cordinat.tsf"}, "cordinat.tsf", "cordinat.tsf"},
      {"three spellings, none exact", {"pic.gif", "pIC.GIF", "Pic.gif"}, "PIC.GIF", "Pic.gif"},
      {"three spellings reversed", {"Pic.gif", "pIC.GIF", "pic.gif"}, "PIC.GIF", "Pic.gif"},
      {"capitals come before small letters", {"pic.gif", "PIC.gif"}, "Pic.Gif", "PIC.gif"},
      {"a directory matched the same way", {"dir/a.gif", "Dir/a.gif", "DIR/a.gif"}, "dIr\\A.GIF", "DIR/a.gif"},
  };
  for (const CaseRuleCase& c : cases) {
    // Empties the current directory between cases, since a spelling left from the case before
    // could win the lookup. It deletes whatever is there, so it may run only after SetUp has moved
    // into the scratch directory.
    for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
    for (const std::string& name : c.created) {
      const std::filesystem::path path(name);
      if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
      scratch_.write(name, name);
    }
    // Reading and findExisting are both checked, as they must agree on the same file.
    EXPECT_EQ(readAll(c.asked), c.found) << c.behaviour;
    EXPECT_EQ(files_.findExisting(c.asked), c.found) << c.behaviour;
  }
}

// Replacing a file: the new text whole or the old one whole, never a part,
// and no temporary file left behind.
TEST_F(DiskFiles, AReplacedFileIsTheNewOneOnlyAfterClose) {
  scratch_.write("cordinat.tsf", "old\r\n");
  ::chmod("cordinat.tsf", 0640);
  {
    // The text has 8 bytes and the buffer 4, and a flush follows, so the bytes have left the
    // buffer when the old file is checked. Only close may put them under the name.
    OutputFile out(files_.createReplacing("cordinat.tsf"), 4);
    out.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("new text"), 8));
    out.flush();
    EXPECT_EQ(readAll("cordinat.tsf"), "old\r\n") << "before close the old file stays";
    out.close();
  }
  EXPECT_EQ(readAll("cordinat.tsf"), "new text");
  // The full listing is compared, so a temporary file under any name would show.
  EXPECT_EQ(scratch_.list(), std::vector<std::string>{"cordinat.tsf"});
  struct stat info {};
  ASSERT_EQ(::stat("cordinat.tsf", &info), 0);
  // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops the
  // file type that st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "the old file's permissions stay";
}

// Neither a replacement nor an output file is ever written into anything
// but a regular file, and a FIFO is not waited on.
TEST_F(DiskFiles, OnlyARegularFileIsReplacedOrWrittenOver) {
  // Here a link is refused even when it leads to a regular file, unlike in reading: neither the
  // link nor its target may change.
  const std::vector<SpecialFileCase> cases = {
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("SPECIAL.GIF", 0644), 0); }},
      {"a directory", [] { std::filesystem::create_directory("SPECIAL.GIF"); }},
      {"a link to a file",
       [] {
         std::ofstream("target") << "kept";
         std::filesystem::create_symlink("target", "SPECIAL.GIF");
       }},
  };
  for (const SpecialFileCase& c : cases) {
    // Both ways of writing get a fresh directory and a newly made special file, so the first
    // cannot affect the second.
    for (const bool replacing : {true, false}) {
      for (const auto& entry : std::filesystem::directory_iterator(".")) std::filesystem::remove_all(entry.path());
      c.make();
      // Taken after make, so the comparison shows both that the special file is still there and
      // that the refused call left nothing beside it.
      const std::vector<std::string> before = scratch_.list();
      EXPECT_EQ(testing::errorCodeOf([&] {
                  if (replacing) {
                    files_.createReplacing("SPECIAL.GIF");
                  } else {
                    files_.createForWriting("SPECIAL.GIF");
                  }
                }),
                errorcode::PathFileAccessError)
          << c.behaviour << (replacing ? ", replaced" : ", written over");
      EXPECT_EQ(scratch_.list(), before) << c.behaviour;
    }
  }
  // The target is still there because the link case comes last in the list; a case added after it
  // would empty the directory first and this check would fail.
  std::ifstream target("target");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(target), {}), "kept");
}

// The old file has 5000 bytes and the new one 40 + 2 = 42, so any left-over tail shows in the
// size. The buffer of 16 fills more than once on the way. A word goes out low byte first: 0x1E01
// becomes 0x01 at 40 and 0x1E at 41.
TEST_F(DiskFiles, OutputGoesOutExactlyAndOverwrites) {
  scratch_.write("OUT.ico", std::string(5000, 'x'));
  {
    OutputFile out(files_.createForWriting("OUT.ico"), 16);
    for (int i = 0; i < 40; ++i) out.writeByte(static_cast<std::uint8_t>(i));
    out.writeWord(0x1E01);
    out.close();
  }
  const auto bytes = scratch_.read("OUT.ico");
  ASSERT_EQ(bytes.size(), 42u);
  EXPECT_EQ(bytes[39], 39);
  EXPECT_EQ(bytes[40], 0x01);
  EXPECT_EQ(bytes[41], 0x1E);
}

TEST_F(DiskFiles, AReadOnlyDirectoryRefusesNewFiles) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: permissions do not stop root from writing";
  ::chmod(".", 0555);
  // The code is kept and compared later, so that the directory is writable again before the check
  // and the end of the test.
  const int code = testing::errorCodeOf([&] { files_.createForWriting("PIC.ico"); });
  ::chmod(".", 0755);
  EXPECT_EQ(code, errorcode::PermissionDenied);
}

// In a child with descriptor `closed` shut: after the start-up call, is it
// /dev/null, and are the others as they were?
TEST(StandardDescriptors, AClosedOneIsOpenedOnDevNull) {
  // Device and inode numbers of /dev/null, by which the child recognises it behind a descriptor.
  struct stat devNull {};
  ASSERT_EQ(::stat("/dev/null", &devNull), 0);
  for (const int closed : {0, 1, 2}) {
    // A fork keeps the shut descriptor out of the test process. The child reports through its exit
    // status alone and ends with _exit, so it never returns into the test runner or flushes output
    // buffers copied from the parent.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Taken before the close, so that the two descriptors left open can be compared with what
      // they were.
      struct stat before[3]{};
      for (int fd = 0; fd <= 2; ++fd) ::fstat(fd, &before[fd]);
      ::close(closed);
      openMissingStandardDescriptors();
      // The next file opened must not take a standard descriptor.
      const int next = ::open("/dev/null", O_RDONLY);
      // open gives the lowest free number, so a result of 2 or less means a gap was left. If
      // descriptor 0 had stayed shut, this open would take 0 and the child would exit with 1. The
      // failures are bits and can add up: 6 means one descriptor closed and another changed.
      int failures = next > 2 ? 0 : 1;
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat now {};
        if (::fstat(fd, &now) != 0) {
          failures |= 2;
          continue;
        }
        // Only the descriptor that was shut should now be /dev/null; the other two are held to
        // their earlier state.
        const struct stat& expected = fd == closed ? devNull : before[fd];
        if (now.st_rdev != expected.st_rdev || now.st_ino != expected.st_ino) failures |= 4;
      }
      ::_exit(failures);
    }
    int status = 0;
    // Waiting for this child before the next fork keeps one child at a time, and a child ended by
    // a signal fails at WIFEXITED instead of being read as an exit code.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "descriptor " << closed
                                      << " (1: a later file took a standard descriptor, 2: still closed, "
                                         "4: not /dev/null or another one changed)";
  }
}

// The behaviour both file systems share, run on each: the disk from inside a
// scratch directory, as the programs use it, and the in-memory one the tests
// and fuzz targets use in its place.
class FilesUnderTest {
 public:
  // Must be virtual: the tests delete through this base, and the disk variant's destructor is what
  // restores the current directory.
  virtual ~FilesUnderTest() = default;
  virtual FileSystem& files() = 0;
  // A file made outside the file system under test.
  virtual void put(const std::string& name, const std::string& text) = 0;
  // Every file's name, sorted.
  virtual std::vector<std::string> names() = 0;
  // `alias` made another name of the file `existing` (a hard link).
  virtual void putHardLink(const std::string& existing, const std::string& alias) = 0;
  virtual void putFifo(const std::string& name) = 0;

  // Goes through files() and not around it, so the file system under test learns that the file was
  // read. The test of refused outputs depends on this.
  std::string readAll(std::string_view name) {
    InputFile file(files().openForReading(name));
    std::string text;
    for (int byte = file.readByte(); byte >= 0; byte = file.readByte()) text += static_cast<char>(byte);
    return text;
  }
  // The buffer of 4 makes longer texts leave in several writes. close is called here because a
  // replacement takes the name only then.
  void write(std::string_view name, std::string_view text, bool replacing = false) {
    OutputFile out(replacing ? files().createReplacing(name) : files().createForWriting(name), 4);
    out.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    out.close();
  }
};

// Holds the current directory for as long as it lives, so two of these must not overlap: the
// second would save the first one's scratch directory as the place to return to.
class DiskUnderTest : public FilesUnderTest {
 public:
  // previous_ is set in the initialiser list, before the body changes the directory.
  DiskUnderTest() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(scratch_.path()); }
  // The body runs before scratch_ is destroyed, so the process is out of the directory by then.
  ~DiskUnderTest() override { std::filesystem::current_path(previous_); }
  FileSystem& files() override { return files_; }
  void put(const std::string& name, const std::string& text) override { scratch_.write(name, text); }
  std::vector<std::string> names() override { return scratch_.list(); }
  void putHardLink(const std::string& existing, const std::string& alias) override {
    std::filesystem::create_hard_link(existing, alias);
  }
  // A failed ASSERT returns from this method only; the calling test goes on.
  void putFifo(const std::string& name) override { ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); }

 private:
  ScratchDirectory scratch_;
  std::filesystem::path previous_;
  DiskFileSystem files_;
};

// Needs no directory of its own. The FIFO names are kept beside the file system so that names()
// can list them, as the disk's listing does.
class MemoryUnderTest : public FilesUnderTest {
 public:
  FileSystem& files() override { return files_; }
  void put(const std::string& name, const std::string& text) override { files_.addFile(name, text); }
  // Sorted after joining, because FIFO names are appended behind the files and the tests compare
  // with a sorted list.
  std::vector<std::string> names() override {
    std::vector<std::string> result;
    for (const auto& [name, bytes] : files_.files()) result.push_back(name);
    for (const std::string& fifo : fifos_) result.push_back(fifo);
    std::sort(result.begin(), result.end());
    return result;
  }
  void putHardLink(const std::string& existing, const std::string& alias) override {
    files_.addHardLink(existing, alias);
  }
  void putFifo(const std::string& name) override {
    files_.addFifo(name);
    fifos_.push_back(name);
  }

 private:
  MemoryFileSystem files_;
  std::vector<std::string> fifos_;
};

// make is a plain function pointer, so only lambdas that capture nothing can be given for it.
struct FileSystemKind {
  const char* name;
  std::unique_ptr<FilesUnderTest> (*make)();
};
// GoogleTest finds this by the argument's type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const FileSystemKind& kind, std::ostream* out) { *out << kind.name; }

class FileSystemContract : public ::testing::TestWithParam<FileSystemKind> {
 protected:
  // Each test starts with a new, empty file system; tests that loop over cases make further ones
  // themselves.
  void SetUp() override { under = GetParam().make(); }
  std::unique_ptr<FilesUnderTest> under;
};

TEST_P(FileSystemContract, TheExactNameElseTheFirstInByteOrderIsRead) {
  const std::vector<CaseRuleCase> cases = {
      {"one spelling", {"pic.gif"}, "PIC.GIF", "pic.gif"},
      {"both spellings, the converter's", {"cordinat.tsf", "CORDINAT.TSF"}, "cordinat.TSF", "CORDINAT.TSF"},
      {"both spellings, the utility's exact one", {"CORDINAT.TSF", "cordinat.tsf"}, "cordinat.tsf", "cordinat.tsf"},
      {"three spellings, none exact", {"pic.gif", "pIC.GIF", "Pic.gif"}, "PIC.GIF", "Pic.gif"},
      {"capitals come before small letters", {"pic.gif", "PIC.gif"}, "Pic.Gif", "PIC.gif"},
  };
  for (const CaseRuleCase& c : cases) {
    // The order matters: a plain assignment would build the new disk variant while the old one
    // still lives. The new one would save the old scratch directory, and the old one's destructor
    // would then move the process out of the new one.
    under.reset();  // the disk's goes back to the directory it came from first
    under = GetParam().make();
    for (const std::string& name : c.created) under->put(name, name);
    EXPECT_EQ(under->readAll(c.asked), c.found) << c.behaviour;
    EXPECT_EQ(under->files().findExisting(c.asked), c.found) << c.behaviour;
  }
}

// findExisting reports a missing name with an empty optional, while opening and removing raise.
// The unrelated file shows that a failed removal takes nothing else.
TEST_P(FileSystemContract, AMissingFileRaisesFileNotFound) {
  under->put("other.gif", "x");
  EXPECT_EQ(under->files().findExisting("NONE.GIF"), std::nullopt);
  EXPECT_EQ(testing::errorCodeOf([&] { under->files().openForReading("NONE.GIF"); }), errorcode::FileNotFound);
  EXPECT_EQ(testing::errorCodeOf([&] { under->files().removeFile("NONE.TSF"); }), errorcode::FileNotFound);
  EXPECT_EQ(under->names(), std::vector<std::string>{"other.gif"});
}

TEST_P(FileSystemContract, AReadFileTellsItsSizeAndEndsWithNothing) {
  under->put("pic.gif", "GIF87a");
  const std::unique_ptr<ByteSource> source = under->files().openForReading("PIC.GIF");
  EXPECT_EQ(source->size(), 6u);
  EXPECT_EQ(source->skipHole(), 0u) << "a file written whole has no hole to pass over";
  std::uint8_t buffer[16];
  std::size_t total = 0;
  // A read may give fewer bytes than asked for, so the pieces are added up until one gives 0. The
  // read after the loop checks that the end stays the end.
  for (std::size_t got; (got = source->read(buffer, sizeof buffer)) > 0;) total += got;
  EXPECT_EQ(total, 6u);
  EXPECT_EQ(source->read(buffer, sizeof buffer), 0u);
}

TEST_P(FileSystemContract, ACreatedFileTakesExactlyItsNameAndOverwritesWhole) {
  under->put("OUT.ico", std::string(5000, 'x'));
  under->write("OUT.ico", "abc");
  // Writing no bytes still creates the file; it has to appear in the listing below.
  under->write("new.TIX", "");
  EXPECT_EQ(under->readAll("OUT.ico"), "abc");
  EXPECT_EQ(under->names(), (std::vector<std::string>{"OUT.ico", "new.TIX"}));
}

TEST_P(FileSystemContract, RemovingFindsTheFileWhateverItsCase) {
  under->put("CORDINAT.TSF", "1\r\n");
  under->put("kept.txt", "kept");
  under->files().removeFile("cordinat.tsf");
  EXPECT_EQ(under->names(), std::vector<std::string>{"kept.txt"});
}

TEST_P(FileSystemContract, AReplacementIsTheNewFileOnlyOnceClosed) {
  under->put("cordinat.tsf", "old");
  {
    // The sink is used directly, as write() would close it. Leaving the block destroys it
    // unclosed, which must drop the new bytes and any temporary file and leave the old text in
    // place.
    std::unique_ptr<ByteSink> sink = under->files().createReplacing("cordinat.tsf");
    sink->write(reinterpret_cast<const std::uint8_t*>("new"), 3);
    EXPECT_EQ(under->readAll("cordinat.tsf"), "old");
  }
  EXPECT_EQ(under->readAll("cordinat.tsf"), "old") << "never closed";
  EXPECT_EQ(under->names(), std::vector<std::string>{"cordinat.tsf"});
  under->write("cordinat.tsf", "new text", true);
  EXPECT_EQ(under->readAll("cordinat.tsf"), "new text");
  EXPECT_EQ(under->names(), std::vector<std::string>{"cordinat.tsf"});
}

// detail is compared whole, so a change in the wording of the error must be made here too.
struct RefusedPlaceCase {
  const char* behaviour;
  std::function<void(FilesUnderTest&)> setUp;  // makes the files, reads what the run reads
  std::string written;                         // the name given to createForWriting
  std::string detail;                          // the error's detail
};

// An output never takes the place of a file the run reads (the same file
// under another name or case, or a hard link of it), nor of anything but a
// regular file; the place is left exactly as it was. A file beside them is
// written as usual.
TEST_P(FileSystemContract, AnOutputIsRefusedWhereTheRunReadsOrNoRegularFileIs) {
  // The reader is closed again when this returns, yet the file must still count as one the run
  // reads: the refusal comes later, at createForWriting.
  const auto readAll = [](FilesUnderTest& u, const char* name) { (void)u.readAll(name); };
  const std::vector<RefusedPlaceCase> cases = {
      {"the picture being read",
       [&](FilesUnderTest& u) {
         u.put("PIC.GIF", "GIF87a");
         readAll(u, "PIC.GIF");
       },
       "PIC.GIF", "PIC.GIF: is PIC.GIF, which this run reads; it is not written over"},
      {"a hard link of the picture",
       [&](FilesUnderTest& u) {
         u.put("PIC.GIF", "GIF87a");
         u.putHardLink("PIC.GIF", "PIC.ico");
         readAll(u, "PIC.GIF");
       },
       "PIC.ico", "PIC.ico: is PIC.GIF, which this run reads; it is not written over"},
      {"a hard link of a file read with an exact open",
       [&](FilesUnderTest& u) {
         u.put("PIC.GIF", "GIF87a");
         u.put("cordinat.tsf", "0\r\n");
         // Here the link is made before the file is opened, and the open is the exact one, whose
         // result is dropped at once. The link must be refused all the same.
         u.putHardLink("cordinat.tsf", "PIC.TIX");
         (void)u.files().openExactly("cordinat.tsf");
       },
       "PIC.TIX", "PIC.TIX: is cordinat.tsf, which this run reads; it is not written over"},
      {"the file read, found by another case",
       [&](FilesUnderTest& u) {
         u.put("pic.gif", "GIF87a");
         readAll(u, "PIC.GIF");
       },
       "pic.gif", "pic.gif: is pic.gif, which this run reads; it is not written over"},
      {"a FIFO",
       [](FilesUnderTest& u) {
         u.put("PIC.GIF", "GIF87a");
         u.putFifo("PIC.ico");
       },
       "PIC.ico", "PIC.ico: not a regular file"},
  };
  for (const RefusedPlaceCase& c : cases) {
    under.reset();
    under = GetParam().make();
    c.setUp(*under);
    const std::vector<std::string> before = under->names();
    // An empty detail and code 0 stand for no error raised, so an output wrongly accepted fails
    // both comparisons.
    std::string detail;
    int code = 0;
    try {
      under->files().createForWriting(c.written);
    } catch (const NumberedError& error) {
      code = error.code();
      detail = error.detail();
    }
    EXPECT_EQ(code, errorcode::PathFileAccessError) << c.behaviour;
    EXPECT_EQ(detail, c.detail) << c.behaviour;
    EXPECT_EQ(under->names(), before) << c.behaviour;
    // The lookup is blind to case, so this also reads the picture in the case that stored it as
    // pic.gif.
    EXPECT_EQ(under->readAll("PIC.GIF"), "GIF87a") << c.behaviour << ": the file read is whole";
    // Shows that the refusal concerns one place and does not stop later output from the same file
    // system.
    under->write("PIC.TXT", "beside");
    EXPECT_EQ(under->readAll("PIC.TXT"), "beside") << c.behaviour;
  }
}

// A FIFO is found but read as no file at all, and never waited on.
TEST_P(FileSystemContract, AFifoIsNoFileToRead) {
  // The error depends on the call: openForReading treats the FIFO as missing, while openExactly
  // and createReplacing report that the place cannot be used.
  under->putFifo("PIC.GIF");
  EXPECT_EQ(under->files().findExisting("pic.gif"), "PIC.GIF");
  EXPECT_EQ(testing::errorCodeOf([&] { under->files().openForReading("PIC.GIF"); }), errorcode::FileNotFound);
  EXPECT_EQ(testing::errorCodeOf([&] { under->files().openExactly("PIC.GIF"); }), errorcode::PathFileAccessError);
  EXPECT_EQ(testing::errorCodeOf([&] { under->files().createReplacing("PIC.GIF"); }), errorcode::PathFileAccessError);
  EXPECT_EQ(under->names(), std::vector<std::string>{"PIC.GIF"});
}

// A file written through one of its names is the file under the others: a
// hard link shares its bytes.
TEST_P(FileSystemContract, AWriteThroughAHardLinkIsSeenUnderEveryName) {
  // createForWriting must therefore write into the existing file; putting a new file under B.ico
  // would leave A.ico with the old text.
  under->put("A.ico", "old");
  under->putHardLink("A.ico", "B.ico");
  under->write("B.ico", "new bytes");
  EXPECT_EQ(under->readAll("A.ico"), "new bytes");
}

// A replacement is another file renamed over the name: a reader of the old
// file keeps its bytes, so a file read may be replaced.
TEST_P(FileSystemContract, AReplacementLeavesTheReaderTheOldBytes) {
  under->put("cordinat.tsf", "old");
  // Opened before the replacement and read after it. Unlike createForWriting, createReplacing is
  // not refused for a file the run reads, since the old bytes stay with the open reader.
  const std::unique_ptr<ByteSource> reading = under->files().openForReading("cordinat.tsf");
  under->write("cordinat.tsf", "new", true);
  std::uint8_t buffer[8];
  ASSERT_EQ(reading->read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, buffer + 3), "old");
  EXPECT_EQ(under->readAll("cordinat.tsf"), "new");
}

// Every failure tells what failed: the name, and why.
TEST_P(FileSystemContract, AFailureNamesTheFile) {
  under->put("other.gif", "x");
  // Gives the text "no error" when nothing is raised, so a call that wrongly succeeds fails the
  // comparison instead of passing unnoticed.
  const auto detailOf = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const NumberedError& error) {
      return error.detail();
    }
    return std::string("no error");
  };
  EXPECT_EQ(detailOf([&] { under->files().openForReading("NONE.GIF"); }), "NONE.GIF: no such file");
  // Only the first 10 characters, the name with its colon and space, are compared; the reason
  // after them is left open for this call.
  EXPECT_EQ(detailOf([&] { under->files().openExactly("NONE.ico"); }).substr(0, 10), "NONE.ico: ");
  EXPECT_EQ(detailOf([&] { under->files().removeFile("NONE.TSF"); }), "NONE.TSF: no such file");
  EXPECT_EQ(detailOf([&] { under->files().listDirectory("none"); }), "none: no such directory");
}

// The names given by the last lambda become part of the test names, where GoogleTest takes only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, FileSystemContract,
    ::testing::Values(
        FileSystemKind{"Disk", [] { return std::unique_ptr<FilesUnderTest>(std::make_unique<DiskUnderTest>()); }},
        FileSystemKind{"Memory", [] { return std::unique_ptr<FilesUnderTest>(std::make_unique<MemoryUnderTest>()); }}),
    [](const ::testing::TestParamInfo<FileSystemKind>& kind) { return std::string(kind.param.name); });

// The bytes leave in blocks of 4. Two blocks make 8, and of the third only 2 fit under the limit
// of 10, so 10 bytes stay and the error comes out of the writing itself, before any close.
TEST(MemoryFiles, AFullDiskKeepsWhatFitAndRaisesDiskFull) {
  MemoryFileSystem files;
  files.failWritesAfter(10, errorcode::DiskFull);
  int code = 0;
  try {
    OutputFile out(files.createForWriting("A.ico"), 4);
    for (int i = 0; i < 20; ++i) out.writeByte(1);
  } catch (const NumberedError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, errorcode::DiskFull);
  EXPECT_EQ(files.contents("A.ico").size(), 10u);
}

TEST(OutputFiles, BytesMadeInTheBufferGoOutInOrderAndOnlyAsFarAsCommitted) {
  MemoryFileSystem files;
  {
    OutputFile out(files.createForWriting("A.ico"), 8);
    for (const char byte : std::string_view("abc")) out.writeByte(static_cast<std::uint8_t>(byte));
    // 3 + 6 bytes do not fit in 8: what was buffered goes out first, as a
    // write of 6 bytes would have sent it.
    std::uint8_t* room = out.reserve(6);
    // Only abc has gone out; the six reserved bytes exist in the buffer alone.
    EXPECT_EQ(files.contents("A.ico").size(), 3u);
    for (const char byte : std::string_view("defghi")) *room++ = static_cast<std::uint8_t>(byte);
    // Six bytes were made but four are committed: defg counts, h and i are dropped, and xy follows
    // directly after g. The file ends as abcdefgxy, 9 bytes.
    out.commit(4);
    const std::string tail = "xy";
    out.write({reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size()});
    out.close();
  }
  const MemoryFileSystem::Bytes& written = files.contents("A.ico");
  EXPECT_EQ(std::string(written.begin(), written.end()), "abcdefgxy");
}

TEST(InputFiles, ReadingPastTheEndYieldsNothingAndRaisesNothing) {
  MemoryFileSystem files;
  files.addFile("x", std::string_view("ab"));
  // A buffer of 1 forces a refill for each byte, so the end is met by a refill that brings
  // nothing. Further reads must repeat -1 and not raise.
  InputFile in(files.openForReading("X"), 1);
  EXPECT_EQ(in.readByte(), 'a');
  EXPECT_EQ(in.readByte(), 'b');
  EXPECT_EQ(in.readByte(), -1);
  EXPECT_EQ(in.readByte(), -1);
  EXPECT_TRUE(in.atEnd());
}

}  // namespace
}  // namespace tesselor
