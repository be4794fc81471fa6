// tessprep under conditions a script or a hostile file brings: inputs that
// are no files, signals ignored or fatal, a standard output that is full or
// gone, and pictures that only a loader holding them whole could decode.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "picture_files.h"
#include "support/process_runner.h"

namespace tesselor::testing {
namespace {

namespace fs = std::filesystem;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSPREP_TEST_UNDER_ASAN
#endif
#endif

const std::string kTessprep = std::string("T=") + TESSPREP_BINARY;

void writeSmallPng(const fs::path& path) {
  writePng(path, makeGrid(64, 48, [](int x, int y) { return (x + y) % 16; }), PngKind::Rgb8);
}

// A picture large enough that a run over twenty of them is still going when
// a signal is sent a few tenths of a second in.
void writeSlowPictures(const ScratchDirectory& directory, int count) {
  const fs::path first = directory.path() / "p10.png";
  writePng(first, makeGrid(2400, 1800, [](int x, int y) { return (x * 7 + y * 3 + x * y) % 16; }), PngKind::Rgb8);
  for (int i = 11; i < 10 + count; ++i) {
    const std::string name = std::string("p") + std::to_string(i) + std::string(".png");
    fs::copy_file(first, directory.path() / name);
  }
}

std::size_t gifsIn(const fs::path& directory) {
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == ".GIF") ++count;
  }
  return count;
}

struct NotAFile {
  std::string name;
  std::string setUp;  // shell commands making `thing` in the directory
  std::string message;
};

void PrintTo(const NotAFile& c, std::ostream* out) { *out << c.name; }

class InputThatIsNoFile : public ::testing::TestWithParam<NotAFile> {};

// Refused without being opened: a FIFO with no writer would block an open
// for ever, so a hard timeout turns a hang into a failure.
TEST_P(InputThatIsNoFile, IsRefusedAtOnceAloneAndInABatch) {
  const NotAFile& c = GetParam();
  ScratchDirectory directory;
  writeSmallPng(directory.path() / "good.png");
  ASSERT_EQ(runProgram("/bin/sh", {"-c", "mkdir out && " + c.setUp}, directory.path()).status, 0);
  const ProcessResult alone = runProgram(TESSPREP_BINARY, {"thing", "PIC.GIF"}, directory.path(), "", {}, 20);
  EXPECT_EQ(alone.status, 1) << alone.errors;
  EXPECT_EQ(alone.errors, "tessprep: thing: " + c.message + "\n");
  const ProcessResult batch =
      runProgram(TESSPREP_BINARY, {"thing", "good.png", "--output-dir", "out"}, directory.path(), "", {}, 20);
  EXPECT_EQ(batch.status, 1) << batch.errors;
  EXPECT_NE(batch.errors.find("tessprep: thing: " + c.message + "\n"), std::string::npos) << batch.errors;
  EXPECT_NE(batch.errors.find("1 of 2 pictures not prepared: thing"), std::string::npos) << batch.errors;
  EXPECT_TRUE(fs::exists(directory.path() / "out" / "GOOD.GIF"));
}

const NotAFile kNotFiles[] = {
    {"Fifo", "mkfifo thing", "is not a regular file"},
    {"LinkToAFifo", "mkfifo f && ln -s f thing", "is not a regular file"},
    {"CharacterDevice", "ln -s /dev/zero thing", "is not a regular file"},
    {"Terminal", "ln -s /dev/tty thing", "is not a regular file"},
    {"Directory", "mkdir thing", "is a directory, not a picture"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, InputThatIsNoFile, ::testing::ValuesIn(kNotFiles),
                         [](const auto& testCase) { return testCase.param.name; });

// Plain batches (also with --force, which replaces files through a named
// temporary) and --icons batches, all run by the batch's workers.
struct BatchKind {
  std::string name;
  std::string option;  // before the other options
};

void PrintTo(const BatchKind& c, std::ostream* out) { *out << c.name; }

class WorkerSignals : public ::testing::TestWithParam<BatchKind> {};

// What a batch made in `directory` (GIFs or folders), and the temporary
// files or folders there (their names are hidden).
std::size_t entriesIn(const fs::path& directory, bool hidden) {
  std::size_t count = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    if (entry.path().filename().string().starts_with(".") == hidden) ++count;
  }
  return count;
}

// The same batch on one core, SIGHUP sent 0.3 s in to tessprep and its
// worker (as a hang-up reaches the whole foreground group): with the signal
// as it came, the run ends by it (which shows it came while the batch ran),
// leaving nothing half made; ignored when tessprep started (nohup,
// `trap '' HUP`), also in the workers, every picture is made.
TEST_P(WorkerSignals, AnIgnoredHangUpStaysIgnored) {
  ScratchDirectory directory;
  writeSlowPictures(directory, 20);
  const std::string run = "mkdir out && taskset -c 0 \"$T\" " + GetParam().option +
                          " --quiet --output-dir out/made p*.png & sleep 0.3; kill -HUP $! $(pgrep -P $!); "
                          "wait $!; echo $?";
  const fs::path made = directory.path() / "out" / "made";
  const ProcessResult fatal = runProgram("/bin/sh", {"-c", run}, directory.path(), "", {kTessprep}, 60);
  EXPECT_EQ(fatal.output, "129\n") << fatal.errors;
  EXPECT_LT(entriesIn(made, false), 20U);
  EXPECT_EQ(entriesIn(made, true), 0U) << "a temporary file or folder is left";
  fs::remove_all(directory.path() / "out");
  const ProcessResult ignored =
      runProgram("/bin/sh", {"-c", "trap '' HUP; " + run}, directory.path(), "", {kTessprep}, 60);
  EXPECT_EQ(ignored.output, "0\n") << ignored.errors;
  EXPECT_EQ(entriesIn(made, false), 20U);
}

// A batch killed by SIGKILL can remove nothing and tell no one: its workers
// end with it, so nothing appears after it died.
TEST_P(WorkerSignals, WorkersDieWithTheirBatch) {
  ScratchDirectory directory;
  writeSlowPictures(directory, 40);
  const std::string run = "mkdir out && taskset -c 0,1 \"$T\" " + GetParam().option +
                          " --quiet --output-dir out p*.png & sleep 0.4; kill -KILL $!; wait $!; "
                          "echo $?; ls out | wc -l; sleep 1.5; ls out | wc -l";
  const ProcessResult result = runProgram("/bin/sh", {"-c", run}, directory.path(), "", {kTessprep}, 60);
  std::istringstream lines(result.output);
  int status = 0;
  int atDeath = 0;
  int later = 0;
  lines >> status >> atDeath >> later;
  EXPECT_EQ(status, 137) << result.output << result.errors;
  EXPECT_LT(atDeath, 40) << "the batch ended before it was killed";
  EXPECT_EQ(later, atDeath);
}

INSTANTIATE_TEST_SUITE_P(Signals, WorkerSignals,
                         ::testing::Values(BatchKind{"Plain", ""}, BatchKind{"PlainForced", "--force"},
                                           BatchKind{"Icons", "--icons"}),
                         [](const auto& testCase) { return testCase.param.name; });

// On one core one worker prepares the pictures one after another; one that
// crashes (SIGSEGV sent to it 0.3 s in) fails only the picture it was
// preparing: that one is named, and a fresh worker prepares the rest.
// (AddressSanitizer is told to leave SIGSEGV alone, as a build without it
// does.)
TEST(Signals, ACrashedWorkerFailsOnlyItsPicture) {
  ScratchDirectory directory;
  writeSlowPictures(directory, 20);
  const std::string run =
      "mkdir out && export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0\" && "
      "taskset -c 0 \"$T\" --quiet --output-dir out p*.png & sleep 0.3; "
      "kill -SEGV $(pgrep -P $!); wait $!; echo $?";
  const ProcessResult result = runProgram("/bin/sh", {"-c", run}, directory.path(), "", {kTessprep}, 60);
  EXPECT_EQ(result.output, "1\n") << result.errors;
  EXPECT_NE(result.errors.find(": ended by signal 11 (Segmentation fault)\n"), std::string::npos) << result.errors;
  EXPECT_NE(result.errors.find("tessprep: 1 of 20 pictures not prepared: p"), std::string::npos) << result.errors;
  EXPECT_EQ(gifsIn(directory.path() / "out"), 19U);
}

// Address space from ample to scarce: a thread the system will not start, a
// failed allocation, a library that crashes for want of memory each end the
// run with status 1 and a line naming the picture, never by a signal of its
// own (before, std::system_error from a thread ended it by SIGABRT).
TEST(Resources, ExhaustedMemoryIsThePicturesFailure) {
#if defined(__SANITIZE_ADDRESS__) || defined(TESSPREP_TEST_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#endif
  ScratchDirectory directory;
  writePng(directory.path() / "mid.png", makeGrid(2400, 1800, [](int x, int y) { return (x / 3 + y / 5) % 16; }),
           PngKind::Rgb8);
  int failures = 0;
  for (const int kilobytes : {700000, 400000, 250000, 170000, 140000, 120000}) {
    const std::string limit = std::to_string(kilobytes);
    const ProcessResult result =
        // libvips started in this test process sets VIPSHOME, which a user's
        // tessprep keeps: unset, the run loads no modules it does not need.
        runProgram(
            "/bin/sh",
            {"-c", "unset VIPSHOME; ulimit -c 0; ulimit -v " + limit + "; \"$T\" -f mid.png PIC.GIF 2>&1 >/dev/null"},
            directory.path(), "", {kTessprep}, 60);
    if (result.status == 127) continue;  // the dynamic loader could not map tessprep's libraries
    EXPECT_TRUE(result.status == 0 || result.status == 1) << limit << " KB: " << result.status << result.output;
    if (result.status == 1) {
      ++failures;
      EXPECT_EQ(result.output.rfind("tessprep: mid.png: ", 0), 0U) << limit << " KB: " << result.output;
      EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    }
  }
  EXPECT_GT(failures, 0) << "no limit was low enough to fail";
}

struct ReportPlace {
  std::string name;
  std::string command;  // $T is tessprep; the status is printed last
  std::string status;
};

void PrintTo(const ReportPlace& c, std::ostream* out) { *out << c.name; }

class ReportLinesGoNowhere : public ::testing::TestWithParam<ReportPlace> {};

// The report lines are lost, nothing else: every GIF is written and the
// status comes from the pictures.
TEST_P(ReportLinesGoNowhere, TheStatusComesFromThePictures) {
  const ReportPlace& c = GetParam();
  ScratchDirectory directory;
  for (const char* name : {"a.png", "b.png", "c.png"}) writeSmallPng(directory.path() / name);
  directory.write("notes.png", std::string("not a picture"));
  const ProcessResult result = runProgram("/bin/sh", {"-c", c.command}, directory.path(), "", {kTessprep}, 60);
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output.substr(result.output.find_last_of('\n', result.output.size() - 2) + 1), c.status + "\n")
      << result.output << result.errors;
  EXPECT_TRUE(fs::exists(directory.path() / "A.GIF")) << result.errors;
}

const ReportPlace kPlaces[] = {
    {"OnePictureToAFullOutput", "\"$T\" a.png A.GIF >/dev/full; echo $?", "0"},
    {"OnePictureToAClosedOutput", "\"$T\" a.png A.GIF >&-; echo $?", "0"},
    {"BatchToAFullOutput", "\"$T\" a.png b.png c.png >/dev/full; echo $?", "0"},
    {"BatchToAClosedOutput", "\"$T\" a.png b.png c.png >&-; echo $?", "0"},
    {"BatchToAReaderThatLeaves", "{ \"$T\" a.png b.png c.png; echo $? >status; } | true; cat status", "0"},
    {"FailingBatchToAFullOutput", "\"$T\" a.png notes.png >/dev/full 2>/dev/null; echo $?", "1"},
};

INSTANTIATE_TEST_SUITE_P(Places, ReportLinesGoNowhere, ::testing::ValuesIn(kPlaces),
                         [](const auto& testCase) { return testCase.param.name; });

// Pictures that their loaders hold whole, one pixel over the limit for
// their kind, written by libvips: refused from the header with the limit
// named, prepared when --max-pixels lets them in.
struct HeldWhole {
  std::string name;
  std::string file;
  int width, height, bands;
  VipsInterpretation interpretation;
  std::string message;
};

void PrintTo(const HeldWhole& c, std::ostream* out) { *out << c.name; }

class PictureHeldWhole : public ::testing::TestWithParam<HeldWhole> {};

void writeBlack(const fs::path& path, const HeldWhole& c) {
  static const bool started = VIPS_INIT("prepare_tests") == 0;
  ASSERT_TRUE(started);
  vips::VImage image = vips::VImage::black(c.width, c.height, vips::VImage::option()->set("bands", c.bands))
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy(vips::VImage::option()->set("interpretation", c.interpretation));
  // Saved as interlaced: progressive for JPEG, Adam7 for PNG.
  image.write_to_file(path.c_str(), vips::VImage::option()->set("interlace", true));
}

TEST_P(PictureHeldWhole, IsRefusedNamingItsLimitUnlessLetIn) {
  const HeldWhole& c = GetParam();
  ScratchDirectory directory;
  writeBlack(directory.path() / c.file, c);
  const ProcessResult refused = runProgram(TESSPREP_BINARY, {c.file, "PIC.GIF"}, directory.path(), "", {}, 60);
  EXPECT_EQ(refused.status, 1) << refused.errors;
  EXPECT_EQ(refused.errors, "tessprep: " + c.file + ": " + c.message + " (--max-pixels raises it)\n");
  EXPECT_FALSE(fs::exists(directory.path() / "PIC.GIF"));
  const std::string enough = std::to_string(static_cast<long long>(c.width) * c.height);
  const ProcessResult letIn =
      runProgram(TESSPREP_BINARY, {c.file, "PIC.GIF", "--max-pixels", enough}, directory.path(), "", {}, 60);
  EXPECT_EQ(letIn.status, 0) << letIn.errors;
  EXPECT_TRUE(fs::exists(directory.path() / "PIC.GIF"));
}

// The limits by hand: coefficients of 2 bytes a sample, 150 MB of them
// (4:2:0 counts 1.5 samples a pixel, 4:4:4 three, CMYK four); decoded
// samples of an Adam7 PNG, 100 MB of them (RGBA: four bytes a pixel); at
// most 65535 pixels wide.
const HeldWhole kHeldWhole[] = {
    {"ProgressiveCmykJpeg", "cmyk.jpg", 4331, 4330, 4, VIPS_INTERPRETATION_CMYK,
     "declares 4331 x 4330 pixels, more than the limit of 18750000 for a progressive JPEG"},
    {"ProgressiveJpeg", "photo.jpg", 7072, 7071, 3, VIPS_INTERPRETATION_sRGB,
     "declares 7072 x 7071 pixels, more than the limit of 50000000 for a progressive JPEG"},
    {"Adam7RgbaPng", "rgba.png", 5001, 5000, 4, VIPS_INTERPRETATION_sRGB,
     "declares 5001 x 5000 pixels, more than the limit of 25000000 for an interlaced PNG"},
    // Shrinking holds rows in proportion to the width, whatever the format.
    {"WiderThanAnyJpeg", "wide.png", 65536, 2, 4, VIPS_INTERPRETATION_sRGB,
     "declares 65536 x 2 pixels, wider than the limit of 65535"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, PictureHeldWhole, ::testing::ValuesIn(kHeldWhole),
                         [](const auto& testCase) { return testCase.param.name; });

}  // namespace
}  // namespace tesselor::testing
