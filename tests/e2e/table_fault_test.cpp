// A string table that points at itself (error 9) through the real binary,
// through a pipe, on a pseudo-terminal and with a screenshot: met in rows the
// icon scan does not read, it ends decoding as the end code would and the
// icons are those of the same picture without the fault; met in rows it
// reads, it is error 9 all three ways.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/lzw_test_support.h"
#include "support/process_runner.h"
#include "support/terminal_runner.h"

namespace tesselor {
namespace {

using testing::Bytes;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMinCodeSize = 4;  // 16 colours, mode 12 (option 1)

// Image data for a 640 x 480 picture in 16 colours: `rows` whole rows of
// pixels, each its own code (a clear code every 100 of them, so that the
// codes stay short), then, with `fault`, a clear code and codes 1, 19, 2, 19:
// 19 lies past nextFree (18), so slot 18 is (1, 1) and oldCode becomes 19;
// code 2 then fills slot 19 with prefix 19, a slot that points at itself,
// and the next 19 walks it for ever. The end code follows.
Bytes imageData(int rows, bool fault) {
  constexpr int clearCode = 1 << kMinCodeSize;
  constexpr int firstFree = clearCode + 2;
  testing::CodeWriter writer;
  int width = kMinCodeSize + 1;
  int nextFree = firstFree;
  int sinceClear = 0;
  auto clear = [&] {
    writer.put(clearCode, width);
    width = kMinCodeSize + 1;
    nextFree = firstFree;
    sinceClear = 0;
  };
  clear();
  for (int i = 0; i < rows * kWidth; ++i) {
    if (sinceClear == 100) clear();
    writer.put((i * 7 + i / 13) % 16, width);
    if (sinceClear++ > 0 && ++nextFree >= (1 << width)) ++width;
  }
  if (fault) {
    clear();
    writer.put(1, width).put(firstFree + 1, width).put(2, width).put(firstFree + 1, width);
  }
  writer.put(clearCode + 1, width);
  return writer.bytes;
}

// The GIF87a file, byte by byte: header, screen descriptor (640 x 480, a
// global table of 16 colours), the table, the image descriptor (the whole
// screen), the minimum code size, the data in sub-blocks of 255, the trailer.
Bytes pictureFile(const Bytes& data) {
  Bytes file{'G', 'I', 'F', '8', '7', 'a', 0x80, 0x02, 0xE0, 0x01, 0x83, 0, 0};
  for (int i = 0; i < 16; ++i) {
    file.push_back(static_cast<std::uint8_t>(i * 16));
    file.push_back(static_cast<std::uint8_t>(255 - i * 16));
    file.push_back(static_cast<std::uint8_t>(i * 40 % 256));
  }
  file.insert(file.end(), {',', 0, 0, 0, 0, 0x80, 0x02, 0xE0, 0x01, 0, kMinCodeSize});
  const testing::FramedData framed = testing::frame(data, 255);
  file.push_back(static_cast<std::uint8_t>(framed.firstBlockLength));
  file.insert(file.end(), framed.rest.begin(), framed.rest.end());
  return file;
}

enum class Shown { Pipe, Terminal, Screenshot };

struct Outcome {
  int status = -1;
  bool error9 = false;  // "Error code: 9" shown
  std::vector<std::string> files;
  std::vector<Bytes> contents;  // of every file but the picture and the screenshot
};

Outcome convert(const Bytes& gif, Shown shown) {
  testing::ScratchDirectory scratch;
  scratch.write("PIC.GIF", gif);
  const std::vector<std::string> arguments{"PIC", "1G"};
  const testing::ProcessResult result =
      shown == Shown::Terminal ? testing::runOnTerminal(TESSELOR_BINARY, arguments, scratch.path())
      : shown == Shown::Screenshot
          ? testing::runProgram(TESSELOR_BINARY, arguments, scratch.path(), "", {"TESSELOR_SCREENSHOT=shot.png"})
          : testing::runProgram(TESSELOR_BINARY, arguments, scratch.path());
  Outcome outcome;
  outcome.status = result.status;
  outcome.error9 = result.output.find("Error code: 9") != std::string::npos;
  for (const std::string& name : scratch.list()) {
    if (name == "PIC.GIF" || name == "shot.png") continue;
    outcome.files.push_back(name);
    outcome.contents.push_back(scratch.read(name));
  }
  return outcome;
}

struct FaultCase {
  const char* name;
  int faultRow;  // the plot row at which the walk runs on
  bool error9;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class TableFault : public ::testing::TestWithParam<FaultCase> {};

// The default area of mode 12 is 630 x 330: the icon scan reads rows 0 to
// 329.
TEST_P(TableFault, GivesTheSameOutcomeThroughAPipeOnATerminalAndWithAScreenshot) {
  const FaultCase& c = GetParam();
  const Bytes faulty = pictureFile(imageData(c.faultRow, true));
  // Without the fault: its icons and index, through a pipe.
  const Outcome clean = convert(pictureFile(imageData(kHeight, false)), Shown::Pipe);
  ASSERT_FALSE(clean.error9);
  ASSERT_FALSE(clean.files.empty());
  const Outcome piped = convert(faulty, Shown::Pipe);
  for (Shown shown : {Shown::Pipe, Shown::Terminal, Shown::Screenshot}) {
    SCOPED_TRACE(shown == Shown::Pipe ? "pipe" : shown == Shown::Terminal ? "terminal" : "screenshot");
    const Outcome outcome = shown == Shown::Pipe ? piped : convert(faulty, shown);
    EXPECT_EQ(outcome.error9, c.error9);
    EXPECT_EQ(outcome.status, piped.status);
    if (c.error9) {
      EXPECT_TRUE(outcome.files.empty());
    } else {
      EXPECT_EQ(outcome.status, clean.status);
      EXPECT_EQ(outcome.files, clean.files);
      EXPECT_TRUE(outcome.contents == clean.contents);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, TableFault,
                         ::testing::Values(FaultCase{"BelowTheScannedRows", 400, false},
                                           FaultCase{"AtTheFirstRowNotScanned", 330, false},
                                           FaultCase{"InTheLastScannedRow", 329, true},
                                           FaultCase{"InsideTheScannedRows", 100, true}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace tesselor
