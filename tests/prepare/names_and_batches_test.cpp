// Names and batches: control bytes never reach the terminal, a picture
// declaring too many pixels is refused from its header, names whose icon
// files would collide are replaced (and said), several inputs make one GIF
// each with the failures listed at the end, and the command printed next
// scans as much of the picture as whole icons allow.

#include <gtest/gtest.h>

#include <functional>

#include "picture_files.h"
#include "prepare/output_name.h"
#include "screen/code_page_437.h"
#include "support/gif_fixtures.h"
#include "support/process_runner.h"

namespace tesselor::testing {
namespace {

namespace fs = std::filesystem;

// The bands run diagonally through all 16 values. At the default 64 x 48 two whole icons of 30
// pixels fit across and one down (64 / 30 = 2, 48 / 30 = 1), which is where the 60 and 30 in the
// printed commands expected below come from; a change of the default size changes those strings
// too.
void writeGoodPng(const ScratchDirectory& directory, const std::string& name, int width = 64, int height = 48) {
  writePng(directory.path() / name, makeGrid(width, height, [](int x, int y) { return (x + y) % 16; }), PngKind::Rgb8);
}

// --- Control bytes ---------------------------------------------------------

struct GlyphCase {
  // Raw bytes as a file name or an option could hold them.
  std::string text;
  // The same text in UTF-8, with a three-byte glyph for each control byte.
  std::string shown;
};

// Calls withControlGlyphs directly, without running tessprep; the ControlBytes cases below check
// that the program's own messages go through the same replacement.
TEST(ShownText, ControlBytesBecomeTheirPcGlyphs) {
  // A hex escape in a C++ literal takes in as many hex digits as follow it. So the line feed case
  // is split before its "b", which would otherwise become part of \x99; "[" and "2" after a
  // bracket need no split.
  const GlyphCase cases[] = {
      {"\x1b[2J", "\xE2\x86\x90[2J"},    // ESC: "←"
      {"bell\x07", "bell\xE2\x80\xA2"},  // BEL: "•"
      {"a\nb",
       "a\xE2\x97\x99"
       "b"},                                       // line feed: "◙"
      {"\r", "\xE2\x99\xAA"},                      // carriage return: "♪"
      {"\t", "\xE2\x97\x8B"},                      // tab: "○"
      {"\x01", "\xE2\x98\xBA"},                    // "☺"
      {"\x1f", "\xE2\x96\xBC"},                    // "▼"
      {"x\x7f", "x\xE2\x8C\x82"},                  // DEL: "⌂"
      {"caf\xC3\xA9 1.png", "caf\xC3\xA9 1.png"},  // UTF-8 and blanks stay
  };
  for (const GlyphCase& c : cases) EXPECT_EQ(withControlGlyphs(c.text), c.shown) << c.text;
}

struct EscapeCase {
  // Becomes part of the test's name, so it must be unique in its table and made of letters and
  // digits only, as GoogleTest demands.
  std::string name;
  std::vector<std::string> arguments;  // photo.png is there
  std::string errors;                  // standard error as a whole
  // Empty where nothing is asked of standard output: the test compares only as many bytes as this
  // holds, and none always match.
  std::string outputStart;             // what standard output starts with
};

// GoogleTest finds this through the argument's namespace and shows the case by its name; without
// it a failure would dump the struct's bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class ControlBytes : public ::testing::TestWithParam<EscapeCase> {};

// Checks twice: the exact wording against the table, then every byte of both streams, so that a
// control byte in the part of the output the table does not spell out is caught as well.
TEST_P(ControlBytes, ReachTheTerminalAsGlyphs) {
  const EscapeCase& c = GetParam();
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  const ProcessResult result = runProgram(TESSPREP_BINARY, c.arguments, directory.path());
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.output.substr(0, c.outputStart.size()), c.outputStart);
  for (const std::string& text : {result.output, result.errors}) {
    for (const char byte : text) {
      // The cast matters where char is signed: the glyphs' UTF-8 bytes are negative there, and
      // 0xE2 would fail the test against 32 instead of counting as 226. Line feed is the one
      // control byte let through, as it ends the program's own lines.
      EXPECT_TRUE(byte == '\n' || (static_cast<unsigned char>(byte) >= 32 && byte != 127)) << int(byte);
    }
  }
}

// The bytes are sequences a terminal would obey: ESC ] 0 ; text BEL sets the window title and ESC
// [2J clears the screen. The first case names a file that is not there, so that the name comes
// back in an error; the second puts a line feed into a name that is written, so that it comes back
// on standard output.
const EscapeCase kEscapes[] = {
    {"InTheInputName",
     {"a\x1b]0;owned\x07.png", "PIC.GIF"},
     "tessprep: a\xE2\x86\x90]0;owned\xE2\x80\xA2.png: cannot read: No such file or directory\n",
     ""},
    {"InTheOutputName",
     {"photo.png", "A\nB.GIF"},
     "",
     "A\xE2\x97\x99"
     "B.GIF: 64 x 48, reference colours"},
    {"InAnOptionValue",
     {"photo.png", "--palette", "\x1b[2J"},
     "tessprep: --palette is reference or picture, not '\xE2\x86\x90[2J'\nTry 'tessprep --help' for more "
     "information.\n",
     ""},
    {"InAnUnknownOption",
     {"photo.png", "--\x7f"},
     "tessprep: unknown option '--\xE2\x8C\x82'\nTry 'tessprep --help' for more information.\n",
     ""},
};

// The lambda names each test after its case, giving
// Names/ControlBytes.ReachTheTerminalAsGlyphs/InTheInputName in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Names, ControlBytes, ::testing::ValuesIn(kEscapes),
                         [](const auto& testCase) { return testCase.param.name; });

// --- The pixel limit ---------------------------------------------------------

// A GIF89a of 35 bytes declaring a screen and an image of `width` x
// `height` (a decompression bomb at the largest size).
void writeDeclaredHugeGif(const ScratchDirectory& directory, const std::string& name, int width = 65535,
                          int height = 65535) {
  // GIF stores sizes as 16 bits, low byte first: 4001 is 0x0FA1, written as 0xA1 and then 0x0F. A
  // size above 65535 would lose its upper bits here.
  const auto low = [](int value) { return static_cast<unsigned char>(value & 0xFF); };
  const auto high = [](int value) { return static_cast<unsigned char>(value >> 8); };
  // clang-format off
  directory.write(name, std::vector<unsigned char>{
      'G', 'I', 'F', '8', '9', 'a',                         // signature and version
      low(width), high(width), low(height), high(height),  // screen width and height
      0x80, 0, 0,                                          // global table of 2 colours, background 0, aspect 0
      0, 0, 0, 255, 255, 255,                              // the table: black, white
      ',', 0, 0, 0, 0,                                     // image at 0, 0
      low(width), high(width), low(height), high(height),  // of the screen's size
      0,                                                   // no local table, not interlaced
      2, 2, 0x44, 0x01, 0,                                 // minimum code size 2, one sub-block, end
      ';'});                                               // trailer
  // clang-format on
}

// A little-endian TIFF declaring `width` x `height` 1-bit pixels in one
// strip of which there is nothing.
void writeDeclaredHugeTiff(const ScratchDirectory& directory, const std::string& name, std::uint32_t width = 65535,
                           std::uint32_t height = 65535) {
  // The whole file comes to 110 bytes: this header of 8, the entry count of 2, eight entries of 12
  // and the closing offset of 4.
  std::vector<unsigned char> file{'I', 'I', 42, 0, 8, 0, 0, 0};  // byte order, magic, first IFD at 8
  // Appends one 12-byte directory entry. The value is written as 32 bits low byte first also for a
  // SHORT, which TIFF keeps in the first two bytes of the field: 1 becomes 01 00 00 00 and reads
  // the same either way.
  const auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
    file.insert(file.end(), {static_cast<unsigned char>(tag), static_cast<unsigned char>(tag >> 8),
                             static_cast<unsigned char>(type), 0, 1, 0, 0, 0});  // tag, type, count 1
    for (int shift = 0; shift < 32; shift += 8) file.push_back(static_cast<unsigned char>(value >> shift));
  };
  // Must equal the number of entry calls below, or a reader would take the wrong bytes for the
  // next directory's offset. TIFF also wants the entries in rising order of their tags, so a new
  // one goes in its place by number.
  file.insert(file.end(), {8, 0});            // eight entries
  entry(256, 4, width);                       // ImageWidth (LONG)
  entry(257, 4, height);                      // ImageLength
  entry(258, 3, 1);                           // BitsPerSample (SHORT): 1
  entry(259, 3, 1);                           // Compression: none
  entry(262, 3, 1);                           // PhotometricInterpretation: black is zero
  entry(273, 4, 200);                         // StripOffsets: past the end
  entry(278, 4, height);                      // RowsPerStrip
  // Rows are padded to whole bytes, hence the rounding up. For the largest size that is 65535 x
  // 8192 = 536862720, which still fits the 32-bit field.
  entry(279, 4, height * ((width + 7) / 8));  // StripByteCounts
  file.insert(file.end(), {0, 0, 0, 0});      // no next IFD
  directory.write(name, file);
}

struct LimitCase {
  std::string name;
  // Makes the input picture in the fresh directory. Each case brings its own writer, since the
  // limit has to be read from several formats' headers.
  std::function<void(const ScratchDirectory&)> setUp;
  std::vector<std::string> arguments;
  std::string errors;  // empty: the picture is written
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class PixelLimit : public ::testing::TestWithParam<LimitCase> {};

// A refusal is told by status 1, the exact message and an unchanged directory; the success branch
// returns before those checks, as there the listing has gained PIC.GIF.
TEST_P(PixelLimit, IsCheckedFromTheHeaderBeforeDecoding) {
  const LimitCase& c = GetParam();
  ScratchDirectory directory;
  c.setUp(directory);
  // Taken after setUp, so that it holds the input picture and the comparison at the end finds only
  // what tessprep itself left behind, such as a partly written GIF.
  const std::vector<std::string> before = directory.list();
  const ProcessResult result = runProgram(TESSPREP_BINARY, c.arguments, directory.path());
  if (c.errors.empty()) {
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(fs::exists(directory.path() / "PIC.GIF"));
    return;
  }
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(directory.list(), before);
}

// Three default limits show in the messages: 16000000 for GIF, 100000000 for the one-bit PNG and
// TIFF, 66666666 for PNG of three bytes a pixel. The sizes sit just past them: 4001 x 4000 =
// 16004000, 10001 x 10000 = 100010000, and 8165 x 8165 = 66667225, where 8164 x 8164 = 66650896
// would still pass. The bombs declare 4294836225 pixels, a product that does not fit a signed
// 32-bit number. The last two 100 x 100 cases pin the edge: 9999 refuses 10000 pixels, 10000 takes
// them. Both spellings of --max-pixels occur.
const LimitCase kLimits[] = {
    {"GifBomb",
     [](const auto& d) { writeDeclaredHugeGif(d, "bomb.gif"); },
     {"bomb.gif", "PIC.GIF"},
     "tessprep: bomb.gif: declares 65535 x 65535 pixels, more than the limit of 16000000 (--max-pixels raises "
     "it)\n"},
    {"GifOnePixelOverItsDefault",
     [](const auto& d) { writeDeclaredHugeGif(d, "wide.gif", 4001, 4000); },
     {"wide.gif", "PIC.GIF"},
     "tessprep: wide.gif: declares 4001 x 4000 pixels, more than the limit of 16000000 (--max-pixels raises it)\n"},
    {"GifOverALimitGiven",
     [](const auto& d) { writeDeclaredHugeGif(d, "wide.gif", 200, 100); },
     {"wide.gif", "PIC.GIF", "--max-pixels", "19999"},
     "tessprep: wide.gif: declares 200 x 100 pixels, more than the limit of 19999 (--max-pixels raises it)\n"},
    {"WholeOneBitPng",
     [](const auto& d) { writeBlankOneBitPng(d.path() / "blank.png", 65535, 65535); },
     {"blank.png", "PIC.GIF"},
     "tessprep: blank.png: declares 65535 x 65535 pixels, more than the limit of 100000000 (--max-pixels raises "
     "it)\n"},
    {"OneBitTiff",
     [](const auto& d) { writeDeclaredHugeTiff(d, "blank.tif"); },
     {"blank.tif", "PIC.GIF"},
     "tessprep: blank.tif: declares 65535 x 65535 pixels, more than the limit of 100000000 (--max-pixels raises "
     "it)\n"},
    {"OnePixelOverTheDefault",
     [](const auto& d) { writeDeclaredHugeTiff(d, "wide.tif", 10001, 10000); },
     {"wide.tif", "PIC.GIF"},
     "tessprep: wide.tif: declares 10001 x 10000 pixels, more than the limit of 100000000 (--max-pixels raises "
     "it)\n"},
    // 200 M bytes of samples: 66666666 pixels of three bytes.
    {"PngOfThreeBytesAPixelOverItsDefault",
     [](const auto& d) { writeDeclaredHugePng(d.path() / "wide.png", 8165, 8165); },
     {"wide.png", "PIC.GIF"},
     "tessprep: wide.png: declares 8165 x 8165 pixels, more than the limit of 66666666 (--max-pixels raises it)\n"},
    {"OnePixelOverALimitGiven",
     [](const auto& d) { writeGoodPng(d, "photo.png", 100, 100); },
     {"photo.png", "PIC.GIF", "--max-pixels", "9999"},
     "tessprep: photo.png: declares 100 x 100 pixels, more than the limit of 9999 (--max-pixels raises it)\n"},
    {"JpegOverALimitGiven",
     [](const auto& d) { writeJpeg(d.path() / "photo.jpg", makeGrid(200, 100, [](int x, int) { return x % 16; }), 1); },
     {"photo.jpg", "PIC.GIF", "--max-pixels=19999"},
     "tessprep: photo.jpg: declares 200 x 100 pixels, more than the limit of 19999 (--max-pixels raises it)\n"},
    {"AtTheLimitGiven",
     [](const auto& d) { writeGoodPng(d, "photo.png", 100, 100); },
     {"photo.png", "PIC.GIF", "--max-pixels", "10000"},
     ""},
};

INSTANTIATE_TEST_SUITE_P(Pictures, PixelLimit, ::testing::ValuesIn(kLimits),
                         [](const auto& testCase) { return testCase.param.name; });

// --- Damaged and unwanted files ------------------------------------------------

TEST(DamagedPicture, JpegDamagedInTheMiddleGetsAWarningLine) {
  ScratchDirectory directory;
  // Large enough that the middle of the file lies in the compressed picture data and that 64 bytes
  // can be overwritten from there without running past the end.
  writeJpeg(directory.path() / "photo.jpg", makeGrid(800, 600, [](int x, int y) { return (x / 8 + y / 8) % 16; }), 1);
  std::vector<unsigned char> bytes = directory.read("photo.jpg");
  // 0xFF introduces a marker in JPEG data, so a run of them breaks the decoding there while the
  // header, at the start, stays readable.
  for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = 0xFF;
  directory.write("photo.jpg", bytes);
  const ProcessResult result = runProgram(TESSPREP_BINARY, {"photo.jpg", "PIC.GIF"}, directory.path());
  // Only the start of the line and libjpeg's own phrase are matched; the detail between and after
  // them belongs to the library.
  EXPECT_EQ(result.errors.find("tessprep: warning: photo.jpg: "), 0u) << result.errors;
  EXPECT_NE(result.errors.find("Corrupt JPEG data"), std::string::npos) << result.errors;
}

TEST(DamagedPicture, TextMatrixIsNoPicture) {
  ScratchDirectory directory;
  // libvips has a loader for matrices kept as text and would take this for an image 2 wide and 2
  // high, its size on the first line. tessprep has to refuse it although the library could open
  // it.
  directory.write("numbers.mat", std::string("2 2\n1 2\n3 4\n"));
  const ProcessResult result = runProgram(TESSPREP_BINARY, {"numbers.mat", "PIC.GIF"}, directory.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors.find("tessprep: numbers.mat: cannot read the picture: "), 0u) << result.errors;
  EXPECT_EQ(directory.list(), std::vector<std::string>{"numbers.mat"});
}

// --- Names whose icon files would collide ---------------------------------------

struct FamilyCase {
  // Bases are GIF names without their extension. The order of the two carries no meaning, as the
  // test asks both ways round.
  std::string base;
  std::string otherBase;
  bool overlap;
  std::string why;  // a name both would write, or none
};

// The cases follow from how the converter numbers its files: the first is the base itself, and for
// later ones a counter from 1 takes the place of the base's last character. PIC gives PIC.ico,
// PI1.ico, PI2.ico; F gives F.ico, 1.ico, 2.ico. Two bases overlap when any name of one is a name
// of the other: AB reaches A12.ico as its twelfth numbered file, which is the first file of A12.
TEST(IconFamilies, OverlapWhereTheConverterWouldWriteOneNameForBoth) {
  const FamilyCase cases[] = {
      {"IMAGE", "IMAGE", true, "IMAGE.ico"},
      {"image", "IMAGE", true, "IMAGE.ico, whatever the case"},
      {"F", "V", true, "1.ico"},
      {"PICA", "PICB", true, "PIC1.ico"},
      {"F", "1X", true, "11.ico: F's eleventh, 1X's first numbered"},
      {"AB", "A12", true, "A12.ico: AB's twelfth, A12's first"},
      {"PIC", "PI1", true, "PI1.ico: PIC's first numbered, PI1's first"},
      {"PI", "P12", true, "P12.ico: PI's twelfth, P12's first"},
      {"AB", "A0C", false, "A0 and A are followed by counters, which never start with 0"},
      {"PHOTO", "PHOTOA", false, "PHOT1.ico against PHOTO1.ico"},
      {"PIC", "PIC2", false, "PI1.ico against PIC1.ico"},
      {"IMAGE", "IMAGEA", false, "IMAG1.ico against IMAGE1.ico"},
      {"F", "VA", false, "1.ico against V1.ico"},
      {"HOLIDAY", "BEACH", false, "nothing alike"},
  };
  for (const FamilyCase& c : cases) {
    EXPECT_EQ(prepare::iconFamiliesOverlap(c.base, c.otherBase), c.overlap)
        << c.base << " " << c.otherBase << ": " << c.why;
    // The answer must not depend on which name came first, since a new name may be set against an
    // older one from either side.
    EXPECT_EQ(prepare::iconFamiliesOverlap(c.otherBase, c.base), c.overlap) << c.otherBase << " " << c.base;
  }
}

struct BatchCase {
  std::string name;
  // Only the names count, which is why the test fills them with plain text.
  std::vector<std::string> existing;   // files there before (any bytes)
  std::vector<std::string> arguments;  // the pictures are made as PNG files
  // Must match the .png arguments one for one and in their order: the test pairs written[i] with
  // the i-th input when it builds the expected lines.
  std::vector<std::string> written;    // the GIFs made, in the order of the pictures
  std::string errors;
};

void PrintTo(const BatchCase& c, std::ostream* out) { *out << c.name; }

class NamesInABatch : public ::testing::TestWithParam<BatchCase> {};

// Beyond comparing names and messages with the table, it puts every pair of GIFs written through
// iconFamiliesOverlap, so a wrong entry in the table cannot hide a collision inside the batch.
TEST_P(NamesInABatch, NeverShareAnIconFileName) {
  const BatchCase& c = GetParam();
  ScratchDirectory directory;
  for (const std::string& name : c.existing) directory.write(name, std::string("there before"));
  std::vector<std::string> inputs;
  for (const std::string& argument : c.arguments) {
    // The length is tested first because size() - 4 would wrap round for a shorter argument, such
    // as the "." given to --output-dir, and substr would throw.
    if (argument.size() > 4 && argument.substr(argument.size() - 4) == ".png") {
      writeGoodPng(directory, argument);
      inputs.push_back(argument);
    }
  }
  const ProcessResult result = runProgram(TESSPREP_BINARY, c.arguments, directory.path());
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, c.errors);
  std::string lines;
  for (std::size_t i = 0; i < c.written.size(); ++i) {
    // One value a pixel: 3072 of them show that the GIF decodes whole and at the picture's own
    // size.
    EXPECT_EQ(decodeWithGiflib(directory.read(c.written[i])).size(), 64u * 48u) << c.written[i];
    const std::string base = c.written[i].substr(0, c.written[i].size() - 4);
    // A single picture gets a longer report in another form, so only batches have their output
    // compared as a whole.
    if (c.written.size() > 1) {
      // The doubled backslashes leave \n as two characters in the output, for the shell's printf
      // to turn into line ends.
      lines += c.written[i] + ": 64 x 48 (" + inputs[i] + "); next: printf '0\\n0\\n60\\n30\\n' | tscor && tesselor " +
               base + " 1N-\n";
    }
  }
  if (c.written.size() > 1) {
    EXPECT_EQ(result.output, lines);
  }
  for (std::size_t i = 0; i < c.written.size(); ++i) {
    // Files that were there before are left out on purpose: a name the user gives is kept even if
    // it overlaps one of them, as the last case of the table shows.
    for (std::size_t j = i + 1; j < c.written.size(); ++j) {
      EXPECT_FALSE(prepare::iconFamiliesOverlap(c.written[i].substr(0, c.written[i].size() - 4),
                                                c.written[j].substr(0, c.written[j].size() - 4)));
    }
  }
}

// The names here stay within eight characters. The underscore in IMAGE1_ gives the counter a
// character to replace: its files are IMAGE11.ico, IMAGE12.ico, while those of IMAGE2_ start at
// IMAGE21.ico; plain IMAGE1 and IMAGE2 would both lead to IMAGE1.ico. To make room, DSC01234 loses
// a letter (DS01234_) and a long number keeps its last seven digits (1123456_). A replacement
// works by adding a letter: V numbers from 1.ico as F does, VA from V1.ico.
const BatchCase kBatches[] = {
    {"EachItsDefaultName", {}, {"photo.png", "beach.png", "garden.png"}, {"PHOTO.GIF", "BEACH.GIF", "GARDEN.GIF"}, ""},
    {"NamesDifferingInTheirDigitsKeepThem",
     {},
     {"image1.png", "image2.png", "IMG_0001.png", "IMG_0010.png", "IMG_0100.png"},
     {"IMAGE1_.GIF", "IMAGE2_.GIF", "IMG0001_.GIF", "IMG0010_.GIF", "IMG0100_.GIF"},
     ""},
    {"LongDigitRunsKeepTheirEnd",
     {},
     {"DSC01234.png", "DSC01235.png", "20240101123456.png"},
     {"DS01234_.GIF", "DS01235_.GIF", "1123456_.GIF"},
     ""},
    {"OneBaseInTwoFormats", {}, {"image.png", "image.gif.png"}, {"IMAGE.GIF", "IMAGEGIF.GIF"}, ""},
    {"OneLetterBasesNumberAlike",
     {},
     {"f.png", "v.png"},
     {"F.GIF", "VA.GIF"},
     "tessprep: warning: v.png: V.GIF would share icon file names with F.GIF (for f.png); writing VA.GIF "
     "instead\n"},
    {"ABaseAlreadyInTheDirectory",
     {"F.GIF"},
     {"v.png"},
     {"VA.GIF"},
     "tessprep: warning: v.png: V.GIF would share icon file names with F.GIF; writing VA.GIF instead\n"},
    {"AnIndexAlreadyInTheDirectory",
     {"PICA.TIX"},
     {"picb.png"},
     {"PICBA.GIF"},
     "tessprep: warning: picb.png: PICB.GIF would share icon file names with PICA.TIX; writing PICBA.GIF "
     "instead\n"},
    {"OneInputWithAnOutputDirectory",
     {"PHOTO.TXT", "OTHER.TIX"},
     {"photo.png", "--output-dir", "."},
     {"PHOTO.GIF"},
     ""},
    {"AGivenNameThatOverlapsIsWarnedOf",
     {"PICA.GIF"},
     {"photo.png", "PICB.GIF"},
     {"PICB.GIF"},
     "tessprep: warning: PICB.GIF shares icon file names with PICA.GIF: converted in one directory, one picture's "
     "icons would replace the other's\n"},
};

INSTANTIATE_TEST_SUITE_P(Batches, NamesInABatch, ::testing::ValuesIn(kBatches),
                         [](const auto& testCase) { return testCase.param.name; });

// --- Batches -----------------------------------------------------------------

TEST(Batch, FailuresAreListedAtTheEndAndTheRunEndsWithStatusOne) {
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  // Text under a picture's name, placed between two good pictures to show that the batch goes on
  // after it.
  directory.write("notes.png", std::string("These are not pixels.\n"));
  writeGoodPng(directory, "garden.png");
  const ProcessResult result = runProgram(TESSPREP_BINARY, {"photo.png", "notes.png", "garden.png"}, directory.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors.find("tessprep: notes.png: cannot read the picture: "), 0u) << result.errors;
  // The first line ends in the library's own words, so the comparison starts after its line feed.
  EXPECT_EQ(result.errors.substr(result.errors.find('\n') + 1), "tessprep: 1 of 3 pictures not prepared: notes.png\n");
  EXPECT_EQ(result.output,
            "PHOTO.GIF: 64 x 48 (photo.png); next: printf '0\\n0\\n60\\n30\\n' | tscor && tesselor PHOTO 1N-\n"
            "GARDEN.GIF: 64 x 48 (garden.png); next: printf '0\\n0\\n60\\n30\\n' | tscor && tesselor GARDEN 1N-\n");
  // The expected list is in byte order, with capitals before small letters.
  EXPECT_EQ(directory.list(),
            (std::vector<std::string>{"GARDEN.GIF", "PHOTO.GIF", "garden.png", "notes.png", "photo.png"}));
}

// On one core one worker prepares picture after picture: one prepared
// after a failure (by a fresh worker), or after a picture that needs
// libvips started with its modules (an AVIF), comes out byte for byte as
// when it is prepared alone, in a run of its own, and the lines keep the
// order of the pictures.
TEST(Batch, OnOneCoreEachPictureComesOutAsWhenPreparedAlone) {
  ScratchDirectory directory;
  const std::vector<std::string> pngs{"photo", "garden", "beach", "river"};
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    // Widths of 112, 128, 144 and 160 and a different slope for each pattern, so that pixels or a
    // size carried over from another picture would change the GIF.
    const int step = static_cast<int>(i) + 1;
    writePng(directory.path() / (pngs[i] + ".png"),
             makeGrid(96 + 16 * step, 72, [&](int x, int y) { return (x * step + y) % 16; }), PngKind::Rgb8);
  }
  directory.write("notes.png", std::string("These are not pixels.\n"));
  writeAvif(directory.path() / "tulip.avif", makeGrid(80, 60, [](int x, int y) { return (x / 8 + y / 6) % 16; }));
  // A directory of their own keeps the reference GIFs out of the batch's output directory, where
  // names already present would sway the names chosen.
  fs::create_directory(directory.path() / "alone");
  for (const std::string& png : pngs) {
    const ProcessResult alone =
        runProgram(TESSPREP_BINARY, {"--quiet", png + ".png", "alone/" + png + ".GIF"}, directory.path());
    ASSERT_EQ(alone.status, 0) << alone.errors;
  }
  // taskset holds tessprep to core 0, which must be among those the test may use. The order of the
  // inputs carries the test: garden.png comes right after the failure and beach.png right after
  // the AVIF. The program's path travels in the variable T, so no character in it needs quoting
  // for the shell.
  const ProcessResult batch = runProgram("/bin/sh",
                                         {"-c",
                                          "mkdir out && taskset -c 0 \"$T\" photo.png notes.png garden.png tulip.avif "
                                          "beach.png river.png --output-dir out"},
                                         directory.path(), "", {std::string("T=") + TESSPREP_BINARY});
  // The unreadable notes.png alone makes this 1.
  EXPECT_EQ(batch.status, 1) << batch.errors;
  EXPECT_NE(batch.errors.find("tessprep: 1 of 6 pictures not prepared: notes.png\n"), std::string::npos)
      << batch.errors;
  // Each search starts where the last one hit, so an input printed too early is not found again
  // and at becomes npos.
  std::size_t at = 0;
  for (const char* input : {"(photo.png)", "(garden.png)", "(tulip.avif)", "(beach.png)", "(river.png)"}) {
    at = batch.output.find(input, at);
    EXPECT_NE(at, std::string::npos) << input << " out of order:\n" << batch.output;
  }
  for (const std::string& png : pngs) {
    std::string name = png;
    // Enough for these names, which are all small letters from a to z; a digit or a dot would come
    // out as another character.
    for (char& c : name) c = static_cast<char>(c - 'a' + 'A');
    EXPECT_EQ(directory.read("out/" + name + ".GIF"), directory.read("alone/" + png + ".GIF")) << png;
  }
  // The AVIF has no GIF made alone to compare with, so only its number of pixels is checked.
  EXPECT_EQ(decodeWithGiflib(directory.read("out/TULIP.GIF")).size(), 80u * 60u);
}

TEST(Batch, OutputDirectoryTakesTheDefaultNames) {
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  writeGoodPng(directory, "beach.png");
  fs::create_directory(directory.path() / "out");
  const ProcessResult result =
      runProgram(TESSPREP_BINARY, {"--output-dir", "out", "photo.png", "beach.png", "--quiet"}, directory.path());
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(decodeWithGiflib(directory.read("out/PHOTO.GIF")).size(), 64u * 48u);
  EXPECT_EQ(decodeWithGiflib(directory.read("out/BEACH.GIF")).size(), 64u * 48u);
  // Nothing has been written beside the inputs.
  EXPECT_EQ(directory.list(), (std::vector<std::string>{"beach.png", "out", "photo.png"}));
}

TEST(Batch, SecondRunIsRefusedUntilForce) {
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  writeGoodPng(directory, "beach.png");
  ASSERT_EQ(runProgram(TESSPREP_BINARY, {"photo.png", "beach.png"}, directory.path()).status, 0);
  const ProcessResult again = runProgram(TESSPREP_BINARY, {"photo.png", "beach.png"}, directory.path());
  EXPECT_EQ(again.status, 1);
  // Every picture is tried and refused in its own line; the first refusal does not end the batch.
  EXPECT_EQ(again.errors,
            "tessprep: PHOTO.GIF: exists; give --force to replace it\n"
            "tessprep: BEACH.GIF: exists; give --force to replace it\n"
            "tessprep: 2 of 2 pictures not prepared: photo.png, beach.png\n");
  EXPECT_EQ(runProgram(TESSPREP_BINARY, {"photo.png", "beach.png", "--force"}, directory.path()).status, 0);
}

// A missing --output-dir is made with its parents, and the command printed
// for each GIF changes into it first: run as printed, it makes the icons
// there.
TEST(Batch, AMissingOutputDirectoryIsMadeAndTheNextStepGoesThere) {
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png");
  writeGoodPng(directory, "beach.png");
  const ProcessResult result =
      runProgram(TESSPREP_BINARY, {"--output-dir", "out/gifs", "photo.png", "beach.png"}, directory.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  // Kept apart because it is used twice: as part of the expected output and as the command that
  // the shell then runs.
  const std::string photo = "cd out/gifs && printf '0\\n0\\n60\\n30\\n' | tscor && tesselor PHOTO 1N-";
  EXPECT_EQ(result.output, "out/gifs/PHOTO.GIF: 64 x 48 (photo.png); next: " + photo +
                               "\nout/gifs/BEACH.GIF: 64 x 48 (beach.png); next: cd out/gifs && printf "
                               "'0\\n0\\n60\\n30\\n' | tscor && tesselor BEACH 1N-\n");
  // The command calls tscor and tesselor by bare name, so the folder holding tesselor goes first
  // in PATH; tscor has to be there or in one of the system folders.
  const std::string binaries = fs::path(TESSELOR_BINARY).parent_path().string();
  // Started where tessprep was, not in out/gifs: the cd in the command is relative and has to find
  // its own way.
  const ProcessResult converted =
      runProgram("/bin/sh", {"-c", photo}, directory.path(), "", {"PATH=" + binaries + ":/usr/bin:/bin"});
  ASSERT_EQ(converted.status, 0) << converted.errors;
  // The area of 60 x 30 gives two icons. The icon file is 900 leading bytes and 900 for each icon,
  // 2700 in all; the index takes 36 bytes an icon, 72 here.
  EXPECT_EQ(directory.read("out/gifs/PHOTO.ico").size(), 900u + 2u * 900u);
  EXPECT_EQ(directory.read("out/gifs/PHOTO.TIX").size(), 2u * 36u);
  // A file in the way is said once, and nothing is written.
  directory.write("file", std::string("a file"));
  // The obstacle is a parent of the directory asked for, and the message has to name that parent,
  // not file/gifs. It is the whole of standard error: no line for each picture and no closing
  // list.
  const ProcessResult blocked =
      runProgram(TESSPREP_BINARY, {"--output-dir", "file/gifs", "photo.png", "beach.png"}, directory.path());
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.errors, "tessprep: file: exists and is not a directory\n");
}

// Two names of which the second ends in .GIF, in any case, are a picture
// and its output.
TEST(Batch, SecondNameEndingInGifIsTheOutput) {
  for (const std::string output : {"out.gif", "Out.GiF", "OUT.GIF"}) {
    SCOPED_TRACE(output);
    // A fresh directory for each spelling, so that the listing below shows this round's file
    // alone.
    ScratchDirectory directory;
    writeGoodPng(directory, "photo.png");
    const ProcessResult result = runProgram(TESSPREP_BINARY, {"photo.png", output}, directory.path());
    EXPECT_EQ(result.status, 0) << result.errors;
    // The name is kept as typed, unlike a default name, which is put in capitals.
    EXPECT_EQ(directory.list(), (std::vector<std::string>{output, "photo.png"}));
  }
}

// --- The command printed next ---------------------------------------------------

struct NextCase {
  std::string name;
  int mode;
  int width, height;  // of the picture, within the screen
  // The whole second line of the output, without its line feed.
  std::string command;
};

void PrintTo(const NextCase& c, std::ostream* out) { *out << c.name; }

class NextCommand : public ::testing::TestWithParam<NextCase> {};

TEST_P(NextCommand, ScansAsMuchOfThePictureAsWholeIconsAllow) {
  const NextCase& c = GetParam();
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png", c.width, c.height);
  const ProcessResult result =
      runProgram(TESSPREP_BINARY, {"photo.png", "PIC.GIF", "--mode", std::to_string(c.mode)}, directory.path());
  ASSERT_EQ(result.status, 0) << result.errors;
  // The first line reports on the GIF; what follows it is compared to the very end, so an extra
  // line would fail too.
  EXPECT_EQ(result.output.substr(result.output.find('\n') + 1), c.command + "\n");
}

// Right and bottom are the picture's size rounded down to a multiple of 30: 640 gives 630, 400
// gives 390, 200 gives 180. Two cases print no co-ordinates and no "-" after the letters, leaving
// the converter to its default area: the full screen of mode 0, and a picture of 20 x 20, which
// holds no whole icon. Mode 2 gets the letter G where the others get N.
const NextCase kNextCommands[] = {
    {"FullScreenMode1", 1, 640, 480, "printf '0\\n0\\n630\\n480\\n' | tscor && tesselor PIC 1N-"},
    {"FullScreenMode2", 2, 640, 480, "printf '0\\n0\\n630\\n480\\n' | tscor && tesselor PIC 2G-"},
    {"LowerThanTheDefaultArea", 1, 640, 300, "printf '0\\n0\\n630\\n300\\n' | tscor && tesselor PIC 1N-"},
    {"BetweenTheDefaultAndTheScreen", 1, 600, 400, "printf '0\\n0\\n600\\n390\\n' | tscor && tesselor PIC 1N-"},
    {"SmallPicture", 1, 200, 150, "printf '0\\n0\\n180\\n150\\n' | tscor && tesselor PIC 1N-"},
    {"FullScreenMode0TakesTheDefault", 0, 320, 200, "tesselor PIC 0N"},
    {"LowerInMode0", 0, 320, 150, "printf '0\\n0\\n300\\n150\\n' | tscor && tesselor PIC 0N-"},
    {"SmallerThanAnIcon", 1, 20, 20, "tesselor PIC 1N"},
};

INSTANTIATE_TEST_SUITE_P(Pictures, NextCommand, ::testing::ValuesIn(kNextCommands),
                         [](const auto& testCase) { return testCase.param.name; });

// Run as printed, the command for a full-screen picture in mode 1 makes
// 21 x 16 icons: the whole screen but its last 10 columns.
TEST(NextCommand, RunAsPrintedCoversTheWholePicture) {
  ScratchDirectory directory;
  writeGoodPng(directory, "photo.png", 640, 480);
  const ProcessResult prepared = runProgram(TESSPREP_BINARY, {"photo.png", "PIC.GIF"}, directory.path());
  ASSERT_EQ(prepared.status, 0) << prepared.errors;
  // Taken from the real output, not from the table above, so that what the user would paste is
  // what runs.
  const std::string command = prepared.output.substr(prepared.output.find('\n') + 1);
  const std::string binaries = fs::path(TESSELOR_BINARY).parent_path().string();
  const ProcessResult converted =
      runProgram("/bin/sh", {"-c", command}, directory.path(), "", {"PATH=" + binaries + ":/usr/bin:/bin"});
  ASSERT_EQ(converted.status, 0) << converted.errors;
  // Summed over all icon files, as the 336 icons of a full screen do not go into one.
  std::size_t iconBytes = 0;
  std::size_t files = 0;
  for (const std::string& name : directory.list()) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".ico") {
      iconBytes += directory.read(name).size();
      ++files;
    }
  }
  // Taking 900 off for each file leaves the icons alone: 336 x 900 = 302400 bytes, however the
  // converter divides them among files.
  EXPECT_EQ(iconBytes - 900 * files, 21u * 16u * 900u) << "each file starts with 900 zero bytes";
}

}  // namespace
}  // namespace tesselor::testing
