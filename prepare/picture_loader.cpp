#include "prepare/picture_loader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "platform/input_kind.h"
#include "prepare/prepare_error.h"

namespace tesselor::prepare {
namespace {

// libvips' warnings while a picture loads, each once, in order.
std::vector<std::string> libraryWarnings;

void collectWarning(const gchar* /*domain*/, GLogLevelFlags /*level*/, const gchar* message, gpointer /*data*/) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // The count of the warnings that follow says nothing of its own.
  if (text.rfind("read gave ", 0) == 0) return;
  for (const std::string& seen : libraryWarnings) {
    if (seen == text) return;
  }
  libraryWarnings.push_back(text);
}

// libvips says "error in tile" where part of the picture could not be
// decoded (a PNG cut short among others) and goes on with a hole in it:
// that is a picture that cannot be read, whatever the loader decided.
bool isHoleInThePicture(const std::string& warning) { return warning.rfind("error in tile", 0) == 0; }

// The warnings that tell why, for the end of an error message.
std::string reasons() {
  std::string text;
  for (const std::string& warning : libraryWarnings) {
    if (isHoleInThePicture(warning)) continue;
    text += (text.empty() ? " (" : "; ") + warning;
  }
  return text.empty() ? text : text + ")";
}

// libvips' error text is a list of lines, each "operation: what went wrong";
// they are joined into the one line of the message.
std::string libraryMessage(const vips::VError& error) {
  std::string text = error.what();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      line += "; ";
    } else {
      line.push_back(c);
    }
  }
  return line.empty() ? std::string("the image library gave no reason") : line;
}

// Refused from what the name is, before anything opens it: a FIFO would
// block the open until something writes into it, a device may never end.
void checkIsPictureFile(const std::string& path) {
  const InputStatus status = inputStatus(path);
  switch (status.kind) {
    case InputKind::Missing: throw PrepareError(path + ": cannot read: " + std::strerror(status.error));
    case InputKind::Directory: throw PrepareError(path + ": is a directory, not a picture");
    case InputKind::Other: throw PrepareError(path + ": is not a regular file");
    case InputKind::RegularFile: break;
  }
  if (status.size == 0) throw PrepareError(path + ": is empty");
}

// The picture's descriptor, open while it loads.
class OpenPicture {
 public:
  explicit OpenPicture(const std::string& path) : descriptor_(openRegularFileForReading(path)) {
    if (descriptor_ < 0) {
      const int error = errno;
      throw PrepareError(path + ": " +
                         (error == ENODEV ? std::string("is not a regular file")
                                          : "cannot read: " + std::string(std::strerror(error))));
    }
  }
  ~OpenPicture() { ::close(descriptor_); }
  OpenPicture(const OpenPicture&) = delete;
  OpenPicture& operator=(const OpenPicture&) = delete;
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

// The fitted picture as 8-bit sRGB with an opaque alpha band.
vips::VImage toOpaqueRgba(vips::VImage image, const std::array<std::uint8_t, 3>& background) {
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB || image.format() != VIPS_FORMAT_UCHAR) {
    // Grey, 16-bit, CMYK, Lab and the like; extra bands (alpha) come along.
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (image.has_alpha()) {
    image = image.flatten(vips::VImage::option()->set(
        "background", std::vector<double>{double(background[0]), double(background[1]), double(background[2])}));
  }
  if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  return image.bandjoin_const({255});
}

// Debian's libvips keeps five loaders in modules that it loads at start-up:
// HEIF/AVIF, and ImageMagick, PDF, OpenSlide and JPEG XL, which it marks
// as not made for untrusted files, so that tessprep turns them off anyway.
// Loading them (ImageMagick and poppler among their libraries) takes a
// third of a whole run. Only a HEIF or AVIF file, an ISO media file with
// "ftyp" at offset 4, gets them.
bool mayNeedModules(const std::string& path) {
  const std::string start = regularFileStart(path, 8);
  return start.size() == 8 && start.compare(4, 4, "ftyp") == 0;
}

// The rows libvips hands over, gathered into `picture`; every band whose
// rows are all there is passed to `bandReady`.
struct BandWriter {
  RgbaPicture& picture;
  const BandReady& bandReady;
  int bands;
  int rowsDone = 0;
  int bandsDone = 0;
  std::exception_ptr failure;
};

int writeRows(VipsRegion* region, VipsRect* area, void* data) {
  auto& writer = *static_cast<BandWriter*>(data);
  try {
    RgbaPicture& picture = writer.picture;
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 4;
    for (int y = area->top; y < area->top + area->height; ++y) {
      // The area spans whole rows: its row y starts bpl bytes a row down.
      const VipsPel* row =
          region->data + static_cast<std::size_t>(region->bpl) * static_cast<std::size_t>(y - region->valid.top);
      std::copy(row, row + rowBytes, picture.pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes) * y);
    }
    writer.rowsDone = area->top + area->height;
    for (;;) {
      const int top = picture.height * writer.bandsDone / writer.bands;
      const int bottom = picture.height * (writer.bandsDone + 1) / writer.bands;
      if (writer.bandsDone == writer.bands || bottom > writer.rowsDone) break;
      // A band with a hole in it goes no further: the load fails anyway.
      for (const std::string& warning : libraryWarnings) {
        if (isHoleInThePicture(warning)) return 0;
      }
      if (writer.bandReady) writer.bandReady(picture, top, bottom);
      ++writer.bandsDone;
    }
    return 0;
  } catch (...) {
    writer.failure = std::current_exception();
    return -1;
  }
}

}  // namespace

LibraryStart libraryStartFor(const std::string& picturePath) {
  return mayNeedModules(picturePath) ? LibraryStart::WithModules : LibraryStart::WithoutModules;
}

ImageLibrary::ImageLibrary(const char* programName, const std::string& picturePath)
    : ImageLibrary(programName, libraryStartFor(picturePath)) {}

ImageLibrary::ImageLibrary(const char* programName, LibraryStart start) {
  // libvips looks for its modules under $VIPSHOME/lib; a home that cannot
  // hold a directory leaves them out. A VIPSHOME the user set is kept.
  if (start == LibraryStart::WithoutModules) ::setenv("VIPSHOME", "/dev/null", 0);
  if (VIPS_INIT(programName) != 0) throw PrepareError("cannot start the image library (libvips)");
  // Loaders that libvips does not vouch for with hostile files (PDF, SVG,
  // FITS, raw matrices and others) stay off: tessprep is run on pictures
  // from anywhere.
  vips_block_untrusted_set(TRUE);
  // Raw matrices of numbers as text are no pictures either (libvips does
  // not mark that loader).
  vips_operation_block_set("VipsForeignLoadMatrix", TRUE);
  // Nothing to gain from keeping operations (no picture is read twice), and
  // a loader kept would close (and tell what it met) only at the end.
  vips_cache_set_max(0);
  // Decoding a picture is one stream: beyond two threads, the others only
  // wait (and take memory). VIPS_CONCURRENCY, when set, decides instead.
  if (std::getenv("VIPS_CONCURRENCY") == nullptr) vips_concurrency_set(2);
  g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), collectWarning,
                    nullptr);
}

ImageLibrary::~ImageLibrary() { vips_shutdown(); }

int bandCountFor(int height) { return std::clamp(height / kShortestBand, 1, kMostBands); }

void loadPicture(const std::string& path, const FitRequest& request, const std::array<std::uint8_t, 3>& background,
                 RgbaPicture& picture, const BandReady& bandReady) {
  checkIsPictureFile(path);
  const OpenPicture file(path);
  libraryWarnings.clear();
  vips_error_clear();  // nothing of the picture before reaches this one's message
  try {
    {
      const vips::VImage image =
          toOpaqueRgba(fitPicture(vips::VSource::new_from_descriptor(file.descriptor()), request, path), background);
      const long long pixelCount = static_cast<long long>(image.width()) * image.height();
      if (pixelCount > kLargestPicture) {
        throw PrepareError(path + ": fitted to " + std::to_string(image.width()) + " x " +
                           std::to_string(image.height()) + " it would have more than " +
                           std::to_string(kLargestPicture) + " pixels; give a smaller --size");
      }
      picture.width = image.width();
      picture.height = image.height();
      picture.pixels.assign(static_cast<std::size_t>(pixelCount) * 4, 0);
      // libvips computes the picture on its threads and hands the rows over
      // in order from the top; each band of them goes on at once, to be
      // worked on while the next ones decode.
      BandWriter writer{picture, bandReady, bandCountFor(picture.height), 0, 0, nullptr};
      if (vips_sink_disc(image.get_image(), writeRows, &writer) != 0) {
        if (writer.failure) std::rethrow_exception(writer.failure);
        throw vips::VError();
      }
    }
    // Some loaders (libjpeg's) report what they met only as the picture
    // closes, above.
    for (const std::string& warning : libraryWarnings) {
      if (isHoleInThePicture(warning)) {
        throw PrepareError(path + ": cannot read the picture: part of it cannot be decoded" + reasons());
      }
    }
    picture.warnings = libraryWarnings;
  } catch (const vips::VError& error) {
    throw PrepareError(path + ": cannot read the picture: " + libraryMessage(error) + reasons());
  }
}

}  // namespace tesselor::prepare
