// Writes the whole-run benchmark's pictures with giflib: photo-like pictures
// for each display mode. Their names end in a letter, so that the numbered
// icon file names (M12PI1.ico, ...) never meet the first one (M12PIC.ico).
// Usage: make_pictures DIRECTORY

#include <fstream>
#include <string>

#include "support/gif_fixtures.h"

int main(int argc, char** argv) {
  using namespace tesselor::testing;
  const std::string directory = argc > 1 ? argv[1] : ".";
  struct Job {
    const char* name;
    int width, height, bits;
  } jobs[] = {{"M13PIC.GIF", 320, 200, 8}, {"M12PIC.GIF", 640, 480, 4}, {"M11PIC.GIF", 640, 480, 1}};
  for (const Job& job : jobs) {
    const Bytes gif = encodeWithGiflib(photoLikePicture(job.width, job.height, job.bits, 7));
    std::ofstream out(directory + "/" + job.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(gif.data()), static_cast<std::streamsize>(gif.size()));
  }
  return 0;
}
