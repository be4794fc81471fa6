/*
 * Translates between three forms of a failure: the system's errno, the numbered code and the
 * code's fixed message. Both raiseSystemError forms map errno through codeForSystemError and keep
 * the original number in the exception, since several errno values share one code. The message is
 * looked up later, when what() asks for it.
 */
#include "platform/numbered_error.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace tesselor {
namespace {

// Code to message, as the programs' platform words them.
constexpr std::array<std::pair<int, const char*>, 17> kMessages{{
    {errorcode::IllegalFunctionCall, "Illegal function call"},
    {errorcode::Overflow, "Overflow"},
    {errorcode::OutOfMemory, "Out of memory"},
    {errorcode::SubscriptOutOfRange, "Subscript out of range"},
    {errorcode::OutOfStringSpace, "Out of string space"},
    {errorcode::BadFileNameOrNumber, "Bad file name or number"},
    {errorcode::FileNotFound, "File not found"},
    {errorcode::DeviceIoError, "Device I/O error"},
    {errorcode::DiskFull, "Disk full"},
    {errorcode::InputPastEndOfFile, "Input past end of file"},
    {errorcode::BadFileName, "Bad file name"},
    {errorcode::TooManyFiles, "Too many files"},
    {errorcode::PermissionDenied, "Permission denied"},
    {errorcode::DiskNotReady, "Disk not ready"},
    {errorcode::DiskMediaError, "Disk-media error"},
    {errorcode::PathFileAccessError, "Path/File access error"},
    {errorcode::PathNotFound, "Path not found"},
}};

}  // namespace

// Returns string literals and allocates nothing, so the pointer stays valid and the noexcept
// what() can call it.
const char* messageForCode(int code) {
  for (const auto& [number, message] : kMessages) {
    if (number == code) return message;
  }
  return "Unprintable error";
}

int codeForSystemError(int systemError) {
  switch (systemError) {
    case ENOENT: return errorcode::FileNotFound;
    case ENOTDIR: return errorcode::PathNotFound;
    case ENOSPC:
    case EDQUOT: return errorcode::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return errorcode::PermissionDenied;
    case EMFILE:
    case ENFILE: return errorcode::TooManyFiles;
    case EIO: return errorcode::DeviceIoError;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return errorcode::BadFileName;
    case EISDIR: return errorcode::PathFileAccessError;
    // Whatever has no closer match, such as EBUSY, becomes 75, so a caller gets a valid code for
    // any number.
    default: return errorcode::PathFileAccessError;
  }
}

// The detail stays empty, so only the code and the errno tell what failed.
void raiseSystemError(int systemError) { throw NumberedError(codeForSystemError(systemError), {}, systemError); }

void raiseSystemError(int systemError, std::string_view fileName) {
  std::string reason = std::strerror(systemError);
  // Lowers an ASCII capital only, as the reason follows a colon: ENOENT on "a.ico" commonly reads
  // "a.ico: no such file or directory", with code 53.
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z') reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  throw NumberedError(codeForSystemError(systemError), std::string(fileName) + ": " + reason, systemError);
}

}  // namespace tesselor
