/*
 * Checks how four coordinate fields are read from bytes or from a file, how a field's text becomes
 * a signed 16-bit number, and how four answers are written back as lines. The field tests hand
 * strings straight to readCoordinateFields, while the file tests go through readCoordinateFile
 * with an in-memory, an endless or a real disk file system. Small helpers turn a thrown
 * NumberedError into an int, so that one table column can hold either a result or a failure.
 * Number conversion is compared first with a table of written-out values, then with a digit-string
 * model that shares no code with textToNumber.
 */
#include "coordinate_file/coordinate_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/disk_file_system.h"
#include "platform/memory_file_system.h"
#include "platform/numbered_error.h"
#include "support/process_runner.h"

namespace tesselor {
namespace {

using namespace std::string_literals;  // "...\0..."s keeps byte 0

// The span borrows the string's storage, so the string must outlive every use of it. The length
// comes from size(), which keeps byte 0 and whatever follows it in the data.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

CoordinateTexts textsOf(const CoordinateFields& fields) {
  CoordinateTexts texts;
  for (std::size_t i = 0; i < fields.size(); ++i) texts[i] = fields[i].text;
  return texts;
}

// The error code readCoordinateFields raises, or 0 with the fields' texts.
int readFields(const std::string& contents, CoordinateTexts& fields) {
  try {
    const CoordinateFields read = readCoordinateFields(bytesOf(contents));
    fields = textsOf(read);
    for (const CoordinateField& field : read) {
      // No row of the table expects -1, so a field whose counted length and shown text disagree
      // fails its case even though nothing was thrown.
      if (field.length != field.text.size()) return -1;  // a short field is shown whole
    }
    return 0;
  } catch (const NumberedError& error) {
    return error.code();
  }
}

// A row that should succeed leaves out the error and gets 0; a row that should fail gives empty
// fields, which are then not compared.
struct FieldCase {
  const char* behaviour;
  std::string contents;
  CoordinateTexts fields;  // when error is 0
  int error = 0;
};

TEST(CoordinateFields, ReadAsTheFieldReaderDoes) {
  // Four fields are required, so input that joins lines can run out early: in "10\n20\n300\n190\n"
  // the LFs are dropped, the first field takes all the digits, and the second meets the end of the
  // file. Text straight after a closing quote shifts the rest instead: "1"x gives the fields 1 and
  // x, so the line with 3 becomes the fourth. Literals are split after \0 and \x1a where a digit
  // follows, because the escape would otherwise take that digit in.
  const std::vector<FieldCase> cases = {
      {"four lines ended by CR LF", "10\r\n20\r\n300\r\n190\r\n", {"10", "20", "300", "190"}},
      {"empty lines are empty fields", "0\r\n\r\n\r\n\r\n", {"0", "", "", ""}},
      {"commas end fields, the last at the end of the file", "1,2,3,4", {"1", "2", "3", "4"}},
      {"a quoted field holds commas and line ends", "\"a,b\r\nc\"  ,2\r\n3\r\n4\r\n", {"a,b\r\nc", "2", "3", "4"}},
      {"a closing quote's CR LF is consumed", "\"x\"\r\n\"y\"\r\n\"z\"  \r\n\"w\"\r\n", {"x", "y", "z", "w"}},
      {"a quoted field without its closing quote runs to the end",
       "1\r\n2\r\n3\r\n\"4,5\r\n",
       {"1", "2", "3", "4,5\r\n"}},
      {"text after a closing quote begins the next field", "\"1\"x\r\n2\r\n3\r\n", {"1", "x", "2", "3"}},
      {"an empty quoted field", "\"\"\r\n2\r\n3\r\n4\r\n", {"", "2", "3", "4"}},
      {"spaces and tabs at the start, spaces at the end, go",
       "  \t 10  \r\n 20\t\r\n3 0\r\n4\r\n",
       {"10", "20\t", "3 0", "4"}},
      {"a CR alone ends a line", "1\r2\r3\r4", {"1", "2", "3", "4"}},
      {"a second CR is an empty field", "1\r\r2\r3\r4", {"1", "", "2", "3"}},
      {"a stray LF is dropped", "1\n2\r\n3\r\n4\r\n5\r\n", {"12", "3", "4", "5"}},
      {"a CR right after a stray LF is dropped too", "1\n\r2\r\n3\r\n4\r\n5", {"12", "3", "4", "5"}},
      {"LF CR LF between lines disappears", "1\r\n\n\r\n2\r\n3\r\n4\r\n", {"1", "2", "3", "4"}},
      {"LF-only line ends make one long field", "10\n20\n300\n190\n", {}, errorcode::InputPastEndOfFile},
      {"byte 0 is dropped",
       "\0"
       "7\0"
       "5\r\n\0 2\r\n3\r\n4\r\n"s,
       {"75", "2", "3", "4"}},
      {"byte 0 inside quotes is kept", "\"a\0b\"\r\n2\r\n3\r\n4\r\n"s, {"a\0b"s, "2", "3", "4"}},
      {"Ctrl-Z ends the file",
       "1\r\n2\r\n3\r\n4\x1a"
       "5\r\n",
       {"1", "2", "3", "4"}},
      {"Ctrl-Z ends a quoted field", "1\r\n2\r\n3\r\n\"4\x1a\"", {"1", "2", "3", "4"}},
      {"Ctrl-Z before the fourth field",
       "1\r\n2\r\n\x1a"
       "3\r\n4\r\n",
       {},
       errorcode::InputPastEndOfFile},
      {"fewer than four fields", "1\r\n2\r\n3\r\n", {}, errorcode::InputPastEndOfFile},
      {"only spaces where the fourth field would be", "1\r\n2\r\n3\r\n   ", {}, errorcode::InputPastEndOfFile},
      {"an empty file", "", {}, errorcode::InputPastEndOfFile},
      {"what follows the fourth field is not read", "1\r\n2\r\n3\r\n4\r\nanything", {"1", "2", "3", "4"}},
  };
  for (const FieldCase& c : cases) {
    CoordinateTexts fields;
    EXPECT_EQ(readFields(c.contents, fields), c.error) << c.behaviour;
    // After an expected error the texts were never filled in, so there is nothing to compare.
    if (c.error == 0) {
      EXPECT_EQ(fields, c.fields) << c.behaviour;
    }
  }
}

std::string repeated(std::size_t count, char character) { return std::string(count, character); }

// The number of a field, or the negated error code.
int fieldNumber(const CoordinateField& field) {
  try {
    return field.value();
  } catch (const NumberedError& error) {
    return -1000 - error.code();
  }
}

// The first field alone varies. The three short lines after it show whether the reader finds its
// place again once the long field is over.
struct LongFieldCase {
  const char* behaviour;
  std::string firstField;  // followed by "\r\n2\r\n3\r\n4\r\n"
  int number;              // of the first field, or kOverflowCode
};
// Must be built with the same formula as fieldNumber's catch branch, or the overflow rows would
// stop matching.
constexpr int kOverflowCode = -1000 - errorcode::Overflow;

// However long a field is, all of it counts toward its number, and the
// fields after it are found where they are. Expected numbers are worked out
// by hand from the digits.
TEST(CoordinateFields, TheWholeOfALongFieldCounts) {
  // The zeros and exponents are paired so that neither can be cut off unnoticed. "0.", a million
  // zeros and 3 is 3 x 10^-1000001: E1000001 brings it to 3, while E1000000 leaves 0.3, which
  // rounds to 0. Likewise the final 1 after 60.5 and a million zeros is all that lifts the value
  // above the half, turning 60 (the even neighbour) into 61.
  const std::vector<LongFieldCase> cases = {
      {"32767 zeros then 90 is 90", repeated(32767, '0') + "90", 90},
      {"a million zeros then 90 is 90", repeated(1'000'000, '0') + "90", 90},
      {"a million zeros then 90.5 is 90, the even neighbour", repeated(1'000'000, '0') + "90.5", 90},
      {"60.5, a million zeros, then 1 is above the half: 61", "60.5" + repeated(1'000'000, '0') + "1", 61},
      {"60.5 then a million zeros is the half: 60", "60.5" + repeated(1'000'000, '0'), 60},
      {"a million sevens overflow", repeated(1'000'000, '7'), kOverflowCode},
      {"1, a million zeros, E-1000000 is 1", "1" + repeated(1'000'000, '0') + "E-1000000", 1},
      {"1, a million zeros, E-999999 is 10", "1" + repeated(1'000'000, '0') + "E-999999", 10},
      {"0., a million zeros, 3, E1000001 is 3", "0." + repeated(1'000'000, '0') + "3E1000001", 3},
      {"0., a million zeros, 3, E1000000 is 0.3: 0", "0." + repeated(1'000'000, '0') + "3E1000000", 0},
      {"an exponent of a million digits", "1E" + repeated(1'000'000, '9'), kOverflowCode},
      {"a negative exponent of a million digits", "1E-" + repeated(1'000'000, '9'), 0},
      {"a million tabs, then 45", repeated(1'000'000, '\t') + "45", 45},
      {"45, a million spaces, then 7 is 45", "45" + repeated(1'000'000, ' ') + "7", 45},
      {"a million zero bytes, then 45", repeated(1'000'000, '\0') + "45", 45},
      {"&H, a million zeros, 1E is 30", "&H" + repeated(1'000'000, '0') + "1E", 30},
      {"a quoted million zeros then 90", "\"" + repeated(1'000'000, '0') + "90\"", 90},
  };
  for (const LongFieldCase& c : cases) {
    const std::string contents = c.firstField + "\r\n2\r\n3\r\n4\r\n";
    const CoordinateFields fields = readCoordinateFields(bytesOf(contents));
    EXPECT_EQ(fieldNumber(fields[0]), c.number) << c.behaviour;
    // The kept text is bounded although the number above was worked out from the whole field, so
    // value() can't be replaced by converting the text.
    EXPECT_LE(fields[0].text.size(), kShownFieldLength) << c.behaviour;
    EXPECT_EQ(textsOf(fields)[1], "2") << c.behaviour;
    EXPECT_EQ(fields[3].value(), 4) << c.behaviour;
  }
}

TEST(CoordinateFields, ALongFieldShowsItsStartAndCountsItsLength) {
  // Two blanks before and three after the sevens must not be counted, or the length would come out
  // as 100,005 rather than 100,000.
  const std::string contents = "  " + repeated(100'000, '7') + "   \r\n2\r\n3\r\n4\r\n";
  const CoordinateFields fields = readCoordinateFields(bytesOf(contents));
  EXPECT_EQ(fields[0].length, 100'000u);  // without the blanks around it
  EXPECT_EQ(fields[0].text, repeated(kShownFieldLength, '7'));
}

TEST(CoordinateFile, IsFoundWhateverTheCaseOfItsName) {
  MemoryFileSystem files;
  files.addFile("CORDINAT.TSF", std::string_view("5\r\n6\r\n7\r\n8\r\n"));
  EXPECT_EQ(textsOf(readCoordinateFile(files)), (CoordinateTexts{"5", "6", "7", "8"}));
  EXPECT_EQ(files.files().size(), 1u);  // only read, never changed
  // Four lines of one digit, CR and LF make 4 x 3 = 12 bytes.
  EXPECT_EQ(files.contents("CORDINAT.TSF").size(), 12u);
}

TEST(CoordinateFile, MissingFileRaisesFileNotFound) {
  MemoryFileSystem files;
  try {
    readCoordinateFile(files);
    // Reached only if the call returns: a missing file must raise an error and not pass for four
    // empty fields.
    FAIL() << "no error";
  } catch (const NumberedError& error) {
    EXPECT_EQ(error.code(), errorcode::FileNotFound);
  }
}

// A file system with one endless file: four short lines, then 'x' for ever.
class EndlessFileSystem : public FileSystem {
 public:
  // The counter is held by reference in the file system, so the test can still read it after the
  // source is gone. It is also the read position, which means a second source would carry on where
  // the first stopped instead of starting at the first line.
  class Source : public ByteSource {
   public:
    explicit Source(std::uint64_t& handedOut) : handedOut_(handedOut) {}
    std::size_t read(std::uint8_t* buffer, std::size_t capacity) override {
      static constexpr std::string_view kStart = "1\r\n2\r\n3\r\n4\r\n";
      for (std::size_t i = 0; i < capacity; ++i, ++handedOut_) {
        buffer[i] = handedOut_ < kStart.size() ? static_cast<std::uint8_t>(kStart[handedOut_]) : 'x';
      }
      // Fills the whole buffer each time and never reports an end, so a reader that waited for the
      // end of the file would not finish.
      return capacity;
    }
    // The largest possible size, so that the stated size gives a reader no nearby end to stop at.
    std::uint64_t size() const override { return UINT64_MAX; }
    std::size_t readAt(std::uint64_t, std::span<std::uint8_t>) override { throw NumberedError(70); }

   private:
    std::uint64_t& handedOut_;
  };
  std::optional<std::string> findExisting(std::string_view name) override { return std::string(name); }
  std::unique_ptr<ByteSource> openForReading(std::string_view) override { return std::make_unique<Source>(handedOut); }
  // Calls this test does not expect throw, so that a new dependency on them shows up instead of
  // quietly getting a made-up answer.
  std::unique_ptr<ByteSource> openExactly(std::string_view) override { throw NumberedError(70); }
  std::optional<std::string> linkTarget(std::string_view) override { return std::nullopt; }
  std::vector<std::string> listDirectory(std::string_view) override { throw NumberedError(70); }
  std::unique_ptr<ByteSink> createForWriting(std::string_view) override { throw NumberedError(70); }
  void removeFile(std::string_view) override { throw NumberedError(70); }
  std::uint64_t handedOut = 0;
};

TEST(CoordinateFile, IsReadOnlyAsFarAsItsFourthField) {
  EndlessFileSystem files;
  EXPECT_EQ(textsOf(readCoordinateFile(files)), (CoordinateTexts{"1", "2", "3", "4"}));
  // The fourth field ends with byte 12, but reading goes by the buffer, so the limit allows 64 KiB
  // of reading ahead. A larger buffer in the reader would need a larger limit here.
  EXPECT_LE(files.handedOut, 64u * 1024u);
}

struct SparseCase {
  const char* behaviour;
  std::string before;  // at offset 0
  std::string after;   // at offset 64 MiB; between them, zero bytes in a hole
  int firstNumber;
  std::uint64_t firstLength;
};

// A sparse file's holes are zero bytes like any others: dropped in a plain
// field, kept in a quoted one (the number then stops at the first), whether
// the reader passes over them without reading or not.
TEST(CoordinateFile, AHoleInASparseFileReadsAsZeroBytes) {
  // The quoted case shows the arithmetic: the quote is byte 0, so the hole gives kHoleEnd - 1 zero
  // bytes, and the 9 and 0 after it bring the length to kHoleEnd + 1. In the plain case the same
  // zeros are dropped, leaving "90" with length 2.
  constexpr std::uint64_t kHoleEnd = 64u << 20;
  const std::vector<SparseCase> cases = {
      {"a hole inside a plain field", "9", "0\r\n2\r\n3\r\n4\r\n", 90, 2},
      {"a hole before a plain field", "", "45\r\n2\r\n3\r\n4\r\n", 45, 2},
      {"a hole inside a quoted field", "\"", "90\"\r\n2\r\n3\r\n4\r\n", 0, kHoleEnd + 1},
      {"a hole after the first line", "7\r\n", "2\r\n3\r\n4\r\n", 7, 1},
  };
  testing::ScratchDirectory scratch;
  const std::filesystem::path previous = std::filesystem::current_path();
  // readCoordinateFile takes no path, so the file is put under its bare name in the current
  // directory. That directory belongs to the whole process, hence the saved path that is put back
  // after the loop.
  std::filesystem::current_path(scratch.path());
  for (const SparseCase& c : cases) {
    // O_TRUNC discards the previous case's bytes; without it, old data could lie where this case
    // needs zeros.
    const int fd = ::open("cordinat.tsf", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // When the text before the hole is empty this writes nothing and returns 0, which still equals
    // the expected size.
    ASSERT_EQ(::pwrite(fd, c.before.data(), c.before.size(), 0), static_cast<ssize_t>(c.before.size()));
    ASSERT_EQ(::pwrite(fd, c.after.data(), c.after.size(), static_cast<off_t>(kHoleEnd)),
              static_cast<ssize_t>(c.after.size()));
    ::close(fd);
    DiskFileSystem files;
    const CoordinateFields fields = readCoordinateFile(files);
    EXPECT_EQ(fieldNumber(fields[0]), c.firstNumber) << c.behaviour;
    EXPECT_EQ(fields[0].length, c.firstLength) << c.behaviour;
    EXPECT_EQ(fields[3].value(), 4) << c.behaviour;
  }
  std::filesystem::current_path(previous);
}

// The number, or the negated error code.
int numberOf(std::string_view text) {
  try {
    return textToNumber(text);
  } catch (const NumberedError& error) {
    return -1000 - error.code();
  }
}
// Has to follow numberOf's catch branch; modelNumber returns it too, so both sides of the random
// comparison report overflow alike.
constexpr int kOverflow = -1000 - errorcode::Overflow;

TEST(TextToNumber, FollowsTheNumberRule) {
  // Hexadecimal and octal values are 16-bit patterns, so &H8000 is -32768 and &O177777 (65535) is
  // -1, and overflow starts at 65536. Decimal text has no such wrapping: 40000 overflows. The
  // range is tested after rounding to even, which makes its ends differ: 32767.5 goes to 32768 and
  // overflows, while -32768.5 stays at the even -32768. The characters ':' and '/' are used as
  // stops because they sit right beside '9' and '0' in ASCII, where a slightly loose digit test
  // would let them in.
  const std::vector<std::pair<std::string, int>> cases = {
      // hexadecimal and octal
      {"&H1E", 30},
      {"&h1e", 30},
      {"&H001E", 30},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&18", 1},  // 8 is no octal digit
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&HFFFF", -1},
      {"&H10000", kOverflow},
      {"&O177777", -1},
      {"&O200000", kOverflow},
      {"&", 0},
      {"&H", 0},
      {"&HG", 0},
      {"&H-1", 0},
      // decimal, exponent with E or D
      {"1E2", 100},
      {"1e2", 100},
      {"1D2", 100},
      {"1d+2", 100},
      {"25E-1", 2},
      {"1E", 1},
      {"1E+", 1},
      {"1E400", kOverflow},
      {"1E-400", 0},
      {"+7", 7},
      {"00030", 30},
      // rounding half to even
      {"-0.5", 0},
      {"0.5", 0},
      {"1.5", 2},
      {"2.5", 2},
      {"3.5", 4},
      {"100.5", 100},
      {"101.5", 102},
      {"-2.5", -2},
      {"-3.5", -4},
      {".5", 0},
      {".51", 1},
      {"2.4999", 2},
      // where reading starts and stops
      {"  \t\n42", 42},
      {"\r5", 0},
      {"12abc", 12},
      {"1.2.3", 1},
      {"3 0", 3},
      {" - 5", 0},
      {"--5", 0},
      // no number at all
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {".", 0},
      {"E5", 0},
      // the signed 16-bit range
      {"32767", 32767},
      {"-32768", -32768},
      {"32767.5", kOverflow},
      {"-32768.5", -32768},
      {"40000", kOverflow},
      {"-40000", kOverflow},
      {"99999999999999999999", kOverflow},
      // rounded from the digits themselves, not through a double
      {"60.50000000000000000001", 61},
      {"60.49999999999999999999", 60},
      {"1.4999999999999999999999", 1},  // a double would hold 1.5 and give 2
      {"2.5000000000000000000001", 3},  // a double would hold 2.5 and give 2
      {"0.5000000000000000000001", 1},
      {"-0.5000000000000000000001", -1},
      {"32767.4999999999999999999", 32767},
      {"32767.5000000000000000000", kOverflow},
      {"-32768.500000000000000001", kOverflow},
      {"-32768.499999999999999999", -32768},
      {"5e-1", 0},
      {"15e-1", 2},
      {"25e-1", 2},
      {"35E-1", 4},
      {"0.0000000000000000000000000000000000000000000000000000000000000015e63", 2},  // 1.5,
      {"1" + std::string(500, '0') + "e-450", kOverflow},                            // 1e50
      {"1" + std::string(500, '0') + "e-500", 1},
      {"25" + std::string(498, '0') + "e-499", 2},  // 2.5
      {"1e99999999999999999999999999999", kOverflow},
      {"1e-99999999999999999999999999999", 0},
      {"0e99999999999999999999999999999", 0},
      {"3.2767e4", 32767},
      {"3.27675e4", kOverflow},
      {"-3.27685e4", -32768},
      {"0.00001e5", 1},
      // digits taken eight at a time stop at the first byte that is none
      {"0000000000000012:5", 12},
      {"0000000000000012/5", 12},
      {"00000000000000012"
       "\xB5"
       "9",
       12},
      {"000000000000001"
       "\xC0"
       "3",
       1},
      {"1234.0000000000000000:9", 1234},
      {"0.000000000000000000000000001"
       "\xFF"
       "9e27",
       0},
      {"0.00000000000000000000000000"
       "9e27"
       "\xFF",
       9},
      {"&H00000000000000001E", 30},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(numberOf(text), expected) << '"' << text << '"';
}

// An independent model of exact rounding: the decimal point is moved
// through the digit string itself, then the fraction is compared with
// "5" digit by digit.
int modelNumber(bool negative, const std::string& integerDigits, const std::string& fractionDigits, int exponent) {
  const std::string digits = integerDigits + fractionDigits;
  // Where the decimal point falls within the joined digits. For 3.27675e4 the digits are 327675
  // and the point is 1 + 4 = 5, giving whole 32767 and fraction 5.
  const long point = static_cast<long>(integerDigits.size()) + exponent;
  std::string whole, fraction;
  if (point <= 0) {
    // The point lies at or before the first digit, so zeros fill the gap: .5 with exponent -2
    // becomes the fraction 005.
    fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
  } else if (point >= static_cast<long>(digits.size())) {
    // The point lies at or past the last digit, so zeros are appended: 12 with exponent 3 becomes
    // 12000 and the fraction stays empty.
    whole = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    whole = digits.substr(0, static_cast<std::size_t>(point));
    fraction = digits.substr(static_cast<std::size_t>(point));
  }
  // If the digits are all zeros the search returns npos, and the min with size() then erases the
  // whole string, leaving it empty for the 0 below.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  // With leading zeros gone, seven digits mean at least 1,000,000, far out of range. Leaving here
  // also keeps stol from meeting a number too long for it.
  if (whole.size() > 6) return kOverflow;
  long value = whole.empty() ? 0 : std::stol(whole);
  const char first = fraction.empty() ? '0' : fraction[0];
  const bool restNonZero = fraction.size() > 1 && fraction.find_first_not_of('0', 1) != std::string::npos;
  // Rounds the magnitude half to even: 2.5 stays 2, 3.5 becomes 4, and 2.5 followed by any later
  // nonzero digit becomes 3. The sign is applied afterwards, so negative numbers round as mirror
  // images.
  if (first > '5' || (first == '5' && (restNonZero || value % 2 == 1))) ++value;
  if (negative) value = -value;
  return value < -32768 || value > 32767 ? kOverflow : static_cast<int>(value);
}

TEST(TextToNumber, AgreesWithAnIndependentModelOnRandomDecimals) {
  // A fixed seed gives the same texts on every run, so a failure can be repeated. Adding, removing
  // or reordering a draw changes all the texts after it.
  std::mt19937 random(20261221);
  const auto digitsOf = [&random](int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
    return digits;
  };
  for (int run = 0; run < 20000; ++run) {
    const bool negative = random() % 2 == 0;
    // Near halves often: a fraction of 5 followed by zeros, or by one digit.
    std::string integerDigits = digitsOf(static_cast<int>(random() % 9));
    std::string fractionDigits = digitsOf(static_cast<int>(random() % 30));
    if (random() % 4 == 0) {
      // Makes 5, 50, 500 and so on, up to 30 digits, which are exact halves when the exponent is
      // 0. The 1 added half the time puts the value just above the half, often by less than a
      // double could hold.
      fractionDigits = std::string(1 + random() % 30, '0');
      fractionDigits[0] = '5';
      if (random() % 2 == 0) fractionDigits += '1';
    }
    // Fraction digits need a point before them; without any, a bare trailing point as in "12." is
    // still tried half the time.
    const bool point = !fractionDigits.empty() || random() % 2 == 0;
    const int exponent = random() % 3 == 0 ? static_cast<int>(random() % 81) - 40 : 0;
    // Guarantees at least one digit, so that each run converts a number; texts without digits are
    // left to the table above.
    if (integerDigits.empty() && fractionDigits.empty()) integerDigits = "0";
    std::string text = (negative ? "-" : "") + integerDigits + (point ? "." : "") + fractionDigits;
    // A zero exponent is sometimes written out too, as E0 or d0, since it must change nothing.
    // to_string adds no plus sign, so the form with one is covered only by the table.
    if (exponent != 0 || random() % 5 == 0) {
      text += random() % 2 == 0 ? 'E' : 'd';
      text += std::to_string(exponent);
    }
    ASSERT_EQ(numberOf(text), modelNumber(negative, integerDigits, fractionDigits, exponent)) << text;
  }
}

TEST(CoordinateFileContents, EachAnswerEndsWithCrLf) {
  EXPECT_EQ(coordinateFileContents({"10", "20", "300", "190"}), "10\r\n20\r\n300\r\n190\r\n");
  // An empty answer still gets its line end: "0" takes 3 bytes and the three empty answers 2 each,
  // 9 in all. Dropping those lines would leave too few fields to read back.
  EXPECT_EQ(coordinateFileContents({"0", "", "", ""}).size(), 9u);
}

}  // namespace
}  // namespace tesselor
