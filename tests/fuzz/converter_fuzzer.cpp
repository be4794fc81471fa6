// Fuzz target: the whole converter, in-process, on the virtual screen and an
// in-memory file system. The first bytes choose the option letters, the
// typed-ahead keys and an optional co-ordinate file; the rest is the picture.

#include <cstddef>
#include <cstdint>
#include <string>

#include "converter/program_flow.h"
#include "platform/memory_file_system.h"
#include "screen/presenter.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"

namespace {

// The letters a user can give, chosen by the bits of one byte.
std::string optionsFrom(std::uint8_t choice) {
  static constexpr char kModes[] = {'0', '1', '2', ' '};
  std::string letters;
  if (kModes[choice & 3] != ' ') letters += kModes[choice & 3];
  if (choice & 0x04) letters += 'B';
  if (choice & 0x08) letters += 'S';
  if (choice & 0x10) letters += 'N';
  if (choice & 0x20) letters += 'G';
  if (choice & 0x40) letters += '-';
  return letters;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tesselor;
  if (size < 3) return 0;
  const std::uint8_t choice = data[0];
  const std::size_t keyCount = data[1] % 16;
  const std::size_t coordinateCount = data[2] % 32;
  std::size_t offset = 3;
  if (size < offset + keyCount + coordinateCount) return 0;
  const std::string keys(reinterpret_cast<const char*>(data + offset), keyCount);
  offset += keyCount;
  const std::string coordinates(reinterpret_cast<const char*>(data + offset), coordinateCount);
  offset += coordinateCount;

  MemoryFileSystem files;
  files.addFile("pic.gif", MemoryFileSystem::Bytes(data + offset, data + size));
  if (coordinateCount > 0) files.addFile("cordinat.tsf", std::string_view(coordinates));
  NullPresenter presenter;
  TypedAheadKeys keySource = TypedAheadKeys::fromText(keys);
  ScreenServices screen(presenter, keySource, (choice & 0x80) == 0 ? Adapter::Vga : Adapter::TextOnly);
  const std::string options = optionsFrom(choice);
  runConverter(options.empty() ? "PIC" : "PIC " + options, screen, files);
  return 0;
}
