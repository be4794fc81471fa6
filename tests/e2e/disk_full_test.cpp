// Real file-system faults while the icon files are written: a disk that fills
// up (a 64 KB tmpfs mounted in a user and mount namespace of a child
// process), a read-only file system and a directory without write
// permission. Each case runs in a forked child that reports the numbered
// error through its exit status and copies the files it left out of the
// namespace before it ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "converter/icon_file_writer.h"
#include "converter/icon_index_writer.h"
#include "converter/options.h"
#include "converter/scan_area.h"
#include "platform/disk_file_system.h"
#include "platform/numbered_error.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/gif_fixtures.h"
#include "support/icon_expectations.h"
#include "support/process_runner.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

namespace fs = std::filesystem;
using testing::IconBytes;

// Exit statuses of the child beyond the error codes (all below 100).
constexpr int kNoError = 0;
constexpr int kNamespaceRefused = 240;
constexpr int kMountRefused = 241;
constexpr int kSetupFailed = 242;
constexpr int kOtherFailure = 243;

int pattern(int x, int y) { return (x * 7 + y * 13 + (x * y) % 5) % 16; }

ColourRemapTable sampleRemap() {
  ColourRemapTable remap{};
  for (std::size_t i = 0; i < remap.size(); ++i) remap[i] = static_cast<std::int32_t>((i * 5 + 9) % 16);
  return remap;
}

// The whole output stage of a mode 12 run with the default area: 231 icons
// in four files, then the index.
void writeMode12Icons() {
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen(presenter, keys);
  screen.setDisplayMode(12);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) screen.setPixel(x, y, pattern(x, y));
  DiskFileSystem files;
  Options options;
  options.displayMode = 12;
  const ScanArea area{0, 0, 630, 330};
  std::int32_t pixelCount = 0;
  std::int16_t fileCounter = 0;
  IconFileWriter iconFiles(files, screen);
  iconFiles.writeIconImages(options, area, "PICTURE", sampleRemap(), pixelCount, fileCounter);
  IconIndexWriter index(files);
  index.writeIconIndex(options, area, "PICTURE");
  iconFiles.close();
  index.close();
}

IconBytes expectedMode12Icons() {
  const ColourRemapTable remap = sampleRemap();
  return testing::expectedForwardIcons([](int x, int y) { return pattern(x, y); },
                                       [&remap](int v) { return static_cast<std::uint8_t>(remap[std::size_t(v)]); }, 0,
                                       0, 21, 11);
}

struct ChildOutcome {
  int status = -1;     // the child's exit status
  int setupError = 0;  // errno of a failed namespace or mount step
};

bool writeText(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// In a child: `prepare` (returning 0 or a status to end with), then `body`
// in the current directory; afterwards every file there is copied to
// `keep`. The exit status is the numbered error's code, or 0.
ChildOutcome runInChild(const fs::path& keep, const std::function<int()>& prepare, const std::function<void()>& body) {
  int report[2];
  if (::pipe(report) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    int status = prepare();
    if (status != kNoError) {
      int error = errno;
      (void)!::write(report[1], &error, sizeof error);
      ::_exit(status);
    }
    try {
      body();
    } catch (const NumberedError& error) {
      status = error.code();
    } catch (...) {
      status = kOtherFailure;
    }
    try {
      for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        fs::copy_file(entry.path(), keep / entry.path().filename());
      }
    } catch (...) {
      status = kSetupFailed;
    }
    ::_exit(status);
  }
  ::close(report[1]);
  ChildOutcome outcome;
  if (pid < 0) {
    ::close(report[0]);
    return outcome;
  }
  (void)!::read(report[0], &outcome.setupError, sizeof outcome.setupError);
  ::close(report[0]);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return outcome;
}

// Enters a new user and mount namespace (mapping the caller's user and
// group to root inside it) and mounts a 64 KB tmpfs on `mountPoint` as the
// current directory. Runs in the child.
int enterSmallDisk(const fs::path& mountPoint, unsigned long mountFlags, uid_t uid, gid_t gid) {
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return kNamespaceRefused;
  if (!writeText("/proc/self/setgroups", "deny") ||
      !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
    return kNamespaceRefused;
  // Nothing mounted here may reach the parent's namespace.
  ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", mountFlags, "size=64k") != 0) return kMountRefused;
  if (::chdir(mountPoint.c_str()) != 0) return kSetupFailed;
  return kNoError;
}

// Skips the test when the child could not set up its small disk.
#define SKIP_WHEN_REFUSED(outcome)                                                                                    \
  do {                                                                                                                \
    if ((outcome).status == kNamespaceRefused)                                                                        \
      GTEST_SKIP() << "the kernel refuses an unprivileged user and mount namespace ("                                 \
                   << std::strerror((outcome).setupError) << "), so no small tmpfs can be mounted";                   \
    if ((outcome).status == kMountRefused)                                                                            \
      GTEST_SKIP() << "mounting a tmpfs inside a user namespace was refused (" << std::strerror((outcome).setupError) \
                   << ")";                                                                                            \
  } while (false)

// A scratch directory with a mount point for the small disk and a place
// where the child leaves copies of what it wrote.
struct SmallDisk {
  SmallDisk() {
    fs::create_directories(disk);
    fs::create_directories(keep);
  }
  // Runs `body` in a child on the 64 KB tmpfs, mounted with `mountFlags`.
  ChildOutcome run(unsigned long mountFlags, const std::function<void()>& body) const {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    return runInChild(
        keep, [&] { return enterSmallDisk(disk, mountFlags, uid, gid); }, body);
  }

  testing::ScratchDirectory scratch;
  const fs::path disk = scratch.path() / "disk";
  const fs::path keep = scratch.path() / "kept";
};

IconBytes readFile(const fs::path& path) {
  IconBytes bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
  std::fclose(file);
  return bytes;
}

// A program run inside the small disk's child tells the test how it ended
// through a file in the kept directory: its status on the first line, then
// what it printed on standard output and standard error.
void keepTranscript(const fs::path& keep, const testing::ProcessResult& run) {
  FILE* transcript = std::fopen((keep / "transcript").c_str(), "wb");
  std::fprintf(transcript, "%d\n%s%s", run.status, run.output.c_str(), run.errors.c_str());
  std::fclose(transcript);
}

std::string keptTranscript(const fs::path& keep) {
  const IconBytes transcript = readFile(keep / "transcript");
  return std::string(transcript.begin(), transcript.end());
}

std::vector<std::string> listNames(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DiskFull, AFullDiskRaises61AndKeepsTheFilesWrittenSoFar) {
  const SmallDisk small;
  const fs::path& keep = small.keep;
  const ChildOutcome outcome = small.run(0, writeMode12Icons);
  SKIP_WHEN_REFUSED(outcome);

  // The first file (54900 bytes) fits in the 64 KB; the second one does not.
  ASSERT_EQ(outcome.status, errorcode::DiskFull);
  EXPECT_EQ(listNames(keep), (std::vector<std::string>{"PICTUR1.ico", "PICTURE.ico"}));
  const IconBytes icons = expectedMode12Icons();
  EXPECT_EQ(readFile(keep / "PICTURE.ico"), testing::iconFile(icons, 0, 60));
  const IconBytes second = readFile(keep / "PICTUR1.ico");
  const IconBytes wholeSecond = testing::iconFile(icons, 60, 60);
  EXPECT_GT(second.size(), 900u);
  EXPECT_LT(second.size(), wholeSecond.size());
  EXPECT_TRUE(std::equal(second.begin(), second.end(), wholeSecond.begin())) << "the bytes that fit stay as written";
}

TEST(DiskFull, AReadOnlyFileSystemRaises70) {
  const SmallDisk small;
  const ChildOutcome outcome = small.run(MS_RDONLY, writeMode12Icons);
  SKIP_WHEN_REFUSED(outcome);
  EXPECT_EQ(outcome.status, errorcode::PermissionDenied);
  EXPECT_TRUE(listNames(small.keep).empty());
}

TEST(DiskFull, ADirectoryWithoutWritePermissionRaises70) {
  testing::ScratchDirectory scratch;
  const fs::path locked = scratch.path() / "locked", keep = scratch.path() / "kept";
  fs::create_directories(locked);
  fs::create_directories(keep);
  ::chmod(locked.c_str(), 0555);
  const ChildOutcome outcome = runInChild(
      keep,
      [&] {
        if (::chdir(locked.c_str()) != 0) return kSetupFailed;
        // Root's writes are not stopped by permission bits: a child running
        // as root gives up to the unprivileged user "nobody" first.
        if (::geteuid() == 0 && (::setgid(testing::kNobody) != 0 || ::setuid(testing::kNobody) != 0))
          return kSetupFailed;
        return kNoError;
      },
      writeMode12Icons);
  ::chmod(locked.c_str(), 0755);
  if (outcome.status == kSetupFailed && outcome.setupError == EPERM) {
    GTEST_SKIP() << "could not give up root's rights to test the permission bits";
  }
  EXPECT_EQ(outcome.status, errorcode::PermissionDenied);
}

TEST(DiskFull, TheWholeRunSaysDiskFullAndKeepsWhatItWrote) {
  const SmallDisk small;
  const fs::path& keep = small.keep;
  // A flat 640 x 480 picture of a few hundred bytes: its first icon file
  // fits on the 64 KB disk, the second does not.
  const testing::Bytes gif = testing::encodeWithGiflib(testing::flatPicture(640, 480, 4, 7));
  const ChildOutcome outcome = small.run(0, [&] {
    FILE* picture = std::fopen("PIC.GIF", "wb");
    std::fwrite(gif.data(), 1, gif.size(), picture);
    std::fclose(picture);
    keepTranscript(keep, testing::runProgram(TESSELOR_BINARY, {"PIC", "1G"}, fs::current_path()));
  });
  SKIP_WHEN_REFUSED(outcome);
  ASSERT_EQ(outcome.status, kNoError);
  const std::string text = keptTranscript(keep);
  EXPECT_TRUE(text.starts_with("1\n")) << text;
  // The message's mode switch clears the screen, which ends the dots' line.
  EXPECT_TRUE(text.ends_with("Converting palette...\n................\nDisk Full\n")) << text;
  EXPECT_EQ(listNames(keep), (std::vector<std::string>{"PI1.ico", "PIC.GIF", "PIC.ico", "transcript"}));
  EXPECT_EQ(readFile(keep / "PIC.ico").size(), 54900u);
  EXPECT_GT(readFile(keep / "PI1.ico").size(), 900u);
}

// The co-ordinate utility on a disk with no room left: the new text cannot
// be written, so the old co-ordinate file stays whole (not emptied), no
// temporary file is left behind, and one line on standard error says what
// failed.
TEST(DiskFull, TheCoordinateUtilityLeavesTheOldFileWhole) {
  const SmallDisk small;
  const fs::path& keep = small.keep;
  const std::string old = "1\r\n2\r\n3\r\n4\r\n";
  const ChildOutcome outcome = small.run(0, [&] {
    FILE* file = std::fopen("cordinat.tsf", "wb");
    std::fwrite(old.data(), 1, old.size(), file);
    std::fclose(file);
    // Everything else the disk holds goes to a filler file.
    const int filler = ::open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, block.data(), 1) > 0) {
    }
    ::close(filler);
    keepTranscript(keep, testing::runProgram(TSCOR_BINARY, {}, fs::current_path(), "10\n20\n300\n190\n"));
  });
  SKIP_WHEN_REFUSED(outcome);
  ASSERT_EQ(outcome.status, kNoError);
  const std::string text = keptTranscript(keep);
  EXPECT_TRUE(text.starts_with("1\n")) << text;
  // The transcript, then standard error: one line.
  const std::size_t line = text.rfind("Processing...\ntscor: ");
  ASSERT_NE(line, std::string::npos) << text;
  EXPECT_EQ(text.find('\n', line + 14), text.size() - 1) << text;
  EXPECT_EQ(listNames(keep), (std::vector<std::string>{"cordinat.tsf", "filler", "transcript"}));
  const IconBytes kept = readFile(keep / "cordinat.tsf");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), old);
}

}  // namespace
}  // namespace tesselor
