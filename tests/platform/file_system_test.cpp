#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/disk_file_system.h"
#include "platform/input_file.h"
#include "platform/memory_file_system.h"
#include "platform/numbered_error.h"
#include "platform/output_file.h"
#include "support/error_code.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

using testing::ScratchDirectory;

// Runs the file layer from inside a scratch directory, as the programs do.
class DiskFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  std::string readAll(std::string_view name) {
    InputFile file(files_.openForReading(name));
    std::string text;
    for (int byte = file.readByte(); byte >= 0; byte = file.readByte()) text += static_cast<char>(byte);
    return text;
  }

  ScratchDirectory scratch_;
  std::filesystem::path previous_;
  DiskFileSystem files_;
};

TEST_F(DiskFiles, NamesTypedInCapitalsFindFilesWhateverTheirCase) {
  std::filesystem::create_directories("pics/Sub");
  scratch_.write("pic.gif", "lower");
  scratch_.write("pics/Sub/Tree.Gif", "nested");
  EXPECT_EQ(readAll("PIC.GIF"), "lower");
  EXPECT_EQ(readAll("PICS\\SUB\\TREE.GIF"), "nested");
  EXPECT_EQ(readAll("pics/sub/tree.gif"), "nested");
  EXPECT_EQ(files_.findExisting("PICS\\SUB\\TREE.GIF"), "pics/Sub/Tree.Gif");
}

TEST_F(DiskFiles, TheExactNameWinsOverOneThatDiffersInCase) {
  scratch_.write("PIC.GIF", "upper");
  scratch_.write("pic.gif", "lower");
  EXPECT_EQ(readAll("PIC.GIF"), "upper");
  EXPECT_EQ(readAll("pic.gif"), "lower");
}

TEST_F(DiskFiles, OpenFailuresRaiseTheirNumberedErrors) {
  std::filesystem::create_directories("dir.gif");
  EXPECT_EQ(testing::errorCodeOf([&] { files_.openForReading("NONE.GIF"); }), errorcode::FileNotFound);
  EXPECT_EQ(testing::errorCodeOf([&] { files_.openForReading("NODIR\\PIC.GIF"); }), errorcode::PathNotFound);
  EXPECT_EQ(testing::errorCodeOf([&] { files_.openForReading("DIR.GIF"); }), errorcode::PathFileAccessError);
  EXPECT_EQ(testing::errorCodeOf([&] { files_.createForWriting("dir.gif"); }), errorcode::PathFileAccessError);
  EXPECT_EQ(testing::errorCodeOf([&] { files_.createForWriting(std::string(300, 'A')); }), errorcode::BadFileName);
  EXPECT_EQ(testing::errorCodeOf([&] { files_.removeFile("NONE.TSF"); }), errorcode::FileNotFound);
}

TEST_F(DiskFiles, OutputGoesOutExactlyAndOverwrites) {
  scratch_.write("OUT.ico", std::string(5000, 'x'));
  {
    OutputFile out(files_.createForWriting("OUT.ico"), 16);
    for (int i = 0; i < 40; ++i) out.writeByte(static_cast<std::uint8_t>(i));
    out.writeWord(0x1E01);
    out.close();
  }
  const auto bytes = scratch_.read("OUT.ico");
  ASSERT_EQ(bytes.size(), 42u);
  EXPECT_EQ(bytes[39], 39);
  EXPECT_EQ(bytes[40], 0x01);
  EXPECT_EQ(bytes[41], 0x1E);
}

TEST_F(DiskFiles, RemovingFindsTheFileWhateverItsCase) {
  scratch_.write("CORDINAT.TSF", "1\r\n");
  files_.removeFile("cordinat.tsf");
  EXPECT_TRUE(scratch_.list().empty());
}

TEST_F(DiskFiles, AReadOnlyDirectoryRefusesNewFiles) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: permissions do not stop root from writing";
  ::chmod(".", 0555);
  const int code = testing::errorCodeOf([&] { files_.createForWriting("PIC.ico"); });
  ::chmod(".", 0755);
  EXPECT_EQ(code, errorcode::PermissionDenied);
}

TEST(MemoryFiles, AFullDiskKeepsWhatFitAndRaisesDiskFull) {
  MemoryFileSystem files;
  files.failWritesAfter(10, errorcode::DiskFull);
  int code = 0;
  try {
    OutputFile out(files.createForWriting("A.ico"), 4);
    for (int i = 0; i < 20; ++i) out.writeByte(1);
  } catch (const NumberedError& error) {
    code = error.code();
  }
  EXPECT_EQ(code, errorcode::DiskFull);
  EXPECT_EQ(files.contents("A.ico").size(), 10u);
}

TEST(InputFiles, ReadingPastTheEndYieldsNothingAndRaisesNothing) {
  MemoryFileSystem files;
  files.addFile("x", std::string_view("ab"));
  InputFile in(files.openForReading("X"), 1);
  EXPECT_EQ(in.readByte(), 'a');
  EXPECT_EQ(in.readByte(), 'b');
  EXPECT_EQ(in.readByte(), -1);
  EXPECT_EQ(in.readByte(), -1);
  EXPECT_TRUE(in.atEnd());
}

}  // namespace
}  // namespace tesselor
