// The step-by-step decode loop: one code per pass, its string walked through
// the string tables onto the pixel stack and plotted pixel by pixel, the bits
// taken one at a time by BitReader. Slow, and plain enough to be read against
// the decoding rules; the fast loop is tested against it.

#include "converter/bit_reader.h"
#include "converter/lzw_tables.h"

namespace tesselor {

DecodeEnd decodeStepByStep(LzwTables& tables, const Parameters& params, ImageDataSource& source, PixelTarget& target,
                           KeyPoller& keys) {
  tables.reset(params);
  BitReader bits(source, params.firstBlockLength);

  std::int64_t nextFree = params.firstFree;
  int codeWidth = params.initialWidth;
  std::int64_t widthLimit = kWidthLimits[static_cast<std::size_t>(codeWidth - 2)];
  int oldCode = 0;
  int firstPixel = 0;
  std::int64_t plotX = params.imageLeft;
  std::int64_t plotY = params.imageTop;
  const std::int64_t imageRight = params.imageLeft + params.rowLength - 1;
  const std::int64_t bottom = target.bottom();
  auto plotPixel = [&](int value) {
    target.plot(plotX, plotY, static_cast<std::uint8_t>(value));
    ++plotX;
    if (plotX > imageRight) {
      plotX = params.imageLeft;
      ++plotY;
    }
  };

  while (true) {
    // Below the target's last row nothing more can be drawn.
    if (plotY >= bottom) return DecodeEnd::BelowTarget;
    int code = bits.readCode(codeWidth);
    if (code < 0) return DecodeEnd::EndOfData;
    if (code == params.endCode) {
      // Nothing to decode; the poll below still happens.
    } else if (code == params.clearCode) {
      codeWidth = params.initialWidth;
      widthLimit = kWidthLimits[static_cast<std::size_t>(params.initialWidth - 2)];
      nextFree = params.firstFree;
      // The code after a clear code is not tested against the clear or end
      // code: it is drawn, masked, and is the code of this pass.
      code = bits.readCode(codeWidth);
      if (code < 0) return DecodeEnd::EndOfData;
      oldCode = code;
      firstPixel = code & params.pixelMask;
      plotPixel(firstPixel);
    } else {
      const int inCode = code;
      int depth = tables.walk(code, nextFree, oldCode, firstPixel, params.pixelMask);
      while (depth > 0) plotPixel(tables.pixelStack[static_cast<std::size_t>(--depth)]);
      if (nextFree <= kLastSlot) {
        tables.prefixTable[static_cast<std::size_t>(nextFree)] = static_cast<std::uint16_t>(oldCode);
        tables.suffixTable[static_cast<std::size_t>(nextFree)] = static_cast<std::uint8_t>(firstPixel);
        ++nextFree;
      }
      oldCode = inCode;
      if (nextFree >= widthLimit && codeWidth < kMaxCodeWidth) {
        ++codeWidth;
        widthLimit *= 2;
      }
    }
    if (!keys.pollKey().empty()) return DecodeEnd::KeyPressed;
    if (code == params.endCode) return DecodeEnd::EndCode;
  }
}

}  // namespace tesselor
