/*
 * Checks the index that IconIndexWriter writes for a scan area: one record per step of 30 in x and
 * y, row by row, each naming an icon image file and the icon's number in it. Most tests go through
 * the fixture's write(), which runs the writer against an in-memory file system and hands back the
 * .TIX bytes; parseRecords() then splits these into Records while checking their layout. The
 * parameterized suites cover how areas round to rows and columns, and hold indexGridOf() against
 * what the writer really produces. Further tests cover long names, a full disk and a failed
 * create.
 */
#include "converter/icon_index_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "converter/options.h"
#include "converter/scan_area.h"
#include "platform/memory_file_system.h"
#include "platform/numbered_error.h"
#include "support/error_code.h"
#include "support/param_names.h"

namespace tesselor {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One decoded index record. The fixed bytes and the padding are checked during parsing and not
// kept.
struct Record {
  Bytes position;  // bytes 0 to 3
  // Byte 4. It runs from 1 to 60 and starts again at 1 with each new icon image file.
  int iconNumber = 0;
  std::string name;
  // Length of the whole record in the file, not of the name: 36 for names of up to 12 characters,
  // one more for each character beyond that.
  std::size_t size = 0;
};

// Splits an index file into its records, checking the fixed bytes and the
// zero padding of each.
std::vector<Record> parseRecords(const Bytes& file) {
  std::vector<Record> records;
  std::size_t at = 0;
  while (at < file.size()) {
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. The
    // break below therefore has to stop the loop itself before the fixed offsets are read past the
    // end.
    EXPECT_GE(file.size() - at, 36u) << "record " << records.size() + 1;
    if (file.size() - at < 36) break;
    Record record;
    record.position.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 4));
    record.iconNumber = file[at + 4];
    EXPECT_EQ(
        Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 5), file.begin() + static_cast<std::ptrdiff_t>(at + 13)),
        (Bytes{0, 0, 0, 15, 0, 0, 8, 1}))
        << "record " << records.size() + 1;
    // One byte holds the length, so a name can have at most 255 characters.
    const std::size_t length = file[at + 13];
    // 14 bytes stand before the name and 10 zeros end the record, with the name field at least 12
    // wide. A name of 11 gives 24 + 12 = 36, one of 13 gives 24 + 13 = 37.
    record.size = 24 + std::max<std::size_t>(length, 12);
    // The first check covers only the smallest record; a long name needs this second one before
    // its bytes are copied.
    if (at + record.size > file.size()) {
      ADD_FAILURE() << "record " << records.size() + 1 << " cut short";
      break;
    }
    record.name.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 14),
                       file.begin() + static_cast<std::ptrdiff_t>(at + 14 + length));
    // Covers the unused part of the name field and the closing zeros together: for an 11-character
    // name, bytes 25 to 35.
    for (std::size_t i = at + 14 + length; i < at + record.size; ++i) {
      EXPECT_EQ(file[i], 0) << "padding of record " << records.size() + 1;
    }
    records.push_back(record);
    at += record.size;
  }
  return records;
}

// Low byte first, two bytes per coordinate: x 540 is 0x021C and becomes 1C 02. Values must lie
// between 0 and 65535.
Bytes positionBytes(int x, int y) {
  return Bytes{static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(x >> 8),
               static_cast<std::uint8_t>(y & 0xFF), static_cast<std::uint8_t>(y >> 8)};
}

class IconIndexWriterTest : public ::testing::Test {
 protected:
  // Returns a reference to the contents held for this base name, so a caller that writes the same
  // name twice must copy the first result. When the writer raises an error, nothing is returned
  // and the tests read the contents from files themselves.
  const Bytes& write(const ScanArea& area, bool scale = false, const std::string& baseName = "PICTURE",
                     bool backwards = false) {
    Options options;
    options.scale = scale;
    options.backwards = backwards;
    IconIndexWriter writer(files);
    writer.writeIconIndex(options, area, baseName);
    writer.close();
    return files.contents(baseName + ".TIX");
  }
  MemoryFileSystem files;
};

TEST_F(IconIndexWriterTest, A60By60AreaGivesFourRecords) {
  const Bytes& file = write(ScanArea{0, 0, 60, 60});
  ASSERT_EQ(file.size(), 4u * 36);

  // Position 0,0, icon number 1, the eight fixed bytes, then the name length 0x0B = 11.
  Bytes first{0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x08, 0x01, 0x0B};
  for (char c : std::string("PICTURE.ico")) first.push_back(static_cast<std::uint8_t>(c));
  // 14 + 11 bytes are in place, so 11 zeros fill the record to 36.
  first.insert(first.end(), 11, 0);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 36), first);

  const std::vector<Bytes> heads{{0x00, 0x00, 0x00, 0x00, 1},
                                 {0x1E, 0x00, 0x00, 0x00, 2},
                                 {0x00, 0x00, 0x1E, 0x00, 3},
                                 {0x1E, 0x00, 0x1E, 0x00, 4}};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(36 * k),
                    file.begin() + static_cast<std::ptrdiff_t>(36 * k + 5)),
              heads[k])
        << "record " << k + 1;
    // From byte 5 on the four records are identical, as they all name the same image file.
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(36 * k + 5),
                    file.begin() + static_cast<std::ptrdiff_t>(36 * k + 36)),
              Bytes(first.begin() + 5, first.end()))
        << "record " << k + 1;
  }
}

// 630 / 30 = 21 a row and 330 / 30 = 11 rows make 231 records; at 60 icons a file the last 51 fall
// in the fourth file.
TEST_F(IconIndexWriterTest, The630By330AreaGives231RecordsInFourFiles) {
  const Bytes& file = write(ScanArea{0, 0, 630, 330});
  EXPECT_EQ(file.size(), 231u * 36);
  const std::vector<Record> records = parseRecords(file);
  ASSERT_EQ(records.size(), 231u);

  struct Telling {
    // Counted from 1, hence the - 1 when it indexes the vector.
    std::size_t record;
    Bytes position;
    int iconNumber;
    std::string name;
  };
  // Picked around the places where something changes: x passing 255, a row ending, an image file
  // ending. Record 61 has index 60, so x = 30 * (60 mod 21) = 540 and y = 30 * (60 div 21) = 60,
  // while its icon number returns to 1.
  for (const Telling& t : {Telling{9, {0xF0, 0x00, 0x00, 0x00}, 9, "PICTURE.ico"},
                           Telling{10, {0x0E, 0x01, 0x00, 0x00}, 10, "PICTURE.ico"},
                           Telling{21, {0x58, 0x02, 0x00, 0x00}, 21, "PICTURE.ico"},
                           Telling{22, {0x00, 0x00, 0x1E, 0x00}, 22, "PICTURE.ico"},
                           Telling{60, {0xFE, 0x01, 0x3C, 0x00}, 60, "PICTURE.ico"},
                           Telling{61, {0x1C, 0x02, 0x3C, 0x00}, 1, "PICTUR1.ICO"},
                           Telling{190, {0x00, 0x00, 0x0E, 0x01}, 10, "PICTUR3.ICO"},
                           Telling{231, {0x58, 0x02, 0x2C, 0x01}, 51, "PICTUR3.ICO"}}) {
    const Record& r = records[t.record - 1];
    EXPECT_EQ(r.position, t.position) << "record " << t.record;
    EXPECT_EQ(r.iconNumber, t.iconNumber) << "record " << t.record;
    EXPECT_EQ(r.name, t.name) << "record " << t.record;
  }
  // Indexes 119 and 120 are records 120 and 121, the two sides of the change from the second to
  // the third file.
  EXPECT_EQ(records[119].name, "PICTUR1.ICO");
  EXPECT_EQ(records[120].name, "PICTUR2.ICO");
  EXPECT_EQ(records[120].iconNumber, 1);
}

// The area is halved to 150 by 100, but the positions still advance by 30 and are not halved: x
// stops before 150, y before 100.
TEST_F(IconIndexWriterTest, OptionSOn300By200GivesFourRowsOfFive) {
  const std::vector<Record> records = parseRecords(write(ScanArea{0, 0, 300, 200}, true));
  ASSERT_EQ(records.size(), 20u);
  std::size_t k = 0;
  for (int y : {0, 30, 60, 90}) {
    for (int x : {0, 30, 60, 90, 120}) {
      EXPECT_EQ(records[k].position, positionBytes(x, y)) << "record " << k + 1;
      EXPECT_EQ(records[k].iconNumber, static_cast<int>(k + 1));
      ++k;
    }
  }
}

// The test takes perRow * rows as the record count, so an area without height is entered as 1 by 1
// however wide it is.
struct CountCase {
  ScanArea area;
  bool scale;
  std::size_t perRow;
  std::size_t rows;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CountCase.
void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.area.left << "," << c.area.top << "," << c.area.right << "," << c.area.bottom << (c.scale ? " S" : "");
}

class RecordCount : public IconIndexWriterTest, public ::testing::WithParamInterface<CountCase> {};

// Record k, counted from 0, must lie in column k mod perRow and row k div perRow, so a wrong row
// length shows up even when the total happens to agree.
TEST_P(RecordCount, RoundsRowsAndColumnsUp) {
  const CountCase& c = GetParam();
  const std::vector<Record> records = parseRecords(write(c.area, c.scale));
  ASSERT_EQ(records.size(), c.perRow * c.rows);
  for (std::size_t k = 0; k < records.size(); ++k) {
    EXPECT_EQ(records[k].position,
              positionBytes(static_cast<int>(30 * (k % c.perRow)), static_cast<int>(30 * (k / c.perRow))))
        << "record " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    IconIndexWriter, RecordCount,
    ::testing::Values(
        // W = 195 gives 7 a row; H = 75 gives 3 rows.
        CountCase{ScanArea{0, 0, 195, 75}, false, 7, 3},
        // With S a width of 75 ends the row at x 60 (60 >= 37.5).
        CountCase{ScanArea{0, 0, 75, 60}, true, 2, 1},
        // Halves kept: half of 61 is 30.5, so x 30 still fits in the row.
        CountCase{ScanArea{0, 0, 61, 121}, true, 2, 3}, CountCase{ScanArea{0, 0, 60, 120}, true, 1, 2},
        // No width: one record per row, all at x 0.
        CountCase{ScanArea{90, 0, 90, 90}, false, 1, 3}, CountCase{ScanArea{200, 0, 120, 90}, false, 1, 3},
        // No height: exactly one record.
        CountCase{ScanArea{0, 90, 300, 90}, false, 1, 1}, CountCase{ScanArea{0, 90, 300, 30}, false, 1, 1},
        CountCase{ScanArea{0, 0, 0, 0}, true, 1, 1}),
    testing::PrintedName());

// The first file keeps the whole base name with .ico; later ones replace its last character by the
// counter and end in .ICO. ABCDEFG10.ICO thus has 13 characters, one more than the 12 that fit a
// 36-byte record.
TEST_F(IconIndexWriterTest, AnEightCharacterBaseNameFromTheTenthNumberedFileGives37ByteRecords) {
  // 21 a row, 30 rows: 630 records, of which 601 to 630 name the tenth file.
  const Bytes& file = write(ScanArea{0, 0, 630, 900}, false, "ABCDEFGH");
  EXPECT_EQ(file.size(), 600u * 36 + 30 * 37);
  const std::vector<Record> records = parseRecords(file);
  ASSERT_EQ(records.size(), 630u);
  EXPECT_EQ(records[0].name, "ABCDEFGH.ico");  // 12 characters, no padding
  EXPECT_EQ(records[0].size, 36u);
  EXPECT_EQ(records[60].name, "ABCDEFG1.ICO");
  EXPECT_EQ(records[599].name, "ABCDEFG9.ICO");
  EXPECT_EQ(records[599].iconNumber, 60);
  EXPECT_EQ(records[600].name, "ABCDEFG10.ICO");
  EXPECT_EQ(records[600].size, 37u);
  EXPECT_EQ(records[600].iconNumber, 1);
  // The 600 records before it are all 36 bytes long, so this is the length byte of record 601.
  EXPECT_EQ(file[600 * 36 + 13], 13);
  // Record 601 lies at x 30 * (600 mod 21) = 360, y 30 * (600 div 21) = 840.
  EXPECT_EQ(records[600].position, positionBytes(360, 840));
}

// Dropping the E leaves 6 characters, and 6 + 2 + 4 = 12 still fits the name field.
TEST_F(IconIndexWriterTest, ASevenCharacterBaseNameWithATwoDigitCounterStays36Bytes) {
  const std::vector<Record> records = parseRecords(write(ScanArea{0, 0, 630, 900}));
  ASSERT_EQ(records.size(), 630u);
  EXPECT_EQ(records[600].name, "PICTUR10.ICO");
  EXPECT_EQ(records[600].size, 36u);
}

// The counter replaces the only character, so nothing of the base name remains.
TEST_F(IconIndexWriterTest, AOneCharacterBaseNameNamesNumberedFilesByDigits) {
  const std::vector<Record> records = parseRecords(write(ScanArea{0, 0, 300, 210}, false, "P"));
  ASSERT_EQ(records.size(), 70u);
  EXPECT_EQ(records[59].name, "P.ico");
  EXPECT_EQ(records[60].name, "1.ICO");
  EXPECT_EQ(records[60].size, 36u);
}

TEST_F(IconIndexWriterTest, OptionBGivesTheSameIndex) {
  // A copy, since the second write goes to the same PICTURE.TIX and a reference could show the new
  // bytes on both sides.
  const Bytes forward = write(ScanArea{0, 0, 630, 330});
  EXPECT_EQ(write(ScanArea{0, 0, 630, 330}, false, "PICTURE", true), forward);
}

TEST_F(IconIndexWriterTest, AnExistingIndexIsOverwritten) {
  // Longer than the 36 bytes written next, so any old bytes left behind would show in the size.
  files.addFile("PICTURE.TIX", std::string(1000, 'x'));
  EXPECT_EQ(write(ScanArea{0, 0, 30, 30}).size(), 36u);
}

TEST_F(IconIndexWriterTest, AFullDiskRaises61AndKeepsTheRecordsWritten) {
  // Room for five whole records and 10 bytes of the sixth, 190 bytes in all.
  files.failWritesAfter(36 * 5 + 10, errorcode::DiskFull);
  EXPECT_EQ(testing::errorCodeOf([&] { write(ScanArea{0, 0, 630, 330}); }), errorcode::DiskFull);
  const Bytes& file = files.contents("PICTURE.TIX");
  ASSERT_EQ(file.size(), 36u * 5 + 10);
  // Only the whole records are parsed; the 10-byte rest would fail the size check in
  // parseRecords().
  EXPECT_EQ(parseRecords(Bytes(file.begin(), file.begin() + 36 * 5)).size(), 5u);
}

TEST_F(IconIndexWriterTest, AnIndexThatCannotBeCreatedRaisesItsCode) {
  files.failCreates(errorcode::PermissionDenied);
  EXPECT_EQ(testing::errorCodeOf([&] { write(ScanArea{0, 0, 60, 60}); }), errorcode::PermissionDenied);
}

TEST_F(IconIndexWriterTest, ANameLongerThanItsLengthByteRaisesBadFileName) {
  // 251 characters and ".ico" make a name of 255, which fits; 252 make 256.
  EXPECT_EQ(parseRecords(write(ScanArea{0, 0, 30, 30}, false, std::string(251, 'A')))[0].name.size(), 255u);
  EXPECT_EQ(testing::errorCodeOf([&] {
              write(ScanArea{0, 0, 630, 330}, false, std::string(252, 'A'));
            }),
            errorcode::BadFileName);
}

// The one grid the writer, the warnings and the summary take, worked by hand
// from the index's row and stop rules; the file written holds exactly its
// records, at its positions, and names as many icon image files as 60-icon
// files hold them.
struct GridCase {
  const char* name;
  ScanArea area;
  bool scale;
  // records is not always columns * rows: an area 300 wide without height has 10 columns and 1 row
  // but a single record. files is records / 60 rounded up, so 294 gives 5.
  std::int32_t columns, rows, records, files;
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

// clang-format off
const GridCase kGrids[] = {
    {"TheWideModesDefault", {0, 0, 630, 330}, false, 21, 11, 231, 4},
    {"TwoHundredNinetyFourIconsInFiveFiles", {0, 0, 630, 420}, false, 21, 14, 294, 5},
    {"TheWholeWideScreen", {0, 0, 630, 480}, false, 21, 16, 336, 6},
    {"AWidthOf195RoundsUpToSeven", {0, 0, 195, 30}, false, 7, 1, 7, 1},
    {"OptionSHalvesBoth", {0, 0, 300, 200}, true, 5, 4, 20, 1},
    {"OptionSKeepsHalves", {0, 0, 75, 60}, true, 2, 1, 2, 1},   // 60 >= 37.5 ends the row
    {"NoWidthGivesOneARow", {100, 0, 40, 90}, false, 1, 3, 3, 1},
    {"NoHeightGivesOneRecord", {0, 90, 300, 90}, false, 10, 1, 1, 1},
};
// clang-format on

class IndexGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(IndexGridTest, IsWhatTheWriterWrites) {
  const GridCase& c = GetParam();
  Options options;
  options.scale = c.scale ? 1 : 0;
  // Worked out from the options and area alone, before anything is written, then compared with the
  // same expected numbers as the file.
  const IndexGrid grid = indexGridOf(options, c.area);
  EXPECT_EQ(grid.columns, c.columns);
  EXPECT_EQ(grid.rows, c.rows);
  EXPECT_EQ(grid.records, c.records);

  MemoryFileSystem files;
  IconIndexWriter writer(files);
  writer.writeIconIndex(options, c.area, "PIC");
  writer.close();
  const std::vector<Record> records = parseRecords(files.contents("PIC.TIX"));
  ASSERT_EQ(records.size(), static_cast<std::size_t>(c.records));
  EXPECT_EQ(writer.recordsWritten(), c.records);
  EXPECT_EQ(writer.filesNamed(), c.files);
  // Counted from 0. For 231 records in 21 columns it is 230, which lies at x 30 * 20 = 600 and y
  // 30 * 10 = 300.
  const std::int32_t last = c.records - 1;
  EXPECT_EQ(records.back().position, positionBytes(30 * (last % c.columns), 30 * (last / c.columns)));
}

INSTANTIATE_TEST_SUITE_P(Areas, IndexGridTest, ::testing::ValuesIn(kGrids), testing::PrintedName());

}  // namespace
}  // namespace tesselor
