/*
 * Checks the reading of a GIF from its name on the command line up to its first data byte, at two
 * levels. ReaderBench calls the reader's stages directly and looks at the fields and palette they
 * fill in; ConverterHarness makes whole runs and looks at the return value, the recorded events
 * and the files. Both start from one tiny accepted picture and change a few bytes of it, so that
 * each failure has a single cause. The reader moves forward through the file, so its stages must
 * be called in file order.
 */
#include "converter/gif_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "converter/converter_texts.h"
#include "converter/error_handlers.h"
#include "converter/options.h"
#include "converter/palette_converter.h"
#include "platform/memory_file_system.h"
#include "platform/numbered_error.h"
#include "platform/program_end.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"
#include "support/converter_harness.h"
#include "support/recording_presenter.h"

namespace tesselor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A whole accepted picture, 1 x 1, two colours, pixel 0.
const Bytes kSmallPicture = {
    'G',  'I',  'F',  '8', '7', 'a',  // 0: signature
    0x01, 0x00,                       // 6: logical width 1
    0x01, 0x00,                       // 8: logical height 1
    0x80,                             // 10: packed: global table, bitsPerPixel 1
    0x00,                             // 11: background index
    0x00,                             // 12: aspect byte
    0x00, 0x00, 0x00,                 // 13: entry 0, black
    0xFF, 0xFF, 0xFF,                 // 16: entry 1, white
    0x2C,                             // 19: image separator
    0x00, 0x00,                       // 20: image left
    0x00, 0x00,                       // 22: image top
    0x01, 0x00,                       // 24: image width
    0x01, 0x00,                       // 26: image height
    0x00,                             // 28: packed: no local table, not interlaced
    0x02,                             // 29: minimum code size
    0x02,                             // 30: first sub-block length
    0x44, 0x01,                       // 31: clear, 0, end code (3 bits each)
    0x00,                             // 33: block terminator
    0x3B,                             // 34: trailer
};
// These offsets point into kSmallPicture and hold only for its table of two entries: 13 header
// bytes + 2 * 3 table bytes put the separator at 19. A larger table moves everything from there
// on.
constexpr std::size_t kAspectOffset = 12;
constexpr std::size_t kSeparatorOffset = 19;
constexpr std::size_t kImageLeftOffset = 20;
constexpr std::size_t kImageWidthOffset = 24;
constexpr std::size_t kImagePackedOffset = 28;
constexpr std::size_t kMinCodeSizeOffset = 29;

// Works on its own copy, so the shared picture stays as it is. It overwrites and never inserts:
// offset plus the number of values must not exceed the size, because std::copy does not grow the
// vector.
Bytes patched(Bytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> values) {
  std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
  return bytes;
}

// The reader's stages on an in-memory file, without the rest of the run.
struct ReaderBench {
  explicit ReaderBench(const Bytes& file, std::string_view keys = "")
      : keySource(TypedAheadKeys::fromText(keys)), screen(presenter, keySource), handlers(screen) {
    files.addFile("PIC.GIF", file);
    options.greyScale = 1;
  }
  void openPic() {
    // Must come first: openPicture is given no name and relies on the one derived here.
    reader.deriveNames("PIC", 3);
    reader.openPicture();
  }
  // Each stage goes on where the one before stopped: in kSmallPicture at offsets 0, 6, 13 and 19,
  // with the reader left at 31, the first data byte.
  void readAll() {
    openPic();
    reader.readSignature();
    reader.readScreenDescriptor();
    reader.readColourTable(converter, options);
    reader.readImageStart();
  }

  MemoryFileSystem files;
  testing::RecordingPresenter presenter;
  TypedAheadKeys keySource;
  ScreenServices screen;
  ErrorHandlers handlers;
  Options options;
  PicturePalette palette{};
  ColourRemapTable remap{};
  GifInfo info;
  // The reader and the converter are built from members above them, so they must stay below those
  // in the declaration order.
  GifReader reader{files, screen, info};
  PaletteConverter converter{screen, handlers, options, palette, remap};
};

struct NameCase {
  const char* name;
  const char* commandLine;
  // How many characters at the start of commandLine belong to the name part. It counts the blank
  // before an option: "PICS\PIC 0" has 9, eight for the name and one for the blank.
  int nameLength;
  const char* fileName;
  const char* baseName;
};

class DeriveNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(DeriveNames, GivesFileNameWithPathAndBaseNameWithout) {
  const NameCase& c = GetParam();
  MemoryFileSystem files;
  testing::RecordingPresenter presenter;
  TypedAheadKeys keys = TypedAheadKeys::fromText("");
  ScreenServices screen(presenter, keys);
  GifInfo info;
  GifReader reader(files, screen, info);
  reader.deriveNames(c.commandLine, c.nameLength);
  EXPECT_EQ(info.fileName, c.fileName);
  EXPECT_EQ(info.baseName, c.baseName);
}

// A "." anywhere in the name part, even in a directory, keeps ".GIF" from being added. The base
// name starts after the last "\" or "/", but ":" does not separate. In "PIC 1 B" the six
// characters "PIC 1 " are passed, and the name still stops at the first blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeriveNames,
    ::testing::Values(
        NameCase{"PlainName", "PIC", 3, "PIC.GIF", "PIC"},                         //
        NameCase{"OptionsAfterABlank", "PICS\\PIC 0", 9, "PICS\\PIC.GIF", "PIC"},  // options after a blank
        NameCase{"ExtensionKeptInBoth", "PIC.GIF", 7, "PIC.GIF", "PIC.GIF"},       // extension kept in both
        NameCase{"DotInThePathAddsNothing", "..\\PIC", 6, "..\\PIC", "PIC"},       // a "." in the path: nothing added
        NameCase{"DrivePrefixStays", "C:PIC", 5, "C:PIC.GIF", "C:PIC"},            // drive prefix stays
        NameCase{"SlashSeparatesToo", "PICS/PIC 0", 9, "PICS/PIC.GIF", "PIC"},     // "/" separates too
        NameCase{"DotDotSlashPath", "../PIC", 6, "../PIC", "PIC"},                 //
        NameCase{"MixedSeparatorsLastCounts", "A\\B/C 1", 6, "A\\B/C.GIF",
                 "C"},  // mixed separators, the last one counts
        NameCase{"DotOnlyInTheDirectory", "DIR.X\\PIC 1", 10, "DIR.X\\PIC", "PIC"},  // "." only in the directory
        NameCase{"NamePartEndsAtTheLastBlank", "PIC 1 B", 6, "PIC.GIF", "PIC"},      // name part ends at the last blank
        NameCase{"ExtensionAndOption", "PIC.GIF 1", 8, "PIC.GIF", "PIC.GIF"}),
    [](const ::testing::TestParamInfo<NameCase>& param) { return std::string(param.param.name); });

// Seven bytes make three whole words and half of a fourth, so the end falls between the two bytes
// of a word. Reading past the end raises nothing; a file cut short is noticed only when a later
// check meets a zero.
TEST(GifReader, ReadByteAndReadWordGiveZeroPastTheEnd) {
  ReaderBench bench({0x34, 0x12, 0x00, 0x80, 0xFF, 0xFF, 0x7F});
  bench.openPic();
  EXPECT_EQ(bench.reader.readWord(), 0x1234);  // low byte first
  EXPECT_EQ(bench.reader.readWord(), -32768);  // signed
  EXPECT_EQ(bench.reader.readWord(), -1);
  EXPECT_EQ(bench.reader.readWord(), 0x007F);  // the missing high byte is 0
  EXPECT_EQ(bench.reader.readByte(), 0);
  EXPECT_EQ(bench.reader.readWord(), 0);
}

TEST(GifReader, ReadsTheFieldsOfAnAcceptedPicture) {
  const Bytes file = patched(patched(kSmallPicture, kImageLeftOffset, {0x05, 0x00, 0xFF, 0xFF}),  // left 5, top -1
                             kImageWidthOffset, {0x0A, 0x00, 0x03, 0x00});                        // width 10, height 3
  ReaderBench bench(file);
  bench.readAll();
  const GifInfo& info = bench.info;
  EXPECT_EQ(info.signature, "GIF87a");
  EXPECT_EQ(info.logicalWidth, 1);
  EXPECT_EQ(info.logicalHeight, 1);
  EXPECT_EQ(info.bitsPerPixel, 1);
  EXPECT_EQ(info.backgroundIndex, 0);
  EXPECT_EQ(info.imageLeft, 5);
  EXPECT_EQ(info.imageTop, -1);
  EXPECT_EQ(info.imageWidth, 10);
  EXPECT_EQ(info.imageHeight, 3);
  // left + width - 1 = 5 + 10 - 1.
  EXPECT_EQ(info.imageRight, 14);
  EXPECT_EQ(info.minCodeSize, 2);
  EXPECT_EQ(info.firstBlockLength, 2);
  // Positioned on the first data byte.
  EXPECT_EQ(bench.reader.readByte(), 0x44);
  // Each component is divided by 4, so white's 255 becomes 63; red has the lowest place, then
  // green times 256 and blue times 65536.
  EXPECT_EQ(bench.palette[1], 63 + 256 * 63 + 65536 * 63);
  EXPECT_EQ(bench.presenter.transcript, "Converting palette...\n..");
}

// The right edge is left + width - 1, worked out from left to right with each step held to 16
// bits. So 32767 + 1 fails although taking 1 off would bring it back into range, while 32767 + 0 -
// 1 gives 32766.
TEST(GifReader, ImageRightFollowsTheSixteenBitRules) {
  struct Case {
    std::uint8_t left[2], width[2];
    int right;  // -1000: error 6
  };
  const Case cases[] = {
      {{0xFF, 0xFF}, {0x02, 0x00}, 0},      // left -1
      {{0x00, 0x00}, {0x00, 0x00}, -1},     // width 0
      {{0xFF, 0x7F}, {0x00, 0x00}, 32766},  //
      {{0xFE, 0x7F}, {0x01, 0x00}, 32766},  //
      {{0xFF, 0x7F}, {0x01, 0x00}, -1000},  // 32767 + 1 overflows
      {{0x00, 0x80}, {0x00, 0x00}, -1000},  // -32768 - 1 overflows
  };
  for (const Case& c : cases) {
    Bytes file = patched(kSmallPicture, kImageLeftOffset, {c.left[0], c.left[1]});
    file = patched(file, kImageWidthOffset, {c.width[0], c.width[1]});
    ReaderBench bench(file);
    if (c.right == -1000) {
      try {
        bench.readAll();
        // Without this line a run that raises no error would pass unnoticed.
        ADD_FAILURE() << "no error for right " << c.right;
      } catch (const NumberedError& error) {
        EXPECT_EQ(error.code(), errorcode::Overflow);
      }
    } else {
      bench.readAll();
      EXPECT_EQ(bench.info.imageRight, c.right);
    }
  }
}

TEST(GifReader, ReadsTheWholeColourTableWhateverItsFlag) {
  // bitsPerPixel 8 with the table flag clear: 256 entries are still read
  // before the separator.
  Bytes file(kSmallPicture.begin(), kSmallPicture.begin() + 13);
  // The low three bits plus 1 give 8 bits per pixel, so 256 entries of 3 bytes follow and the
  // separator lies at 13 + 768 = 781. A reader that obeyed the clear flag would take the first
  // table byte, 0, for the separator.
  file[10] = 0x07;
  for (int i = 0; i < 256; ++i) file.insert(file.end(), {static_cast<std::uint8_t>(i), 0, 0});
  file.insert(file.end(), kSmallPicture.begin() + kSeparatorOffset, kSmallPicture.end());
  ReaderBench bench(file);
  bench.readAll();
  EXPECT_EQ(bench.info.bitsPerPixel, 8);
  EXPECT_EQ(bench.presenter.transcript, "Converting palette...\n" + std::string(256, '.'));
  EXPECT_EQ(bench.palette[255], 255 / 4);
  EXPECT_EQ(bench.info.minCodeSize, 2);
}

// These are the two ends of the accepted range; the rows CodeSizeZero and CodeSizeTwelve below try
// the values just outside. The picture data is not decoded here, so it need not match the size.
TEST(GifReader, AcceptsCodeSizesOneToEleven) {
  for (std::uint8_t size : {std::uint8_t{1}, std::uint8_t{11}}) {
    ReaderBench bench(patched(kSmallPicture, kMinCodeSizeOffset, {size}));
    bench.readAll();
    EXPECT_EQ(bench.info.minCodeSize, size);
  }
}

// ---- whole runs in-process: messages, colours, ends ----

struct RunCase {
  const char* name;
  Bytes file;
  const char* commandLine;
  const char* keys;
  std::vector<std::string> events;  // expected events after the banner
  // Checked apart from the events because a colour set after the last text leaves no event: the
  // bad-file message comes in 12, yet the run ends in 8.
  int textColourAtEnd;
};

// The colour event is recorded when text comes in a colour other than the
// last text's.
const std::vector<std::string> kBadFileEvents = {"bell", "colour 12", "text ERROR! Bad file.", "line"};

std::vector<std::string> after(std::vector<std::string> front, const std::vector<std::string>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// One dot for each of the two table entries, with no line end after them. Rows that fail after the
// colour table start with these events; the aspect byte is checked earlier, so its row does not.
const std::vector<std::string> kPaletteStage = {"colour 7", "text Converting palette...", "line", "text .", "text ."};

std::vector<RunCase> runCases() {
  const Bytes gif89 = patched(kSmallPicture, 3, {'8', '9', 'a'});
  // An empty file counts as missing. A file that ends after the screen descriptor still gets both
  // dots, since its table reads as zeros, and fails at the separator, where 0 is not 0x2C. With
  // option N no palette text is expected.
  return {
      {"EmptyFile", {}, "PIC G", "", {"colour 7", "text File not found!", "line"}, 7},
      {"AspectByteOne", patched(kSmallPicture, kAspectOffset, {1}), "PIC G", "", kBadFileEvents, 8},
      {"ExtensionBeforeImage", patched(kSmallPicture, kSeparatorOffset, {0x21}), "PIC G", "",
       after(kPaletteStage, kBadFileEvents), 8},
      {"TrailerWithoutImage", patched(kSmallPicture, kSeparatorOffset, {0x3B}), "PIC G", "",
       after(kPaletteStage, kBadFileEvents), 8},
      {"EndsAfterScreenDescriptor", Bytes(kSmallPicture.begin(), kSmallPicture.begin() + 13), "PIC G", "",
       after(kPaletteStage, kBadFileEvents), 8},
      {"LocalColourTable", patched(kSmallPicture, kImagePackedOffset, {0x80}), "PIC G", "",
       after(kPaletteStage, {"bell", "text Error: Local colormap encountered!", "line"}), 7},
      {"Interlaced", patched(kSmallPicture, kImagePackedOffset, {0x40}), "PIC G", "",
       after(kPaletteStage, {"bell", "text Error: Graphic is interlaced!", "line"}), 7},
      {"BothFlagsGiveTheColourMapMessage", patched(kSmallPicture, kImagePackedOffset, {0xC0}), "PIC G", "",
       after(kPaletteStage, {"bell", "text Error: Local colormap encountered!", "line"}), 7},
      {"CodeSizeZero", patched(kSmallPicture, kMinCodeSizeOffset, {0}), "PIC G", "",
       after(kPaletteStage, kBadFileEvents), 8},
      {"CodeSizeTwelve", patched(kSmallPicture, kMinCodeSizeOffset, {12}), "PIC G", "",
       after(kPaletteStage, kBadFileEvents), 8},
      {"SignatureAnsweredN",
       gif89,
       "PIC G",
       "n\n",
       {"colour 12", "text WARNING! The file PIC.GIF uses the GIF89a protocol.", "line", "colour 8",
        "text Proceed anyway(Y/N)?", "text n", "line"},
       8},
      // After the warning the later messages come in colour 8.
      {"InterlacedAfterTheWarning",
       patched(gif89, kImagePackedOffset, {0x40}),
       "PIC N",
       "y\n",
       {"colour 12", "text WARNING! The file PIC.GIF uses the GIF89a protocol.", "line", "colour 8",
        "text Proceed anyway(Y/N)?", "text y", "line", "bell", "text Error: Graphic is interlaced!", "line"},
       8},
  };
}

class ReaderRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ReaderRun, PrintsItsMessageAndEnds) {
  const RunCase& c = GetParam();
  testing::ConverterHarness harness(c.keys);
  harness.files.addFile("PIC.GIF", c.file);
  EXPECT_EQ(harness.run(c.commandLine), 1) << "the run ended without its job";
  // What follows the opening banner (its last line and line end).
  const std::vector<std::string>& events = harness.presenter.events;
  const auto bannerEnd = std::find(events.rbegin(), events.rend(), "text " + std::string(texts::kBannerLine));
  ASSERT_NE(bannerEnd, events.rend());
  // base() of a reverse iterator points one past its match, here at the banner's own "line" event,
  // and the + 1 skips that too. With the banner text at index 9, rest starts at 11.
  const std::vector<std::string> rest(bannerEnd.base() + 1, events.end());
  EXPECT_EQ(rest, c.events);
  EXPECT_EQ(harness.screen.textColour(), c.textColourAtEnd);
  EXPECT_EQ(harness.files.files().size(), 1u) << "no file is created";
}

INSTANTIATE_TEST_SUITE_P(Rows, ReaderRun, ::testing::ValuesIn(runCases()),
                         [](const ::testing::TestParamInfo<RunCase>& param) { return param.param.name; });

TEST(ReaderRun, MissingFileSaysFileNotFoundAndCreatesNothing) {
  testing::ConverterHarness harness;
  EXPECT_EQ(harness.run("PIC"), 1);
  EXPECT_TRUE(harness.presenter.transcript.ends_with("=-\nFile not found!\n"));
  EXPECT_TRUE(harness.files.files().empty());
}

// The whole answer is compared, not its first letter: "NO" and "n " with a blank go on, as does an
// empty line. The last "Y" has no line end and is still taken as an answer.
TEST(ReaderRun, SignatureAnswersOtherThanNGoOn) {
  for (const char* answer : {"NO\n", "Y\n", "\n", "n \n", "Y"}) {
    testing::ConverterHarness harness(answer);
    harness.files.addFile("PIC.GIF", patched(kSmallPicture, 3, {'8', '9', 'a'}));
    EXPECT_EQ(harness.run("PIC G"), 0);
    EXPECT_NE(harness.presenter.transcript.find("Proceed anyway(Y/N)?"), std::string::npos);
    EXPECT_NE(harness.presenter.transcript.find("\nConverting palette...\n.."), std::string::npos) << answer;
  }
}

// The warning is printed before the answer is asked for, so it shows even though the run then
// fails. The small "g" is enough to cause it: case counts in the signature.
TEST(ReaderRun, SignaturePromptWithNoInputLeftIsAnUnhandledError) {
  testing::ConverterHarness harness("");
  harness.files.addFile("PIC.GIF", patched(kSmallPicture, 0, {'g'}));
  EXPECT_EQ(harness.run("PIC G"), 1);
  EXPECT_NE(harness.presenter.transcript.find("WARNING! The file PIC.GIF uses the gIF87a protocol."),
            std::string::npos);
}

TEST(ReaderRun, ImageRightOverflowBeforeAnyHandlerIsUnhandled) {
  testing::ConverterHarness harness;
  harness.files.addFile("PIC.GIF", patched(kSmallPicture, kImageLeftOffset, {0xFF, 0x7F}));
  EXPECT_EQ(harness.run("PIC G"), 1);
}

// The same picture as in the test before, but without G the matcher runs first and switches to
// graphics, which puts the general handler in force before the image fields are read.
TEST(ReaderRun, ImageRightOverflowAfterTheMatcherGoesToTheGeneralHandler) {
  testing::ConverterHarness harness("\r\r");
  harness.files.addFile("PIC.GIF", patched(kSmallPicture, kImageLeftOffset, {0xFF, 0x7F}));
  EXPECT_EQ(harness.run("PIC"), 1);
  EXPECT_TRUE(harness.presenter.transcript.ends_with(
      "OOPS! Looks like something went wrong. Please try again.\nError code: 6 \n"));
}

TEST(ReaderRun, BadFileAfterTheMatcherIsShownOnTheGraphicsScreen) {
  testing::ConverterHarness harness("\r\r");
  harness.files.addFile("PIC.GIF", patched(kSmallPicture, kSeparatorOffset, {0x21}));
  EXPECT_EQ(harness.run("PIC"), 1);
  // A bad file does not pass through the general handler, which would have gone back to mode 0 and
  // colour 7.
  EXPECT_EQ(harness.screen.mode().number, 13);
  EXPECT_TRUE(harness.presenter.transcript.ends_with("ERROR! Bad file.\n"));
  EXPECT_EQ(harness.screen.textColour(), 8);
}

}  // namespace
}  // namespace tesselor
