// Reads at an offset, directory listings and exact opens, the same cases
// against the file layer in memory and on the disk; links and special files
// on the disk alone.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/disk_file_system.h"
#include "platform/memory_file_system.h"
#include "platform/numbered_error.h"
#include "support/error_code.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

namespace fs = std::filesystem;

// One file layer with a way to put files in it.
class Layer {
 public:
  // Must be virtual: the fixture owns its layer through a pointer to this base, and DiskLayer
  // restores the working directory in its destructor.
  virtual ~Layer() = default;
  virtual FileSystem& files() = 0;
  virtual void add(const std::string& name, const std::string& contents) = 0;
};

class MemoryLayer : public Layer {
 public:
  FileSystem& files() override { return files_; }
  void add(const std::string& name, const std::string& contents) override { files_.addFile(name, contents); }

 private:
  MemoryFileSystem files_;
};

// Works from inside a scratch directory, as the programs do.
class DiskLayer : public Layer {
 public:
  // previous_ takes the old working directory in the initializer list, before the body moves the
  // process into scratch_. File names in the tests can then stay relative for both layers.
  DiskLayer() : previous_(fs::current_path()) { fs::current_path(scratch_.path()); }
  // Runs before the members are destroyed, so the process has left the scratch directory by the
  // time scratch_ goes.
  ~DiskLayer() override { fs::current_path(previous_); }
  FileSystem& files() override { return files_; }
  void add(const std::string& name, const std::string& contents) override {
    // A plain name such as "a.ico" has an empty parent path, which is no directory to create, so
    // "." stands in and is left as it is.
    fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
    // The temporary stream closes at the end of the statement, so the contents are written out
    // before a test opens the file.
    std::ofstream(name, std::ios::binary) << contents;
  }

 private:
  testing::ScratchDirectory scratch_;
  fs::path previous_;
  DiskFileSystem files_;
};

struct LayerKind {
  const char* name;
  // A plain function pointer keeps the parameter copyable, and lets each test build its own layer
  // while it runs.
  std::unique_ptr<Layer> (*make)();
};

void PrintTo(const LayerKind& kind, std::ostream* out) { *out << kind.name; }

class FileLayerReads : public ::testing::TestWithParam<LayerKind> {
 protected:
  void SetUp() override { layer_ = GetParam().make(); }
  FileSystem& files() { return layer_->files(); }
  std::unique_ptr<Layer> layer_;
};

// The text is cut to the count readAt returned, so its length checks that count. A '#' in it would
// show a byte counted but not filled in. Ten bytes read at 8 for 4 give a count of 2 and "89".
std::string readAtText(ByteSource& source, std::uint64_t offset, std::size_t count) {
  std::vector<std::uint8_t> bytes(count, '#');
  const std::size_t got = source.readAt(offset, bytes);
  return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got));
}

TEST_P(FileLayerReads, AReadAtAnOffsetGivesWhatTheFileHoldsThereAndLeavesThePositionAlone) {
  layer_->add("PIC.ico", "0123456789");
  const std::unique_ptr<ByteSource> source = files().openForReading("PIC.ico");
  EXPECT_EQ(readAtText(*source, 3, 4), "3456");
  EXPECT_EQ(readAtText(*source, 8, 4), "89") << "fewer bytes where the file ends";
  EXPECT_EQ(readAtText(*source, 10, 4), "");
  // An offset far past the end is an empty read, not an error, just as at offset 10, the exact
  // end.
  EXPECT_EQ(readAtText(*source, std::uint64_t{1} << 62, 4), "");
  EXPECT_EQ(readAtText(*source, 0, 0), "");
  std::array<std::uint8_t, 3> start{};
  ASSERT_EQ(source->read(start.data(), start.size()), 3u);
  EXPECT_EQ(std::string(start.begin(), start.end()), "012") << "the read position did not move";
  EXPECT_EQ(readAtText(*source, 1, 2), "12") << "nor does a read move the offsets";
}

TEST_P(FileLayerReads, AListingNamesEveryEntryOfTheDirectoryOnce) {
  layer_->add("a.ico", "a");
  layer_->add("B.ICO", "b");
  // "sub" is never added by itself: it exists only through the names of its two files, yet must be
  // listed once.
  layer_->add("sub/c.ico", "c");
  layer_->add("sub/d.ico", "d");
  std::vector<std::string> names = files().listDirectory("");
  // Sorted because the test relies on no listing order; 'B' (66) comes before 'a' (97).
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.ICO", "a.ico", "sub"}));
  names = files().listDirectory("sub");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c.ico", "d.ico"}));
  EXPECT_EQ(testing::errorCodeOf([&] { files().listDirectory("none"); }), errorcode::PathNotFound);
}

TEST_P(FileLayerReads, AnExactOpenTriesNoOtherCase) {
  layer_->add("pic.ico", "lower");
  const std::unique_ptr<ByteSource> source = files().openExactly("pic.ico");
  EXPECT_EQ(source->size(), 5u);
  EXPECT_EQ(readAtText(*source, 0, 5), "lower");
  EXPECT_EQ(testing::errorCodeOf([&] { files().openExactly("PIC.ICO"); }), errorcode::FileNotFound);
  EXPECT_EQ(files().linkTarget("pic.ico"), std::nullopt);
  // A missing name gives the same empty answer as an ordinary file, so linkTarget cannot tell
  // whether a file exists.
  EXPECT_EQ(files().linkTarget("none"), std::nullopt);
}

// The lambdas wrap a bare new because they must return exactly unique_ptr<Layer> to convert to the
// make pointer.
INSTANTIATE_TEST_SUITE_P(BothLayers, FileLayerReads,
                         ::testing::Values(LayerKind{"InMemory",
                                                     [] { return std::unique_ptr<Layer>(new MemoryLayer); }},
                                           LayerKind{"OnDisk", [] { return std::unique_ptr<Layer>(new DiskLayer); }}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(DiskFileLayer, AnExactOpenRefusesLinksAndSpecialFilesWithoutWaiting) {
  DiskLayer layer;
  FileSystem& files = layer.files();
  layer.add("PIC.ico", "icons");
  fs::create_symlink("PIC.ico", "L.ico");
  fs::create_symlink("../outside", "O.ico");
  fs::create_directory("D.ico");
  // A blocking open of a pipe with no writer would wait forever, so a wrong openExactly would hang
  // here.
  ASSERT_EQ(::mkfifo("F.ico", 0600), 0);
  EXPECT_EQ(files.linkTarget("L.ico"), "PIC.ico");
  EXPECT_EQ(files.linkTarget("O.ico"), "../outside");
  EXPECT_EQ(files.linkTarget("PIC.ico"), std::nullopt);
  for (const char* name : {"L.ico", "O.ico", "D.ico", "F.ico"}) {
    EXPECT_EQ(testing::errorCodeOf([&] { files.openExactly(name); }), errorcode::PathFileAccessError) << name;
  }
  EXPECT_EQ(files.openForReading("L.ico")->size(), 5u) << "an ordinary open follows the link";
}

TEST(DiskFileLayer, AReadAtAnOffsetTakesOnlyWhatItAsksOfAHugeSparseFile) {
  DiskLayer layer;
  layer.add("BIG.ico", "start");
  // Growing the file fills it with zeros up to 64 GiB, too much for a read that loads the whole
  // file first.
  fs::resize_file("BIG.ico", std::uintmax_t{64} << 30);
  const std::unique_ptr<ByteSource> source = layer.files().openExactly("BIG.ico");
  // Starts 3 bytes before the end and asks for 8, so 3 zeros come back; the offset does not fit in
  // 32 bits.
  EXPECT_EQ(readAtText(*source, (std::uint64_t{64} << 30) - 3, 8), std::string(3, '\0'));
  EXPECT_EQ(readAtText(*source, 1, 3), "tar");
}

}  // namespace
}  // namespace tesselor
