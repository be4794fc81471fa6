// The real binaries against the files around them: numbered icon file names
// that would clash with the first file's, closed standard descriptors,
// special files in a file's place, names the system cannot take, and two
// co-ordinate files whose names differ only in case.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/converter_harness.h"
#include "support/gif_fixtures.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

namespace fs = std::filesystem;
using namespace tesselor::testing;

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The file a viewer would open for a name from an index: the exact name,
// else the first in byte order of those differing only in case.
std::optional<std::string> fileFor(const ScratchDirectory& scratch, const std::string& name) {
  const std::vector<std::string> names = scratch.list();  // sorted
  if (std::find(names.begin(), names.end(), name) != names.end()) return name;
  for (const std::string& candidate : names) {
    if (upper(candidate) == upper(name)) return candidate;
  }
  return std::nullopt;
}

struct IndexRecord {
  int x, y, iconNumber;
  std::string imageFile;
};

// The records of an icon index file, 36 bytes each for names of up to 12
// characters: x and y (16-bit, low byte first), the icon's number, 8 fixed
// bytes, the name's length and the name padded to 12, then 10 zero bytes.
std::vector<IndexRecord> readIndex(const std::vector<unsigned char>& bytes) {
  std::vector<IndexRecord> records;
  for (std::size_t at = 0; at + 36 <= bytes.size(); at += 36) {
    const std::size_t length = bytes[at + 13];
    records.push_back({bytes[at] | bytes[at + 1] << 8, bytes[at + 2] | bytes[at + 3] << 8, bytes[at + 4],
                       std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at + 14),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + 14 + length))});
  }
  return records;
}

struct NumberedNameCase {
  const char* behaviour;
  std::string baseName;
  std::vector<std::string> files;  // all the directory holds afterwards
};

void PrintTo(const NumberedNameCase& c, std::ostream* out) { *out << c.baseName; }

class NumberedNames : public ::testing::TestWithParam<NumberedNameCase> {};

// 336 icons (a 630 x 480 area in mode 12) fill six files. A base name
// ending in a digit would make one numbered name the first file's own name;
// that counter is skipped, and every icon the index lists is found, whole,
// where the index says.
TEST_P(NumberedNames, EveryIconIsFoundThroughTheIndex) {
  const NumberedNameCase& c = GetParam();
  ScratchDirectory scratch;
  const Picture picture = photoLikePicture(640, 480, 4, 5);
  const Bytes gif = encodeWithGiflib(picture);
  scratch.write(c.baseName + ".GIF", std::vector<unsigned char>(gif.begin(), gif.end()));
  scratch.write("cordinat.tsf", "0\r\n0\r\n630\r\n480\r\n");
  const ProcessResult run = runProgram(TESSELOR_BINARY, {c.baseName, "1N-"}, scratch.path());
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_EQ(scratch.list(), c.files);

  // Option N in mode 12: each pixel byte is the pixel's colour number.
  const std::vector<std::uint8_t> pixels = decodeWithGiflib(gif);
  ASSERT_EQ(pixels.size(), 640u * 480u);
  const std::vector<IndexRecord> records = readIndex(scratch.read(c.baseName + ".TIX"));
  ASSERT_EQ(records.size(), 336u);
  for (std::size_t k = 0; k < records.size(); ++k) {
    const IndexRecord& record = records[k];
    const std::optional<std::string> file = fileFor(scratch, record.imageFile);
    ASSERT_TRUE(file) << "icon " << k << " names " << record.imageFile;
    const std::vector<unsigned char> bytes = scratch.read(*file);
    const std::size_t offset = 900u * static_cast<std::size_t>(record.iconNumber);
    ASSERT_GE(bytes.size(), offset + 900) << "icon " << k << " in " << *file;
    std::vector<unsigned char> expected;
    for (int column = 0; column < 30; ++column)
      for (int row = 0; row < 30; ++row)
        expected.push_back(
            pixels[static_cast<std::size_t>(record.y + row) * 640 + static_cast<std::size_t>(record.x + column)]);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset)))
        << "icon " << k << " (" << record.x << ", " << record.y << ") in " << *file << " at " << record.iconNumber;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BaseNames, NumberedNames,
    ::testing::Values(NumberedNameCase{"ending in 1: counter 1 is skipped",
                                       "PIC1",
                                       {"PIC1.GIF", "PIC1.TIX", "PIC1.ico", "PIC2.ico", "PIC3.ico", "PIC4.ico",
                                        "PIC5.ico", "PIC6.ico", "cordinat.tsf"}},
                      NumberedNameCase{"ending in 5: counter 5 is skipped",
                                       "PIC5",
                                       {"PIC1.ico", "PIC2.ico", "PIC3.ico", "PIC4.ico", "PIC5.GIF", "PIC5.TIX",
                                        "PIC5.ico", "PIC6.ico", "cordinat.tsf"}},
                      NumberedNameCase{"ending in 12: counter 2 is skipped",
                                       "PIC12",
                                       {"PIC11.ico", "PIC12.GIF", "PIC12.TIX", "PIC12.ico", "PIC13.ico", "PIC14.ico",
                                        "PIC15.ico", "PIC16.ico", "cordinat.tsf"}},
                      NumberedNameCase{"ending in a letter: nothing is skipped",
                                       "PICT",
                                       {"PIC1.ico", "PIC2.ico", "PIC3.ico", "PIC4.ico", "PIC5.ico", "PICT.GIF",
                                        "PICT.TIX", "PICT.ico", "cordinat.tsf"}}),
    [](const ::testing::TestParamInfo<NumberedNameCase>& caseInfo) { return caseInfo.param.baseName; });

struct ClosedDescriptorCase {
  const char* name;
  int descriptor;
};

void PrintTo(const ClosedDescriptorCase& c, std::ostream* out) { *out << c.name; }

class ClosedDescriptor : public ::testing::TestWithParam<ClosedDescriptorCase> {};

// A program started with descriptor 0, 1 or 2 closed works as with all of
// them open: no file it opens takes the closed one's place (the picture
// read as typed keys, the transcript written into an icon file).
TEST_P(ClosedDescriptor, TheConverterWritesTheSameFiles) {
  // Larger than the reader's buffer: a key source reading the picture's
  // descriptor would take some of its bytes, and a key, from the middle.
  const Picture picture = ditheredPicture(640, 480, 8, 9);
  const Bytes gif = encodeWithGiflib(picture);
  ASSERT_GT(gif.size(), 200'000u);
  ScratchDirectory normal, closed;
  for (const ScratchDirectory* scratch : {&normal, &closed})
    scratch->write("PIC.GIF", std::vector<unsigned char>(gif.begin(), gif.end()));
  ASSERT_EQ(runProgram(TESSELOR_BINARY, {"PIC", "1G"}, normal.path()).status, 0);
  const ProcessResult run =
      runProgram(TESSELOR_BINARY, {"PIC", "1G"}, closed.path(), "", {}, 60, -1, {GetParam().descriptor});
  EXPECT_EQ(run.status, 0) << run.errors;
  ASSERT_EQ(closed.list(), normal.list());
  for (const std::string& name : normal.list()) EXPECT_TRUE(closed.read(name) == normal.read(name)) << name;
}

// The co-ordinate utility: with standard input closed there are no answers
// (a silent end, the old file kept); with an output closed the answers on
// standard input are written, and nothing else.
TEST_P(ClosedDescriptor, TheCoordinateUtilityWritesOnlyItsAnswers) {
  ScratchDirectory scratch;
  scratch.write("cordinat.tsf", "1\r\n2\r\n3\r\n4\r\n");
  const int descriptor = GetParam().descriptor;
  const ProcessResult run =
      runProgram(TSCOR_BINARY, {}, scratch.path(), "10\n20\n300\n190\n", {}, 60, -1, {descriptor});
  // Without standard input there are no answers: the job is not done.
  EXPECT_EQ(run.status, descriptor == 0 ? 1 : 0);
  const std::vector<unsigned char> file = scratch.read("cordinat.tsf");
  const std::string expected = descriptor == 0 ? "1\r\n2\r\n3\r\n4\r\n" : "10\r\n20\r\n300\r\n190\r\n";
  EXPECT_EQ(std::string(file.begin(), file.end()), expected);
  EXPECT_EQ(scratch.list(), std::vector<std::string>{"cordinat.tsf"});
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptor,
                         ::testing::Values(ClosedDescriptorCase{"StandardInput", 0},
                                           ClosedDescriptorCase{"StandardOutput", 1},
                                           ClosedDescriptorCase{"StandardError", 2}),
                         [](const ::testing::TestParamInfo<ClosedDescriptorCase>& caseInfo) {
                           return caseInfo.param.name;
                         });

struct SpecialFileCase {
  const char* name;
  std::function<void(const fs::path& path)> make;
};

const std::vector<SpecialFileCase>& specialFiles() {
  static const std::vector<SpecialFileCase> cases = {
      {"Fifo", [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }},
      {"LinkToDevZero", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
      {"LinkToDevNull", [](const fs::path& path) { fs::create_symlink("/dev/null", path); }},
      {"Directory", [](const fs::path& path) { fs::create_directory(path); }},
  };
  return cases;
}

void PrintTo(const SpecialFileCase& c, std::ostream* out) { *out << c.name; }

class SpecialFile : public ::testing::TestWithParam<SpecialFileCase> {};

// Nothing but a regular file is read, and nothing waits: a special file in
// the picture's place is the missing picture.
TEST_P(SpecialFile, AsThePictureIsFileNotFound) {
  ScratchDirectory scratch;
  GetParam().make(scratch.path() / "PIC.GIF");
  const ProcessResult run = runProgram(TESSELOR_BINARY, {"PIC", "1G"}, scratch.path(), "", {}, 10);
  EXPECT_NE(run.status, 128 + SIGKILL) << "the run hung";
  EXPECT_NE(run.output.find("File not found!"), std::string::npos) << run.output;
}

// In the co-ordinate file's place it is the missing co-ordinate file: error
// 53, reported before anything else happens.
TEST_P(SpecialFile, AsTheCoordinateFileIsError53) {
  ScratchDirectory scratch;
  const Bytes gif = encodeWithGiflib(flatPicture(64, 64, 4, 3));
  scratch.write("PIC.GIF", std::vector<unsigned char>(gif.begin(), gif.end()));
  GetParam().make(scratch.path() / "CORDINAT.TSF");
  const ProcessResult run = runProgram(TESSELOR_BINARY, {"PIC", "1G-"}, scratch.path(), "", {}, 10);
  EXPECT_EQ(run.status, 1) << "the run hung or went on: " << run.output;
  EXPECT_EQ(run.errors, "File not found\ntesselor: CORDINAT.TSF: not a regular file\n");
}

// The co-ordinate utility leaves it alone and ends with one line that names
// the file.
TEST_P(SpecialFile, AsTheCoordinateUtilitysFileIsLeftAlone) {
  ScratchDirectory scratch;
  const fs::path path = scratch.path() / "cordinat.tsf";
  GetParam().make(path);
  struct stat before {};
  ASSERT_EQ(::lstat(path.c_str(), &before), 0);
  const ProcessResult run = runProgram(TSCOR_BINARY, {}, scratch.path(), "10\n20\n300\n190\n", {}, 10);
  EXPECT_EQ(run.status, 1) << "the run hung, or the file was written";
  EXPECT_TRUE(run.errors.starts_with("tscor: ")) << run.errors;
  EXPECT_NE(run.errors.find("cordinat.tsf"), std::string::npos) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_TRUE(run.output.ends_with("Processing...\n")) << run.output;
  struct stat after {};
  ASSERT_EQ(::lstat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(scratch.list(), std::vector<std::string>{"cordinat.tsf"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, SpecialFile, ::testing::ValuesIn(specialFiles()),
                         [](const ::testing::TestParamInfo<SpecialFileCase>& caseInfo) { return caseInfo.param.name; });

struct ReadFileAsOutputCase {
  const char* name;
  const char* linked;  // the file the run reads
  const char* alias;   // its second name, one the run writes
  const char* options;
  std::vector<std::string> written;  // the outputs made before the refusal
};

void PrintTo(const ReadFileAsOutputCase& c, std::ostream* out) { *out << c.name; }

class ReadFileAsOutput : public ::testing::TestWithParam<ReadFileAsOutputCase> {};

// An icon image file or the index that is another name of the picture or of
// the co-ordinate file (a hard link) is refused as a FIFO is: error 75,
// status 1, and the file read is kept whole. The outputs before it stay.
TEST_P(ReadFileAsOutput, IsRefusedAndKept) {
  const ReadFileAsOutputCase& c = GetParam();
  ScratchDirectory scratch;
  const Bytes gif = encodeWithGiflib(flatPicture(640, 480, 4, 3));
  scratch.write("PIC.GIF", std::vector<unsigned char>(gif.begin(), gif.end()));
  // 21 x 11 icons: four icon image files.
  scratch.write("cordinat.tsf", "0\r\n0\r\n630\r\n330\r\n");
  const std::vector<unsigned char> before = scratch.read(c.linked);
  fs::create_hard_link(scratch.path() / c.linked, scratch.path() / c.alias);
  const ProcessResult run = runProgram(TESSELOR_BINARY, {"PIC", c.options}, scratch.path());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_TRUE(run.output.ends_with("OOPS! Looks like something went wrong. Please try again.\nError code: 75 \n"))
      << run.output;
  EXPECT_EQ(scratch.read(c.linked), before);
  std::vector<std::string> expected = c.written;
  for (const char* name : {"PIC.GIF", "cordinat.tsf", c.alias}) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(scratch.list(), expected);
}

// The same through the in-memory file system, whose hard links are other
// names of one file: the run that the fuzz targets and in-process tests
// make keeps the rule too.
TEST_P(ReadFileAsOutput, IsRefusedAndKeptInMemory) {
  const ReadFileAsOutputCase& c = GetParam();
  ConverterHarness harness;
  const Bytes gif = encodeWithGiflib(flatPicture(640, 480, 4, 3));
  harness.files.addFile("PIC.GIF", gif);
  harness.files.addFile("cordinat.tsf", std::string_view("0\r\n0\r\n630\r\n330\r\n"));
  const MemoryFileSystem::Bytes before = harness.files.contents(c.linked);
  harness.files.addHardLink(c.linked, c.alias);
  EXPECT_EQ(harness.run(std::string("PIC ") + c.options), 1);
  EXPECT_TRUE(harness.presenter.transcript.ends_with("Error code: 75 \n")) << harness.presenter.transcript;
  EXPECT_TRUE(harness.files.contents(c.linked) == before);
  EXPECT_TRUE(harness.files.contents(c.alias) == before);
  std::vector<std::string> expected = c.written;
  for (const char* name : {"PIC.GIF", "cordinat.tsf", c.alias}) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> names;
  for (const auto& [name, bytes] : harness.files.files()) names.push_back(name);
  EXPECT_EQ(names, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Links, ReadFileAsOutput,
    ::testing::Values(
        ReadFileAsOutputCase{"PictureAsFirstIconFile", "PIC.GIF", "PIC.ico", "1G", {}},
        ReadFileAsOutputCase{
            "PictureAsIndex", "PIC.GIF", "PIC.TIX", "1G", {"PI1.ico", "PI2.ico", "PI3.ico", "PIC.ico"}},
        ReadFileAsOutputCase{
            "CoordinateFileAsNumberedIconFile", "cordinat.tsf", "PI2.ico", "1G-", {"PI1.ico", "PIC.ico"}}),
    [](const ::testing::TestParamInfo<ReadFileAsOutputCase>& caseInfo) { return caseInfo.param.name; });

struct LongNameCase {
  const char* name;
  std::string pictureName;
};

void PrintTo(const LongNameCase& c, std::ostream* out) { *out << c.name; }

class LongName : public ::testing::TestWithParam<LongNameCase> {};

// A name the system cannot take is "Bad file name", never a missing file.
TEST_P(LongName, IsABadFileName) {
  ScratchDirectory scratch;
  const ProcessResult run = runProgram(TESSELOR_BINARY, {GetParam().pictureName, "1G"}, scratch.path());
  EXPECT_EQ(run.status, 1);
  // The report, then one line that says what failed.
  EXPECT_TRUE(run.errors.starts_with("Bad file name\ntesselor: ")) << run.errors;
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2);
  EXPECT_EQ(run.output.find("File not found"), std::string::npos);
  EXPECT_TRUE(scratch.list().empty());
}

std::string deepPath() {
  std::string path;
  while (path.size() < 5000) path += "SUB\\";
  return path + "PIC";
}

INSTANTIATE_TEST_SUITE_P(Names, LongName,
                         ::testing::Values(LongNameCase{"OnePartOf300Characters", std::string(300, 'P')},
                                           LongNameCase{"APathOf5000Characters", deepPath()}),
                         [](const ::testing::TestParamInfo<LongNameCase>& caseInfo) { return caseInfo.param.name; });

// With both cordinat.tsf and CORDINAT.TSF on the disk, the utility writes
// the file the converter then reads, and leaves the other alone.
TEST(CoordinateFileCase, BothProgramsTakeTheSameOfTwoSpellings) {
  for (const bool capitalsFirst : {true, false}) {
    ScratchDirectory scratch;
    const std::string old = "0\r\n0\r\n60\r\n60\r\n";
    // Made in both orders: the directory's listing order must not matter.
    for (const char* name :
         capitalsFirst ? std::vector{"CORDINAT.TSF", "cordinat.tsf"} : std::vector{"cordinat.tsf", "CORDINAT.TSF"})
      scratch.write(name, old);
    const Bytes gif = encodeWithGiflib(flatPicture(320, 200, 4, 3));
    scratch.write("PIC.GIF", std::vector<unsigned char>(gif.begin(), gif.end()));
    ASSERT_EQ(runProgram(TSCOR_BINARY, {}, scratch.path(), "0\n0\n90\n90\n").status, 0);
    const ProcessResult run = runProgram(TESSELOR_BINARY, {"PIC", "1N-"}, scratch.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    // A 90 x 90 area holds 9 icons; the old 60 x 60 one 4.
    EXPECT_EQ(scratch.read("PIC.TIX").size(), 9u * 36u) << "capitals made first: " << capitalsFirst;
    const std::vector<unsigned char> small = scratch.read("cordinat.tsf");
    EXPECT_EQ(std::string(small.begin(), small.end()), old) << "the other spelling stays as it was";
  }
}

}  // namespace
}  // namespace tesselor
