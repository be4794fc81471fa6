/*
 * Turns one picture into a finished folder of icons. The picture is loaded and mapped to palette
 * indices, the scan area is cut to whole icons, and the GIF and co-ordinate file are written into
 * a folder under construction, where the converter then runs on them. An icon sheet is made from
 * the converter's output before the folder is published. makeIconSet goes the whole way, while
 * buildIconFolder starts from a picture already indexed; both gather warnings in the IconSetResult
 * as they go. Between the steps held-back ending signals are looked for, so that a stop leaves no
 * half-made folder.
 */
#include "prepare/icon_set_maker.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "converter/program_flow.h"
#include "converter/run_warnings.h"
#include "coordinate_file/coordinate_file.h"
#include "platform/disk_file_system.h"
#include "platform/folder_publisher.h"
#include "platform/numbered_error.h"
#include "prepare/batch_workers.h"
#include "prepare/display_targets.h"
#include "prepare/gif87_encoder.h"
#include "prepare/icon_sheet_file.h"
#include "prepare/palette_mapping.h"
#include "prepare/picture_fitting.h"
#include "prepare/picture_loader.h"
#include "prepare/prepare_error.h"
#include "screen/presenter.h"
#include "screen/screen_services.h"
#include "screen/typed_ahead_keys.h"

namespace tesselor::prepare {
namespace {

std::string areaText(const IconArea& area) {
  return std::to_string(area.left) + "," + std::to_string(area.top) + "," + std::to_string(area.right) + "," +
         std::to_string(area.bottom);
}

// The caller owns `library`: the first call starts it and later calls find it running, so `start`
// counts only while it is empty.
IndexedPicture preparedPicture(const char* programName, const PrepareOptions& options, const std::string& input,
                               LibraryStart start, std::optional<ImageLibrary>& library,
                               std::vector<std::string>& warnings) {
  if (!library) library.emplace(programName, start);
  RgbaPicture picture;
  IndexedPicture indexed;
  if (options.palette == PaletteChoice::Reference) {
    ReferenceMapper mapper(options.mode, options.dither);
    // The mapper is fed band by band from within the load, so finish() has to wait until
    // loadPicture has returned.
    loadPicture(input, fitRequestFor(options), options.background, picture,
                [&](const RgbaPicture& loaded, int top, int bottom) { mapper.startBand(loaded, top, bottom); });
    indexed = mapper.finish();
  } else {
    loadPicture(input, fitRequestFor(options), options.background, picture, {});
    // Here the whole picture must be loaded first; it keeps at most 256, 16 or 2 colours in modes
    // 0, 1 and 2.
    indexed = quantisePicture(picture, displayTarget(options.mode).pictureColours, options.dither);
  }
  for (const std::string& warning : picture.warnings) warnings.push_back(input + ": " + warning);
  return indexed;
}

void writeWhole(FileSystem& files, const std::string& name, const std::string& bytes) {
  const std::unique_ptr<ByteSink> sink = files.createForWriting(name);
  // Closed before returning, because the converter opens the file by its name afterwards.
  sink->write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  sink->close();
}

}  // namespace

// Base CAT in mode 1 with scale gives "CAT 1NS-". Mode 2 gets G whether or not grey was asked for.
std::string converterCommandLine(const PrepareOptions& options, const std::string& base) {
  std::string letters = base + " " + std::to_string(options.mode);
  letters += options.grey || options.mode == 2 ? "G" : "N";
  if (options.scale) letters += "S";
  if (options.backwards) letters += "B";
  return letters + "-";
}

// Right and bottom are exclusive, so they may equal the picture's width and height. `moved` is set
// only for an area the user gave: the default one is cut down without a warning.
IconArea iconAreaFor(const PrepareOptions& options, int width, int height, bool& moved) {
  const DisplayTarget& target = displayTarget(options.mode);
  const int step = iconStep(options);
  moved = false;
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (!options.areaGiven) {
    // The division drops the part icon at the edge: with a step of 16, a height of 200 becomes
    // 192. A side shorter than one step becomes 0 and is refused below.
    const int right = std::min(width, target.screenWidth) / step * step;
    const int bottom = std::min(height, target.screenHeight) / step * step;
    if (right == 0 || bottom == 0) {
      throw PrepareError(size + " pixels, too small for one icon of " + std::to_string(step) + " x " +
                         std::to_string(step));
    }
    return {0, 0, right, bottom};
  }
  const IconArea& given = options.area;
  if (given.right > width || given.bottom > height) {
    throw PrepareError("the area " + areaText(given) + " lies outside the picture of " + size + " pixels");
  }
  // With S only even columns are written: the scan starts on one.
  IconArea area = given;
  if (options.scale) area.left += area.left % 2;
  // Measured from the left edge after its move: with S and a step of 16, 5 to 40 becomes 6 to 38,
  // without S 5 to 37.
  area.right = area.left + (given.right - area.left) / step * step;
  area.bottom = area.top + (given.bottom - area.top) / step * step;
  // A side shorter than one step has shrunk to nothing by now, its two edges equal.
  if (area.right <= area.left || area.bottom <= area.top) {
    throw PrepareError("the area " + areaText(given) + " holds no whole icon of " + std::to_string(step) + " x " +
                       std::to_string(step) + " pixels");
  }
  // The top is never changed, so it is not compared.
  moved = area.left != given.left || area.right != given.right || area.bottom != given.bottom;
  return area;
}

// Both "out" and "out/" give "out/CAT/" for folder CAT.
std::string shownFolder(const std::string& directory, const std::string& folder) {
  if (directory == "." || directory.empty()) return folder + "/";
  return directory + (directory.back() == '/' ? "" : "/") + folder + "/";
}

IconSetResult makeIconSet(const char* programName, const PrepareOptions& options, const IconSetPlan& plan,
                          const std::string& directory, LibraryStart start, std::optional<ImageLibrary>& library) {
  IconSetResult result;
  const IndexedPicture picture = preparedPicture(programName, options, plan.input, start, library, result.warnings);
  buildIconFolder(options, plan, directory, picture, result);
  return result;
}

void buildIconFolder(const PrepareOptions& options, const IconSetPlan& plan, const std::string& directory,
                     const IndexedPicture& picture, IconSetResult& result) {
  bool moved = false;
  IconArea area;
  try {
    // The messages thrown here do not name the picture, so its name is put in front.
    area = iconAreaFor(options, picture.width, picture.height, moved);
  } catch (const PrepareError& error) {
    throw PrepareError(plan.input + ": " + error.what());
  }
  if (moved) {
    result.warnings.push_back(plan.input + ": the area " + areaText(options.area) + " is taken as " + areaText(area) +
                              ", whole icons of " + std::to_string(iconStep(options)) + " pixels");
  }
  // Encoded before the folder is begun, so a failure here leaves nothing on disk to remove.
  const std::vector<std::uint8_t> gif = encodeGif87(picture);
  endIfEndingSignalHeld([] {});
  const std::string shown = shownFolder(directory, plan.folder);
  try {
    FolderUnderConstruction folder(directory, plan.folder);
    folder.enter();
    DiskFileSystem files;
    writeWhole(files, plan.base + ".GIF", std::string(gif.begin(), gif.end()));
    writeWhole(files, std::string(kUtilityCoordinateFileName),
               coordinateFileContents({std::to_string(area.left), std::to_string(area.top), std::to_string(area.right),
                                       std::to_string(area.bottom)}));
    // When a signal is held this call does not return, and the process ends without running
    // destructors: the folder must be removed by the callback.
    endIfEndingSignalHeld([&] { folder.discard(); });
    // The converter as a user runs it in the folder, with nothing shown and
    // no key to come.
    NullPresenter presenter;
    TypedAheadKeys keys = TypedAheadKeys::fromText("");
    ScreenServices screen(presenter, keys);
    RunWarnings converterWarnings;
    const int status = runConverter(converterCommandLine(options, plan.base), screen, files, {}, &converterWarnings);
    if (status != 0) {
      throw PrepareError(plan.input + ": tesselor " + converterCommandLine(options, plan.base) +
                         " did not write the icons (status " + std::to_string(status) + ")");
    }
    for (const std::string& line : converterWarnings.lines) result.warnings.push_back(shown + ": " + line);
    endIfEndingSignalHeld([&] { folder.discard(); });
    result.icons = writeIconSheet(files, plan.base + ".TIX", plan.base + "-icons.png");
    result.files = static_cast<int>(files.listDirectory("").size());
    // The last point at which a held signal discards the folder; one that comes later in an
    // AtSafePoints worker stays blocked while the folder is published.
    endIfEndingSignalHeld([&] { folder.discard(); });
    if (!folder.publish(options.force ? ExistingFolder::Replace : ExistingFolder::Refuse)) {
      throw PrepareError(shown + ": exists; give --force to replace it");
    }
  } catch (const FolderError& error) {
    throw PrepareError(error.what());
  } catch (const NumberedError& error) {
    throw PrepareError(shown + ": " + error.what());
  }
}

}  // namespace tesselor::prepare
