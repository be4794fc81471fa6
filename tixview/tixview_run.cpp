#include "tixview/tixview_run.h"

#include <sys/ioctl.h>

#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>

#include "platform/numbered_error.h"
#include "screen/png_writer.h"
#include "screen/terminal/chafa_library.h"
#include "screen/terminal/chafa_picture.h"
#include "tixview/icon_directory.h"
#include "tixview/icon_index.h"
#include "tixview/icon_sheet.h"

namespace tesselor::tixview {
namespace {

constexpr const char* kUsage = "usage: tixview [--size WxH] INDEX.TIX [OUT.png]";

// The box the drawing on the terminal is fitted into, in cells; 0 where
// --size leaves a side to the window.
struct CellBox {
  int columns = 0;
  int rows = 0;
};
// The most cells --size takes each way.
constexpr int kLargestBoxSide = 1000;

// "WxH", "Wx" or "W" (the width alone), "xH" (the height alone): whole
// numbers of cells from 1 to kLargestBoxSide.
std::optional<CellBox> parseCellBox(const std::string& text) {
  const auto number = [](const std::string& digits, int& value) {
    if (digits.empty() || digits.size() > 4 || digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    value = std::stoi(digits);
    return value >= 1 && value <= kLargestBoxSide;
  };
  const std::size_t x = text.find_first_of("xX");
  CellBox box;
  const std::string width = text.substr(0, x);
  const std::string height = x == std::string::npos ? std::string() : text.substr(x + 1);
  if (width.empty() && height.empty()) return std::nullopt;
  if (!width.empty() && !number(width, box.columns)) return std::nullopt;
  if (!height.empty() && !number(height, box.rows)) return std::nullopt;
  return box;
}

// A real index is at most a few kilobytes (a record per icon of a 640 x 480
// screen); a file far larger is not one, and is not read.
constexpr std::uint64_t kLargestIndexBytes = std::uint64_t{16} << 20;

// Icon image files kept open at once; beyond that they are closed and opened
// again when next needed, so that no index runs out of file descriptors.
constexpr std::size_t kOpenFilesKept = 64;

// The whole index file, found under `path`: a regular file, opened without
// waiting, of at most kLargestIndexBytes.
std::vector<std::uint8_t> readIndexFile(FileSystem& files, const std::string& path, const std::string& shownName) {
  std::unique_ptr<ByteSource> source;
  try {
    source = files.openForReading(path);
  } catch (const NumberedError& error) {
    // The name is there: what cannot be opened as a file is no regular one.
    throw ViewError("tixview: " + shownName + ": " +
                    (error.code() == errorcode::FileNotFound ? "no such file (not a regular file)" : error.what()));
  }
  const std::uint64_t size = source->size();
  if (size > kLargestIndexBytes) {
    throw ViewError("tixview: " + shownName + ": " + std::to_string(size) +
                    " bytes, more than an icon index holds (at most " + std::to_string(kLargestIndexBytes) + ")");
  }
  // Read to the end, which may come before or after the size seen above;
  // never past the limit.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + 1);
  std::size_t got = 0;
  try {
    while (true) {
      if (got == bytes.size()) {
        if (bytes.size() > kLargestIndexBytes) {
          throw ViewError("tixview: " + shownName + ": more than an icon index holds (at most " +
                          std::to_string(kLargestIndexBytes) + " bytes)");
        }
        bytes.resize(std::min<std::size_t>(bytes.size() * 2, kLargestIndexBytes + 1));
      }
      const std::size_t n = source->read(bytes.data() + got, bytes.size() - got);
      if (n == 0) break;
      got += n;
    }
  } catch (const NumberedError& error) {
    throw ViewError("tixview: " + shownName + ": " + error.what());
  }
  bytes.resize(got);
  return bytes;
}

// An icon image file the sheet reads, as the index first names it.
struct SheetFile {
  std::string onDisk;  // empty when no file has the name
  std::string shown;
  std::optional<IconFile> file;
  bool missing = false;  // no file to read (a record's icon is then blank)
  bool noted = false;    // told among the files whose icons are blank
};

struct IconSheet {
  RgbImage image;
  SheetLayout layout;
  std::vector<std::string> files;       // the icon image files named, as on disk (else as the index names them)
  long outOfRangeBytes = 0;             // pixel bytes outside 0 to 15
  long blankIcons = 0;                  // icons whose file is missing or too short, drawn in colour 0
  std::vector<std::string> blankFiles;  // each such file once, and why
  std::vector<std::string> readPaths;   // the icon image files found, as paths (none may become the PNG)
};

// Reads every icon the records name from the directory and draws it on a
// sheet that covers them all, in the records' order (a later icon covers an
// earlier one where they overlap). An icon whose file is missing, or too
// short to hold it, is drawn in colour 0, as the converter's first file
// begins.
IconSheet buildIconSheet(const IconIndex& index, IconDirectory& directory, const std::string& shownIndex) {
  IconSheet sheet;
  sheet.layout = layoutSheet(index.records, shownIndex);
  sheet.image = RgbImage(sheet.layout.width, sheet.layout.height);
  std::vector<SheetFile> files;
  std::unordered_map<std::string, std::size_t> fileOnDisk;
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> fileOfName(index.names.size(), kNone);
  std::size_t openFiles = 0;
  std::array<std::uint8_t, iconformat::kIconBytes> icon{};
  constexpr std::array<std::uint8_t, iconformat::kIconBytes> kBlank{};
  for (const IconRecord& record : index.records) {
    std::size_t& which = fileOfName[record.nameId];
    if (which == kNone) {
      // Each name is looked up once; names that find the same file on disk
      // read it as one.
      const std::string& name = index.names[record.nameId];
      std::string shown = shownIndexName(name);
      if (!isPlainName(name)) {
        throw ViewError("tixview: " + shown +
                        ": not a plain file name; icon image files are read only from the "
                        "index's own directory");
      }
      const std::optional<std::string> onDisk = directory.find(name);
      // Named as on disk where the file is found, as `ls` shows it.
      sheet.files.push_back(onDisk ? shownIndexName(*onDisk) : shown);
      if (!onDisk) {
        which = files.size();
        files.push_back(SheetFile{"", shown, std::nullopt, true});
        sheet.blankFiles.push_back(shown + " no such file");
        files.back().noted = true;
      } else {
        const auto [found, added] = fileOnDisk.try_emplace(*onDisk, files.size());
        if (added) {
          files.push_back(SheetFile{*onDisk, std::move(shown), std::nullopt});
          sheet.readPaths.push_back(directory.pathOf(*onDisk));
        } else {
          sheet.files.pop_back();
        }
        which = found->second;
      }
    }
    SheetFile& file = files[which];
    if (!file.file && !file.missing) {
      if (openFiles == kOpenFilesKept) {
        for (SheetFile& other : files) other.file.reset();
        openFiles = 0;
      }
      std::string whyMissing;
      file.file = directory.open(file.onDisk, file.shown, whyMissing);
      if (file.file) {
        ++openFiles;
      } else {
        file.missing = true;
        file.noted = true;
        sheet.blankFiles.push_back(file.shown + " " + whyMissing);
      }
    }
    if (!file.missing && file.file->readIcon(record.iconNumber, icon, file.shown)) {
      sheet.outOfRangeBytes += drawIcon(sheet.image, sheet.layout, record, icon);
      continue;
    }
    if (!file.noted) {
      file.noted = true;
      sheet.blankFiles.push_back(file.shown + " holds " + std::to_string(file.file->size()) + " bytes");
    }
    ++sheet.blankIcons;
    drawIcon(sheet.image, sheet.layout, record, kBlank);
  }
  return sheet;
}

// The line for icons drawn blank: how many, and the files to blame (the
// first few).
std::string blankIconsWarning(const IconSheet& sheet, std::size_t icons) {
  constexpr std::size_t kFilesNamed = 4;
  std::string line = "tixview: warning: " + std::to_string(sheet.blankIcons) + " of " + std::to_string(icons) +
                     " icons drawn in colour 0, their icon image files missing or too short: ";
  for (std::size_t i = 0; i < sheet.blankFiles.size() && i < kFilesNamed; ++i) {
    line += (i == 0 ? "" : ", ") + sheet.blankFiles[i];
  }
  if (sheet.blankFiles.size() > kFilesNamed) {
    line += " and " + std::to_string(sheet.blankFiles.size() - kFilesNamed) + " more";
  }
  return line;
}

void drawOnTerminal(const RgbImage& image, const ViewOutput& output, const CellBox& box) {
#if !TESSELOR_HAVE_CHAFA
  static_cast<void>(image);
  static_cast<void>(output);
  static_cast<void>(box);
  throw ViewError(
      TESSELOR_HAVE_PNG
          ? "tixview: built without libchafa, it cannot draw on the terminal; give OUT.png to write a PNG file"
          : "tixview: built without libchafa and libpng, it can neither draw on the terminal nor write a PNG file");
#else
  const ChafaLibrary* chafa = chafaLibrary();
  if (chafa == nullptr) {
    throw ViewError("tixview: libchafa cannot be loaded to draw on the terminal; give OUT.png to write a PNG file");
  }
  int columns = 80, rows = 24, cellWidth = 0, cellHeight = 0;
  winsize window{};
  if (::ioctl(output.terminalFd, TIOCGWINSZ, &window) == 0 && window.ws_col > 0 && window.ws_row > 0) {
    columns = window.ws_col;
    rows = window.ws_row;
    if (window.ws_xpixel > 0 && window.ws_ypixel > 0) {
      cellWidth = window.ws_xpixel / window.ws_col;
      cellHeight = window.ws_ypixel / window.ws_row;
    }
  }
  // Room for the lines said above and the prompt below, or the box --size
  // asks for; never larger than the icons' own pixels. The sheet keeps its
  // shape within it.
  int width = std::min(box.columns > 0 ? box.columns : columns, image.width);
  int height = box.rows > 0 ? box.rows : std::max(1, rows - 4);
  const float fontRatio = cellWidth > 0 ? static_cast<float>(cellWidth) / static_cast<float>(cellHeight) : 0.5f;
  chafa->calcCanvasGeometry(image.width, image.height, &width, &height, fontRatio, FALSE, FALSE);
  ChafaTarget target{width, height, cellWidth, cellHeight, output.capabilities.pixels, output.capabilities.colours};
  const std::string picture = chafaPicture(image, target);
  std::fwrite(picture.data(), 1, picture.size(), output.out);
  std::fputs(output.capabilities.colours == ColourDepth::None ? "\n" : "\x1b[0m\n", output.out);
#endif
}

}  // namespace

int runTixview(const std::vector<std::string>& allArguments, FileSystem& files, const ViewOutput& output) {
  // --size WxH (or --size=WxH), anywhere: the drawing's size in cells.
  std::vector<std::string> arguments;
  CellBox box;
  for (std::size_t i = 0; i < allArguments.size(); ++i) {
    const std::string& argument = allArguments[i];
    if (argument != "--size" && !argument.starts_with("--size=")) {
      arguments.push_back(argument);
      continue;
    }
    const bool joined = argument.size() > 6;
    const std::string value = joined ? argument.substr(7) : i + 1 < allArguments.size() ? allArguments[++i] : "";
    const std::optional<CellBox> parsed = parseCellBox(value);
    if (!parsed) {
      std::fprintf(output.errors,
                   "tixview: --size takes WxH in terminal cells (as 80x24, 80x or x24), not \"%s\"\n%s\n",
                   shownTypedName(value).c_str(), kUsage);
      return 2;
    }
    box = *parsed;
  }
  if (arguments.empty() || arguments.size() > 2 || arguments[0] == "--help") {
    std::fprintf(arguments.size() == 1 ? output.out : output.errors, "%s\n", kUsage);
    return arguments.size() == 1 ? 0 : 2;
  }
  if (arguments.size() == 1 && arguments[0] == "--version") {
    std::fprintf(output.out, "tixview %s\n", TIXVIEW_VERSION);
    return 0;
  }
  // Every failure ends the run with one line on standard error and status 1.
  std::string failure, warning;
  try {
    const std::string& indexName = arguments[0];
    const std::string shownIndex = shownTypedName(indexName);
    // The index is found by the lookup rule every program uses; its icon
    // image files are read from the directory it lies in.
    const std::optional<std::string> indexPath = files.findExisting(indexName);
    if (!indexPath) throw ViewError("tixview: " + shownIndex + ": no such file");
    const std::size_t slash = indexPath->rfind('/');
    const std::string directoryPath = slash == std::string::npos ? std::string()
                                      : slash == 0               ? std::string("/")
                                                                 : indexPath->substr(0, slash);
    const IconIndex index = readIconIndex(readIndexFile(files, *indexPath, shownIndex), shownIndex);
    if (index.records.empty()) throw ViewError("tixview: " + shownIndex + " holds no icon index records");
    IconDirectory directory(files, directoryPath);
    const IconSheet sheet = buildIconSheet(index, directory, shownIndex);
    // More than three files: the first two and the last, so that the line
    // stays short (a converter's run writes them numbered in order).
    std::string fileList;
    for (std::size_t i = 0; i < sheet.files.size(); ++i) {
      if (sheet.files.size() > 3 && i >= 2 && i + 1 < sheet.files.size()) {
        if (i == 2) fileList += ", ...";
        continue;
      }
      fileList += (fileList.empty() ? "" : ", ") + sheet.files[i];
    }
    std::string origin;
    if (sheet.layout.left != 0 || sheet.layout.top != 0) {
      origin = " from (" + std::to_string(sheet.layout.left) + ", " + std::to_string(sheet.layout.top) + ")";
    }
    std::fprintf(output.out, "tixview: %s: %zu icons in %zu icon image file%s (%s), %d x %d pixels%s\n",
                 shownIndex.c_str(), index.records.size(), sheet.files.size(), sheet.files.size() == 1 ? "" : "s",
                 fileList.c_str(), sheet.image.width, sheet.image.height, origin.c_str());
    if (sheet.outOfRangeBytes > 0) {
      std::fprintf(output.out,
                   "tixview: %ld pixel bytes lie outside 0 to 15; they show as a magenta and black checker\n",
                   sheet.outOfRangeBytes);
    }
    if (arguments.size() == 2) {
      try {
        // Never over the index or an icon image file (the file system
        // refuses every file it has read): the PNG would take the place of
        // what it shows.
        writePng(sheet.image, files, arguments[1]);
      } catch (const PngWriteError& error) {
        throw ViewError("tixview: " + shownTypedName(error.what()));
      }
      std::fprintf(output.out, "tixview: wrote %s\n", shownTypedName(arguments[1]).c_str());
    } else {
      std::fflush(output.out);
      drawOnTerminal(sheet.image, output, box);
    }
    if (sheet.blankIcons > 0) warning = blankIconsWarning(sheet, index.records.size());
  } catch (const ViewError& error) {
    failure = error.what();
  } catch (const std::bad_alloc&) {
    failure = "tixview: out of memory";
  } catch (const std::exception& error) {
    failure = "tixview: " + shownTypedName(error.what());
  }
  std::fflush(output.out);
  if (!warning.empty()) std::fprintf(output.errors, "%s\n", warning.c_str());
  if (!failure.empty()) {
    std::fprintf(output.errors, "%s\n", failure.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tesselor::tixview
