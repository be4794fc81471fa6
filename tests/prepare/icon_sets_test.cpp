// tessprep --icons: a folder for each picture holding what the converter
// writes there (compared byte for byte with a real run of build/tesselor
// in a copy of the folder), its co-ordinate file and the icon sheet that
// tixview writes; the area; the names; folders whole or not at all, also
// when a batch is killed at any moment.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "picture_files.h"
#include "support/png_file.h"
#include "support/process_runner.h"
#include "support/terminal_runner.h"

namespace tesselor::testing {
namespace {

namespace fs = std::filesystem;

void writePicture(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  writePng(path, makeGrid(width, height, [](int x, int y) { return (x / 7 + y / 5) % 16; }), PngKind::Rgb8);
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The names tessprep's temporary folders have, left in `directory`.
std::vector<std::string> temporaryFolders(const fs::path& directory) {
  std::vector<std::string> left;
  for (const std::string& name : namesIn(directory)) {
    if (name.starts_with(".tessprep-icons-")) left.push_back(name);
  }
  return left;
}

// tixview on the folder's index: every icon there, no warning, and the
// same picture as the folder's sheet.
void expectWholeFolder(const fs::path& folder, const std::string& base) {
  SCOPED_TRACE(folder.string());
  for (const std::string& name :
       {base + ".GIF", base + ".TIX", base + ".ico", base + "-icons.png", std::string("cordinat.tsf")}) {
    EXPECT_TRUE(fs::is_regular_file(folder / name)) << name;
  }
  const fs::path sheet = fs::temp_directory_path() / ("tixview-sheet-" + std::to_string(::getpid()) + ".png");
  const ProcessResult drawn = runProgram(TIXVIEW_BINARY, {base + ".TIX", sheet.string()}, folder);
  EXPECT_EQ(drawn.status, 0) << drawn.errors;
  EXPECT_EQ(drawn.errors, "");
  // The same pixels; the folder's sheet is compressed for speed.
  const PngPicture drawnSheet = readPng(sheet);
  const PngPicture folderSheet = readPng(folder / (base + "-icons.png"));
  EXPECT_GT(drawnSheet.width, 0);
  EXPECT_EQ(folderSheet.width, drawnSheet.width);
  EXPECT_EQ(folderSheet.height, drawnSheet.height);
  EXPECT_TRUE(folderSheet.rgb == drawnSheet.rgb);
  fs::remove(sheet);
}

struct ConverterCase {
  std::string name;
  int width, height;                 // the picture, before fitting
  std::vector<std::string> options;  // after --icons photo.png
  std::string letters;               // what the user types after BASE
  std::string coordinates;           // the co-ordinate file, by hand
};

void PrintTo(const ConverterCase& c, std::ostream* out) { *out << c.name; }

class IconsLikeTheConverter : public ::testing::TestWithParam<ConverterCase> {};

TEST_P(IconsLikeTheConverter, WriteItsFilesByteForByte) {
  const ConverterCase& c = GetParam();
  ScratchDirectory directory;
  writePicture(directory.path() / "photos" / "IMG_0042.png", c.width, c.height);
  std::vector<std::string> arguments{"--icons", "photos/IMG_0042.png"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ProcessResult result = runProgram(TESSPREP_BINARY, arguments, directory.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  const fs::path folder = directory.path() / "IMG_0042";
  EXPECT_EQ(fileText(folder / "cordinat.tsf"), c.coordinates);
  // The converter run by hand on a copy of the GIF and the co-ordinate file.
  const fs::path copy = directory.path() / "by-hand";
  fs::create_directory(copy);
  fs::copy_file(folder / "IMG0042_.GIF", copy / "IMG0042_.GIF");
  fs::copy_file(folder / "cordinat.tsf", copy / "cordinat.tsf");
  const ProcessResult converted = runProgram(TESSELOR_BINARY, {"IMG0042_", c.letters}, copy);
  ASSERT_EQ(converted.status, 0) << converted.output << converted.errors;
  std::vector<std::string> expected = namesIn(copy);
  expected.push_back("IMG0042_-icons.png");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(folder), expected);
  for (const std::string& name : namesIn(copy)) EXPECT_EQ(fileText(folder / name), fileText(copy / name)) << name;
  expectWholeFolder(folder, "IMG0042_");
}

const ConverterCase kConverterCases[] = {
    // 400 x 300 is kept as it is in mode 1: 13 icons a row, 10 rows.
    {"Mode1", 400, 300, {}, "1N-", "0\r\n0\r\n390\r\n300\r\n"},
    // The full screen: 336 icons in six icon image files.
    {"Mode1FullScreen", 640, 480, {}, "1N-", "0\r\n0\r\n630\r\n480\r\n"},
    // Fitted into 320 x 200: 267 x 200, 8 icons a row, 6 rows.
    {"Mode0Grey", 400, 300, {"--mode", "0", "--grey"}, "0G-", "0\r\n0\r\n240\r\n180\r\n"},
    {"Mode2TakesG", 400, 300, {"--mode", "2"}, "2G-", "0\r\n0\r\n390\r\n300\r\n"},
    // Icons of 60 pixels: 6 a row, 5 rows; scanned from the bottom right.
    {"ScaleAndBackwards", 400, 300, {"--scale", "--backwards"}, "1NSB-", "0\r\n0\r\n360\r\n300\r\n"},
    {"AnAreaOfWholeIcons", 400, 300, {"--area", "30,60,210,150"}, "1N-", "30\r\n60\r\n210\r\n150\r\n"},
    // Off the grid, in 60-pixel steps, from its bottom right corner.
    {"AnAreaScaledBackwardsInMode0",
     400,
     300,
     {"--mode", "0", "--area", "10,10,250,190", "--scale", "--backwards"},
     "0NSB-",
     "10\r\n10\r\n250\r\n190\r\n"},
    {"ThePicturesOwnColoursInGreys", 400, 300, {"--palette", "picture", "--grey"}, "1G-", "0\r\n0\r\n390\r\n300\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Options, IconsLikeTheConverter, ::testing::ValuesIn(kConverterCases),
                         [](const auto& testCase) { return testCase.param.name; });

// --- The area ------------------------------------------------------------------

struct AreaCase {
  std::string name;
  std::vector<std::string> options;
  int status;
  std::string errors;       // standard error as a whole
  std::string coordinates;  // with status 0
};

void PrintTo(const AreaCase& c, std::ostream* out) { *out << c.name; }

class IconArea : public ::testing::TestWithParam<AreaCase> {};

TEST_P(IconArea, IsWholeIconsOrRefused) {
  const AreaCase& c = GetParam();
  ScratchDirectory directory;
  writePicture(directory.path() / "pic.png", 400, 300);
  writePicture(directory.path() / "dot.png", 20, 100);
  std::vector<std::string> arguments{"--icons"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  if (std::find(c.options.begin(), c.options.end(), "dot.png") == c.options.end()) arguments.push_back("pic.png");
  const ProcessResult result = runProgram(TESSPREP_BINARY, arguments, directory.path());
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.errors, c.errors);
  if (c.status == 0) {
    EXPECT_EQ(fileText(directory.path() / "pic" / "cordinat.tsf"), c.coordinates);
    expectWholeFolder(directory.path() / "pic", "PIC");
  } else {
    EXPECT_FALSE(fs::exists(directory.path() / "pic"));
    EXPECT_TRUE(temporaryFolders(directory.path()).empty());
  }
}

const std::string kTry = "Try 'tessprep --help' for more information.\n";

const AreaCase kAreas[] = {
    {"MovedInwardWithAWarning",
     {"--area", "10,20,105,200"},
     0,
     "tessprep: warning: pic.png: the area 10,20,105,200 is taken as 10,20,100,200, whole icons of 30 pixels\n"
     "tessprep: 1 of 1: pic/\n",
     "10\r\n20\r\n100\r\n200\r\n"},
    {"AlreadyWholeIsNotWarnedOf",
     {"--area", "10,20,100,200"},
     0,
     "tessprep: 1 of 1: pic/\n",
     "10\r\n20\r\n100\r\n200\r\n"},
    // Only even columns are written with S: the left edge moves to one.
    {"WithScaleOnAnEvenColumnInSixties",
     {"--area", "5,0,200,130", "--scale"},
     0,
     "tessprep: warning: pic.png: the area 5,0,200,130 is taken as 6,0,186,120, whole icons of 60 pixels\n"
     "tessprep: 1 of 1: pic/\n",
     "6\r\n0\r\n186\r\n120\r\n"},
    {"QuietLeavesOutTheWarning", {"--area", "10,20,105,200", "--quiet"}, 0, "", "10\r\n20\r\n100\r\n200\r\n"},
    {"BadSyntax",
     {"--area", "1,2,3"},
     2,
     "tessprep: --area wants LEFT,TOP,RIGHT,BOTTOM in pixels, such as 0,0,300,180, not '1,2,3'\n" + kTry,
     ""},
    {"NotNumbers",
     {"--area", "a,0,90,90"},
     2,
     "tessprep: --area wants LEFT,TOP,RIGHT,BOTTOM in pixels, such as 0,0,300,180, not 'a,0,90,90'\n" + kTry,
     ""},
    {"OutsideTheScreen",
     {"--area", "0,0,330,90", "--mode", "0"},
     2,
     "tessprep: the area 0,0,330,90 lies outside the 320 x 200 screen of mode 0\n" + kTry,
     ""},
    {"NoWholeIcon",
     {"--area", "0,0,90,29"},
     2,
     "tessprep: the area 0,0,90,29 holds no whole icon of 30 x 30 pixels\n" + kTry,
     ""},
    {"OutsideThePicture",
     {"--area", "0,0,420,90"},
     1,
     "tessprep: pic.png: the area 0,0,420,90 lies outside the picture of 400 x 300 pixels\n"
     "tessprep: 1 of 1: pic/\n"
     "tessprep: 1 of 1 pictures not made into icons: pic.png\n",
     ""},
    {"APictureTooSmallForAnIcon",
     {"dot.png"},
     1,
     "tessprep: dot.png: 20 x 100 pixels, too small for one icon of 30 x 30\n"
     "tessprep: 1 of 1: dot/\n"
     "tessprep: 1 of 1 pictures not made into icons: dot.png\n",
     ""},
    {"PicturePaletteWantsTheMatcher",
     {"--palette", "picture"},
     2,
     "tessprep: --palette picture wants tesselor's colour matching, which --icons does not run: give --grey, or "
     "leave the palette to the reference colours\n" +
         kTry,
     ""},
};

INSTANTIATE_TEST_SUITE_P(Areas, IconArea, ::testing::ValuesIn(kAreas),
                         [](const auto& testCase) { return testCase.param.name; });

TEST(IconOptions, GoOnlyWithIcons) {
  ScratchDirectory directory;
  writePicture(directory.path() / "pic.png", 64, 48);
  for (const std::string option : {"--grey", "--scale", "--backwards"}) {
    const ProcessResult result = runProgram(TESSPREP_BINARY, {"pic.png", option}, directory.path());
    EXPECT_EQ(result.status, 2) << option;
    EXPECT_EQ(result.errors, "tessprep: --area, --grey, --scale and --backwards go with --icons\n" + kTry);
  }
  EXPECT_EQ(namesIn(directory.path()), std::vector<std::string>{"pic.png"});
}

// --- Names, progress and the end -------------------------------------------------

TEST(IconFolders, AreNamedAfterTheStemsAndTheEndSaysWhatWasMade) {
  ScratchDirectory directory;
  writePicture(directory.path() / "a" / "IMG_0001.png", 64, 48);
  writePicture(directory.path() / "b" / "IMG_0001.png", 64, 48);
  writePicture(directory.path() / "b" / "img_0001.png", 64, 48);
  writePicture(directory.path() / "Holiday.png", 100, 100);
  const ProcessResult result = runProgram(
      TESSPREP_BINARY,
      {"--icons", "a/IMG_0001.png", "b/IMG_0001.png", "b/img_0001.png", "Holiday.png", "--output-dir", "out/icons"},
      directory.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  const fs::path out = directory.path() / "out" / "icons";
  EXPECT_EQ(namesIn(out), (std::vector<std::string>{"Holiday", "IMG_0001", "IMG_0001-2", "img_0001-3"}));
  for (const std::string folder : {"IMG_0001", "IMG_0001-2", "img_0001-3"}) expectWholeFolder(out / folder, "IMG0001_");
  expectWholeFolder(out / "Holiday", "HOLIDAY");
  // 2 icons in each 64 x 48 picture, 9 in the 100 x 100 one; five files in
  // each folder: the GIF, the co-ordinate file, one icon image file, the
  // index and the sheet.
  EXPECT_EQ(result.output, "tessprep: 4 pictures, 15 icons, 20 files in 4 folders in out/icons/\n");
  // Standard error is a pipe: one line per picture, in the order they end.
  std::multiset<std::string> done;
  std::size_t start = 0;
  for (int count = 1; count <= 4; ++count) {
    const std::string prefix = "tessprep: " + std::to_string(count) + " of 4: ";
    ASSERT_EQ(result.errors.compare(start, prefix.size(), prefix), 0) << result.errors;
    const std::size_t end = result.errors.find('\n', start);
    done.insert(result.errors.substr(start + prefix.size(), end - start - prefix.size()));
    start = end + 1;
  }
  EXPECT_EQ(start, result.errors.size());
  // Each folder named as every other line names it, its directory first.
  EXPECT_EQ(done, (std::multiset<std::string>{"out/icons/Holiday/", "out/icons/IMG_0001/", "out/icons/IMG_0001-2/",
                                              "out/icons/img_0001-3/"}));
  const ProcessResult quiet =
      runProgram(TESSPREP_BINARY, {"--icons", "--quiet", "Holiday.png", "--output-dir", "quiet"}, directory.path());
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.output + quiet.errors, "");
}

// On a terminal the progress is one line, rewritten in place, and cleared
// before the end line.
TEST(IconFolders, ProgressOnATerminalIsOneLineUpdatedInPlace) {
  ScratchDirectory directory;
  writePicture(directory.path() / "one.png", 64, 48);
  writePicture(directory.path() / "two.png", 64, 48);
  const ProcessResult result = runOnTerminal(TESSPREP_BINARY, {"--icons", "one.png", "two.png"}, directory.path());
  EXPECT_EQ(result.status, 0) << result.output;
  const std::string clear = "\r\x1b[K";
  const std::string end = clear + "tessprep: 2 pictures, 4 icons, 10 files in 2 folders in the current directory\r\n";
  ASSERT_TRUE(result.output.ends_with(end)) << result.output;
  const std::string progress = result.output.substr(0, result.output.size() - end.size());
  EXPECT_TRUE(progress == clear + "tessprep: 1 of 2: one/" + clear + "tessprep: 2 of 2: two/" ||
              progress == clear + "tessprep: 1 of 2: two/" + clear + "tessprep: 2 of 2: one/")
      << progress;
  // A name too long for the 80 columns is cut at 79, so the line never
  // wraps.
  const std::string longName(100, 'x');
  writePicture(directory.path() / (longName + ".png"), 64, 48);
  const ProcessResult cut = runOnTerminal(TESSPREP_BINARY, {"--icons", longName + ".png"}, directory.path());
  EXPECT_EQ(cut.status, 0) << cut.output;
  const std::string shown = "tessprep: 1 of 1: " + longName;
  EXPECT_EQ(cut.output.find(clear + shown.substr(0, 79) + clear), 0u) << cut.output;
}

TEST(IconFolders, AnExistingOneIsRefusedThenReplacedWhole) {
  ScratchDirectory directory;
  writePicture(directory.path() / "pic.png", 640, 480);
  ASSERT_EQ(runProgram(TESSPREP_BINARY, {"--icons", "pic.png"}, directory.path()).status, 0);
  directory.write("pic/PI9.ico", std::string("an earlier run's"));
  directory.write("pic/notes.txt", std::string("mine"));
  const ProcessResult again = runProgram(TESSPREP_BINARY, {"--icons", "pic.png"}, directory.path());
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.errors,
            "tessprep: pic/: exists; give --force to replace it\n"
            "tessprep: 1 of 1 pictures not made into icons: pic.png\n");
  EXPECT_TRUE(fs::exists(directory.path() / "pic" / "notes.txt"));
  const ProcessResult forced = runProgram(TESSPREP_BINARY, {"--icons", "pic.png", "--force"}, directory.path());
  EXPECT_EQ(forced.status, 0) << forced.errors;
  EXPECT_FALSE(fs::exists(directory.path() / "pic" / "PI9.ico"));
  EXPECT_FALSE(fs::exists(directory.path() / "pic" / "notes.txt"));
  expectWholeFolder(directory.path() / "pic", "PIC");
  EXPECT_EQ(namesIn(directory.path()), (std::vector<std::string>{"pic", "pic.png"}));
  // Nor is a folder that holds the picture itself, even with --force.
  writePicture(directory.path() / "inside" / "inside.png", 64, 48);
  const ProcessResult holding =
      runProgram(TESSPREP_BINARY, {"--icons", "inside/inside.png", "--force", "--quiet"}, directory.path());
  EXPECT_EQ(holding.status, 1);
  EXPECT_EQ(holding.errors,
            "tessprep: inside/: holds the picture inside/inside.png; it is not replaced\n"
            "tessprep: 1 of 1 pictures not made into icons: inside/inside.png\n");
  EXPECT_EQ(namesIn(directory.path() / "inside"), std::vector<std::string>{"inside.png"});
  // A file where the folder would go is left as it is.
  directory.write("other", std::string("a file"));
  writePicture(directory.path() / "other.png", 64, 48);
  const ProcessResult onAFile =
      runProgram(TESSPREP_BINARY, {"--icons", "other.png", "--force", "--quiet"}, directory.path());
  EXPECT_EQ(onAFile.status, 1);
  EXPECT_EQ(onAFile.errors,
            "tessprep: other/: exists and is not a folder; it is left as it is\n"
            "tessprep: 1 of 1 pictures not made into icons: other.png\n");
  EXPECT_EQ(fileText(directory.path() / "other"), "a file");
}

// --- Whole or not at all -------------------------------------------------------

// Starts tessprep in `directory` in a process group of its own, its output
// thrown away; returns its process id.
pid_t startTessprep(const fs::path& directory, const std::vector<std::string>& arguments) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(TESSPREP_BINARY)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(TESSPREP_BINARY, argv.data());
    ::_exit(127);
  }
  ::setpgid(child, child);
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

const std::vector<std::string> kBatchPictures{"p1.png", "p2.png", "p3.png", "p4.png", "p5.png", "p6.png"};

void writeBatch(const ScratchDirectory& directory) {
  for (const std::string& name : kBatchPictures) writePicture(directory.path() / name, 640, 480);
}

// Every folder there is whole; none is half made.
void expectOnlyWholeFolders(const fs::path& directory) {
  for (const std::string& name : namesIn(directory)) {
    // The temporary folders are counted apart.
    if (name.ends_with(".png") || name.starts_with(".tessprep-icons-")) continue;
    ASSERT_FALSE(name.starts_with(".")) << name;
    // p3.png gives the folder p3 and the base P3_.
    std::string base = "P";
    base += name.back();
    base += '_';
    expectWholeFolder(directory / name, base);
  }
}

struct KillCase {
  std::string name;
  int signalNumber;
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

class KilledBatch : public ::testing::TestWithParam<KillCase> {};

// Killed at moments spread over a whole run: after SIGINT or SIGTERM only
// whole folders are left; after SIGKILL temporary folders may be too, and
// the next run removes them, its own folders whole.
TEST_P(KilledBatch, LeavesOnlyWholeFolders) {
  const int signalNumber = GetParam().signalNumber;
  ScratchDirectory directory;
  writeBatch(directory);
  std::vector<std::string> arguments{"--icons", "--force", "--quiet"};
  arguments.insert(arguments.end(), kBatchPictures.begin(), kBatchPictures.end());
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(waitFor(startTessprep(directory.path(), arguments)), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::mt19937 random(20270104u + static_cast<unsigned>(signalNumber));
  std::uniform_int_distribution<long> moment(0, whole.count());
  for (int round = 0; round < 12; ++round) {
    const long delay = moment(random);
    SCOPED_TRACE("killed after " + std::to_string(delay) + " us");
    const pid_t child = startTessprep(directory.path(), arguments);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    // SIGINT as a terminal sends it, to the whole group; SIGTERM to
    // tessprep alone; SIGKILL to the whole group.
    if (signalNumber == SIGTERM) {
      ::kill(child, signalNumber);
    } else {
      ::kill(-child, signalNumber);
    }
    waitFor(child);
    if (signalNumber == SIGKILL) {
      // The workers may outlive the group's end by a moment.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } else {
      EXPECT_EQ(temporaryFolders(directory.path()), std::vector<std::string>{});
    }
    expectOnlyWholeFolders(directory.path());
  }
  ASSERT_EQ(waitFor(startTessprep(directory.path(), arguments)), 0);
  for (const std::string& left : temporaryFolders(directory.path())) {
    std::string inside;
    for (const std::string& name : namesIn(directory.path() / left)) inside += " " + name;
    ADD_FAILURE() << left << " is left, holding" << inside
                  << "; its record: " << fileText(directory.path() / left / ".tessprep-owner");
  }
  expectOnlyWholeFolders(directory.path());
  EXPECT_EQ(namesIn(directory.path()).size(), 2 * kBatchPictures.size());
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledBatch,
                         ::testing::Values(KillCase{"Interrupt", SIGINT}, KillCase{"Terminate", SIGTERM},
                                           KillCase{"Kill", SIGKILL}),
                         [](const auto& testCase) { return testCase.param.name; });

// The start time of process `processId` as /proc gives it (field 22).
std::string startTimeOf(pid_t processId) {
  const std::string stat = fileText("/proc/" + std::to_string(processId) + "/stat");
  std::size_t at = stat.rfind(')');
  for (int field = 2; field < 22; ++field) at = stat.find(' ', at + 1);
  return stat.substr(at + 1, stat.find(' ', at + 1) - at - 1);
}

// The boot's id without its dashes, then this process-number namespace's
// inode, as a record's "boot" and "ns" lines hold them.
std::string bootId() {
  std::string id;
  for (const char c : fileText("/proc/sys/kernel/random/boot_id")) {
    if (c != '-' && c != '\n') id.push_back(c);
  }
  return id;
}

std::string namespaceId() {
  const std::string link = fs::read_symlink("/proc/self/ns/pid").string();  // "pid:[4026531836]"
  return link.substr(link.find('[') + 1, link.find(']') - link.find('[') - 1);
}

// A temporary folder is removed only when its record proves its process
// gone: never one of a live process, nor one without a whole record.
TEST(TemporaryFolders, AreRemovedOnlyWhenProvedAbandoned) {
  ScratchDirectory directory;
  writePicture(directory.path() / "pic.png", 64, 48);
  const std::string self = std::to_string(::getpid());
  const std::string here = "\nboot " + bootId() + "\nns " + namespaceId() + "\n";
  struct Left {
    std::string token;
    std::string record;  // empty: none
    bool removed;
  };
  const std::vector<Left> left{
      {"00000000000000a1", "token 00000000000000a1\npid " + self + "\nstart " + startTimeOf(::getpid()) + here, false},
      // This process's id, but another start time: the id was taken again.
      {"00000000000000a2", "token 00000000000000a2\npid " + self + "\nstart 1" + here, true},
      // No process of that number.
      {"00000000000000a7", "token 00000000000000a7\npid 999999999\nstart 1" + here, true},
      // Another boot's, or another namespace's, proves nothing: another
      // machine or container may share the directory, its process live.
      {"00000000000000a3",
       "token 00000000000000a3\npid 999999999\nstart 1\nboot " + std::string(32, 'f') + "\nns " + namespaceId() + "\n",
       false},
      {"00000000000000a8", "token 00000000000000a8\npid 999999999\nstart 1\nboot " + bootId() + "\nns 1\n", false},
      // A record without its namespace (as /proc could not tell) too.
      {"00000000000000a9", "token 00000000000000a9\npid 999999999\nstart 1\nboot " + bootId() + "\n", false},
      // The record names another token: not this folder's.
      {"00000000000000a4", "token 00000000000000ff\npid 999999999\nstart 1" + here, false},
      {"00000000000000a5", "", false},
      // Cut short.
      {"00000000000000a6", "token 00000000000000a6\npid 99999", false},
  };
  // Nothing in them, or an empty record only: nothing is lost.
  fs::create_directory(directory.path() / ".tessprep-icons-00000000000000b1");
  fs::create_directory(directory.path() / ".tessprep-icons-00000000000000b2");
  directory.write(".tessprep-icons-00000000000000b2/.tessprep-owner", std::string());
  for (const Left& folder : left) {
    const fs::path path = directory.path() / (".tessprep-icons-" + folder.token);
    fs::create_directories(path / "pic" / "deeper");
    directory.write(".tessprep-icons-" + folder.token + "/pic/PIC.GIF", std::string("half made"));
    if (!folder.record.empty()) directory.write(".tessprep-icons-" + folder.token + "/.tessprep-owner", folder.record);
  }
  ASSERT_EQ(runProgram(TESSPREP_BINARY, {"--icons", "pic.png"}, directory.path()).status, 0);
  EXPECT_FALSE(fs::exists(directory.path() / ".tessprep-icons-00000000000000b1"));
  EXPECT_FALSE(fs::exists(directory.path() / ".tessprep-icons-00000000000000b2"));
  for (const Left& folder : left) {
    EXPECT_EQ(fs::exists(directory.path() / (".tessprep-icons-" + folder.token)), !folder.removed) << folder.token;
  }
}

}  // namespace
}  // namespace tesselor::testing
