// The step-by-step decode loop: one code per pass, its string walked through
// the string tables onto the pixel stack and plotted pixel by pixel, the bits
// taken one at a time by BitReader. Slow, and plain enough to be read against
// the decoding rules; the fast loop is tested against it.

#include "converter/bit_reader.h"
#include "converter/lzw_tables.h"
#include "platform/numbered_error.h"

namespace tesselor {

DecodeResult decodeStepByStep(LzwTables& tables, const Parameters& params, const RowSpan& rows, ImageDataSource& source,
                              PixelTarget& target, KeyPoller& keys) {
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
  const std::int64_t bottom = rows.bottom;
  // Rows from `bottom` on are not wanted: the last string's pixels there
  // are not drawn.
  auto plotPixel = [&](int value) {
    if (plotY < bottom) target.plot(plotX, plotY, static_cast<std::uint8_t>(value));
    ++plotX;
    if (plotX > imageRight) {
      plotX = params.imageLeft;
      ++plotY;
    }
  };

  while (true) {
    // Below the target's last row nothing more can be drawn.
    if (plotY >= bottom) return {DecodeEnd::BelowTarget, plotY, false};
    int code = bits.readCode(codeWidth);
    // Past the end of the file the bytes read as 0 and decoding goes on,
    // until a code finds nextFree past 4096: that code is the last.
    const bool lastCode = bits.pastEnd() && nextFree == kNextFreeCap;
    if (code == params.endCode) {
      // Nothing to decode; the poll below still happens.
    } else if (code == params.clearCode) {
      codeWidth = params.initialWidth;
      widthLimit = kWidthLimits[static_cast<std::size_t>(params.initialWidth - 2)];
      nextFree = params.firstFree;
      // The code after a clear code is not tested against the clear or end
      // code: it is drawn, masked, and is the code of this pass.
      code = bits.readCode(codeWidth);
      oldCode = code;
      firstPixel = code & params.pixelMask;
      plotPixel(firstPixel);
    } else {
      const int inCode = code;
      int depth = 0;
      try {
        depth = tables.walk(code, nextFree, oldCode, firstPixel, params.pixelMask);
      } catch (const NumberedError& error) {
        if (!endsDecodingQuietly(error, plotY, rows)) throw;
        return {DecodeEnd::TableFault, plotY, false};
      }
      while (depth > 0) plotPixel(tables.pixelStack[static_cast<std::size_t>(--depth)]);
      // Nothing is stored past slot 4095, but nextFree counts on to 4097.
      if (nextFree <= kLastSlot) {
        tables.prefixTable[static_cast<std::size_t>(nextFree)] = static_cast<std::uint16_t>(oldCode);
        tables.suffixTable[static_cast<std::size_t>(nextFree)] = static_cast<std::uint8_t>(firstPixel);
      }
      if (nextFree < kNextFreeCap) ++nextFree;
      oldCode = inCode;
      if (nextFree >= widthLimit && codeWidth < kMaxCodeWidth) {
        ++codeWidth;
        widthLimit *= 2;
      }
    }
    const bool dataEnded = code == params.endCode || lastCode;
    if (!keys.pollKey().empty()) return {DecodeEnd::KeyPressed, plotY, dataEnded};
    if (code == params.endCode) return {DecodeEnd::EndCode, plotY, true};
    if (lastCode) return {DecodeEnd::EndOfData, plotY, true};
  }
}

}  // namespace tesselor
