// tessprep --icons in the batch's long-lived workers: each picture starts
// where the worker started, with nothing left open by the one before and
// the converter as fresh as in a process of its own. (The workers' signals
// under --icons: robustness_test.cpp.)

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "picture_files.h"
#include "prepare/batch_workers.h"
#include "prepare/icon_set_maker.h"
#include "prepare/palette_mapping.h"
#include "support/process_runner.h"

namespace tesselor::testing {
namespace {

namespace fs = std::filesystem;
using prepare::IconSetPlan;
using prepare::IconSetResult;
using prepare::IndexedPicture;

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The open descriptors of this process and what each is, one a line.
std::string openDescriptors() {
  std::map<int, std::string> open;
  DIR* listing = ::opendir("/proc/self/fd");
  while (const dirent* entry = listing == nullptr ? nullptr : ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    char target[PATH_MAX] = {};
    const ssize_t size = ::readlink(("/proc/self/fd/" + name).c_str(), target, sizeof target - 1);
    open[std::stoi(name)] = size > 0 ? std::string(target, static_cast<std::size_t>(size)) : "?";
  }
  if (listing != nullptr) ::closedir(listing);
  std::string text;
  for (const auto& [descriptor, what] : open) text += std::to_string(descriptor) + " " + what + "\n";
  return text;
}

std::string currentDirectory() {
  char path[PATH_MAX] = {};
  return ::getcwd(path, sizeof path) == nullptr ? "?" : path;
}

// A mode 1 picture of reference colour values, 120 x 90: 4 x 3 icons.
IndexedPicture referencePicture(int seed) {
  IndexedPicture picture;
  picture.width = 120;
  picture.height = 90;
  picture.bitsPerPixel = 4;
  for (int value = 0; value < 16; ++value) picture.colourTable.push_back(prepare::storedReferenceColour(value));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x)
      picture.indices.push_back(static_cast<std::uint8_t>((x / 3 + y * seed) % 16));
  }
  return picture;
}

// One worker (the batch held to one core) builds three folders one after
// another, the first picture again as the third. Each picture starts in
// the worker's first directory with the same descriptors open, and the
// third folder is the first byte for byte: nothing of a picture's folder,
// files or converter run is left for the next.
TEST(IconWorkers, StartEachPictureAsTheFirst) {
  ScratchDirectory directory;
  const std::vector<IndexedPicture> pictures{referencePicture(1), referencePicture(5), referencePicture(1)};
  const std::vector<IconSetPlan> plans{
      {"one.png", "one", "PIC"}, {"two.png", "two", "PIC"}, {"three.png", "three", "PIC"}};
  const prepare::PrepareOptions options;
  const prepare::PrepareInWorker make = [&](std::size_t index, std::ostream& output, std::ostream& errors) {
    output << ::getpid() << "\n" << currentDirectory() << "\n" << openDescriptors();
    try {
      IconSetResult result;
      prepare::buildIconFolder(options, plans[index], directory.path().string(), pictures[index], result);
      return result.icons == 12 ? 0 : 1;
    } catch (const std::exception& error) {
      errors << error.what();
      return 1;
    }
  };
  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const std::vector<prepare::PictureOutcome> outcomes = prepare::runInWorkers(
      {"one.png", "two.png", "three.png"}, std::vector<prepare::LibraryStart>(3), make,
      [](std::size_t, const prepare::PictureOutcome&) {}, prepare::EndingSignals::AtSafePoints);
  ::sched_setaffinity(0, sizeof before, &before);
  ASSERT_EQ(outcomes.size(), 3u);
  for (const prepare::PictureOutcome& outcome : outcomes) EXPECT_EQ(outcome.status, 0) << outcome.errors;
  const std::string first = outcomes[0].output;
  EXPECT_EQ(first.substr(first.find('\n') + 1, currentDirectory().size() + 1), currentDirectory() + "\n");
  EXPECT_NE(first.find(" pipe:["), std::string::npos) << first;  // the listing is the worker's
  EXPECT_EQ(outcomes[1].output, first);
  EXPECT_EQ(outcomes[2].output, first);
  // The converter's files, its index and the sheet, as the first time.
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory.path() / "one")) {
    const fs::path name = entry.path().filename();
    EXPECT_EQ(fileText(directory.path() / "three" / name), fileText(entry.path())) << name;
    ++files;
  }
  EXPECT_EQ(files, 5u);  // PIC.GIF, cordinat.tsf, PIC.ico, PIC.TIX, PIC-icons.png
  EXPECT_NE(fileText(directory.path() / "two" / "PIC.ico"), fileText(directory.path() / "one" / "PIC.ico"));
}

// One "/" between the directory and the folder however the directory was
// typed; the current directory adds nothing.
TEST(ShownFolder, JoinsTheDirectoryAndTheFolderWithOneSlash) {
  EXPECT_EQ(prepare::shownFolder(".", "a"), "a/");
  EXPECT_EQ(prepare::shownFolder("out", "a"), "out/a/");
  EXPECT_EQ(prepare::shownFolder("out/", "a"), "out/a/");
  EXPECT_EQ(prepare::shownFolder("/", "a"), "/a/");
}

}  // namespace
}  // namespace tesselor::testing
