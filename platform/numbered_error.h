#pragma once
// The one failure type of both programs: a numbered error, raised by the
// operation that fails and handled program-wide by the handler in force.

#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace tesselor {

// Error codes, numbered as the programs' platform numbers its failures.
namespace errorcode {
inline constexpr int IllegalFunctionCall = 5;
inline constexpr int Overflow = 6;
inline constexpr int OutOfMemory = 7;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int OutOfStringSpace = 14;
inline constexpr int BadFileNameOrNumber = 52;
inline constexpr int FileNotFound = 53;
inline constexpr int DeviceIoError = 57;
inline constexpr int DiskFull = 61;
inline constexpr int InputPastEndOfFile = 62;
inline constexpr int BadFileName = 64;
inline constexpr int TooManyFiles = 67;
inline constexpr int PermissionDenied = 70;
inline constexpr int DiskNotReady = 71;
inline constexpr int DiskMediaError = 72;
inline constexpr int PathFileAccessError = 75;
inline constexpr int PathNotFound = 76;
}  // namespace errorcode

// The message of a code ("File not found" for 53); an unknown code gives
// "Unprintable error".
const char* messageForCode(int code);

// The error code of a system error number (errno), as the file layer maps it.
int codeForSystemError(int systemError);

class NumberedError : public std::exception {
 public:
  explicit NumberedError(int code) : code_(code) {}
  // `detail` says what failed where the code's message does not, for a line
  // on standard error ("PIC.ico: not a regular file"); the message shown by
  // the handler in force stays the code's.
  NumberedError(int code, std::string detail, int systemError = 0)
      : code_(code), systemError_(systemError), detail_(std::move(detail)) {}
  int code() const noexcept { return code_; }
  // The system's error number (errno) the code was mapped from, 0 for none:
  // for a program that words the reason itself.
  int systemError() const noexcept { return systemError_; }
  const char* what() const noexcept override { return messageForCode(code_); }
  // Empty when the raiser gave none.
  const std::string& detail() const noexcept { return detail_; }

 private:
  int code_;
  int systemError_ = 0;
  std::string detail_;
};

// Raises the numbered error for the current errno.
[[noreturn]] void raiseSystemError(int systemError);
// The same, with the file it concerns: the detail is "NAME: reason", the
// reason the system's own (strerror, in lower case).
[[noreturn]] void raiseSystemError(int systemError, std::string_view fileName);

}  // namespace tesselor
