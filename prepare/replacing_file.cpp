/*
 * Guards the place a GIF is written to and then writes it there, turning a refusal or a system
 * error into a PrepareError that names the output. checkOutputPlace only looks; replaceFile
 * applies the same rules again under a lock on the directory, because what the first look found
 * may no longer hold. Both know the input by its file identity rather than its spelling, and both
 * look at names that differ only in case as well as at the name itself.
 */
#include "prepare/replacing_file.h"

#include <cstring>
#include <optional>

#include "platform/ascii_case.h"
#include "platform/directory_lock.h"
#include "platform/output_place.h"
#include "prepare/prepare_error.h"

namespace tesselor::prepare {
namespace {

// "out/A.GIF" gives "out" and "A.GIF" gives "."; "/A.GIF" gives "/", where cutting at the slash
// would leave an empty path.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The slash is kept: "out/A.GIF" with "a.gif" gives "out/a.gif", and a path without a slash gives
// the bare name.
std::string inDirectoryOf(const std::string& path, const std::string& name) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// An input without an identity leaves the set empty.
ReadFiles theInput(const std::string& inputPath) {
  ReadFiles read;
  if (const std::optional<FileIdentity> identity = identityOf(inputPath)) read.add(*identity, inputPath);
  return read;
}

// The message of a refused place; `shown` is the file refused, when it is
// not `path` itself (another case of its name).
[[noreturn]] void refused(const OutputRefused& refusal, const std::string& path, const std::string& inputPath,
                          const std::string& shown = {}) {
  const std::string other = shown.empty() ? "" : " (" + shown + ", the same name but for case)";
  switch (refusal.why()) {
    case Refusal::ReadByThisRun:
      throw PrepareError(path + other + ": is the picture being read (" + inputPath +
                         "); a picture is never written over itself");
    case Refusal::NotRegularFile:
      throw PrepareError(path + other + ": exists and is not a regular file; it is left as it is");
    case Refusal::AlreadyThere: break;
  }
  // Stands after the switch, so that no value of why() lets this [[noreturn]] function return.
  throw PrepareError(path + other + ": exists; give --force to replace it");
}

[[noreturn]] void cannotWrite(const std::string& path, const NumberedError& error) {
  // 0 means there is no errno to explain, so the error's own text is used.
  const std::string reason = error.systemError() != 0 ? std::strerror(error.systemError()) : error.what();
  throw PrepareError(path + ": cannot write: " + reason);
}

// The names beside `path` that differ from its own only in case.
std::vector<std::string> otherCaseNames(const std::string& path) {
  std::vector<std::string> names;
  const std::string own = nameOf(path);
  for (const std::string& entry : directoryEntries(directoryOf(path))) {
    if (entry != own && sameIgnoringCase(entry, own)) names.push_back(entry);
  }
  return names;
}

// Each other-case name is checked as the name itself would be.
void checkOtherCases(const std::string& inputPath, const std::string& path, Existing existing, const ReadFiles& read) {
  for (const std::string& name : otherCaseNames(path)) {
    const std::string other = inDirectoryOf(path, name);
    try {
      // Goes first, so that the input or a special file under another case is refused with
      // Existing::Replace too.
      tesselor::checkOutputPlace(other, read);
      // The name came from the directory listing, so it counts as existing without another look.
      if (existing == Existing::Refuse) throw OutputRefused(Refusal::AlreadyThere, other);
    } catch (const OutputRefused& refusal) {
      refused(refusal, path, inputPath, name);
    }
  }
}

// After a replacement: the other-case names go, so that one file of the
// name remains (never the new file itself, on a disk that ignores case).
void removeOtherCases(const std::string& path) {
  const std::optional<FileIdentity> written = identityOf(path);
  for (const std::string& name : otherCaseNames(path)) {
    const std::string other = inDirectoryOf(path, name);
    if (placeKindOf(other) == PlaceKind::RegularFile && identityOf(other) != written) removeExactly(other);
  }
}

}  // namespace

void checkOutputPlace(const std::string& inputPath, const std::string& outputPath, Existing existing) {
  const ReadFiles read = theInput(inputPath);
  try {
    tesselor::checkOutputPlace(outputPath, read);
    // Here anything at the place counts as existing, not only a regular file.
    if (existing == Existing::Refuse && placeKindOf(outputPath) != PlaceKind::Nothing) {
      throw OutputRefused(Refusal::AlreadyThere, outputPath);
    }
  } catch (const OutputRefused& refusal) {
    refused(refusal, outputPath, inputPath);
  } catch (const NumberedError& error) {
    cannotWrite(outputPath, error);
  }
  checkOtherCases(inputPath, outputPath, existing, read);
}

std::string replaceFile(const std::string& inputPath, const std::string& path, const std::vector<std::uint8_t>& bytes,
                        Existing existing, Temporary temporary, const std::function<std::string()>& confirmName) {
  const ReadFiles read = theInput(inputPath);
  // Declared outside the try so that the handlers can name the place: the planned one until
  // confirmName has answered, the confirmed one after.
  std::string name = path;
  try {
    WholeFile file(path, bytes, kTemporaryOwner, temporary);
    // The lock covers the directory of `path` alone, so confirmName has to answer with a name in
    // that same directory.
    const DirectoryLock lock(directoryOf(path));
    if (confirmName) name = confirmName();
    checkOtherCases(inputPath, name, existing, read);
    tesselor::checkOutputPlace(name, read);
    if (existing == Existing::Refuse && placeKindOf(name) != PlaceKind::Nothing) {
      throw OutputRefused(Refusal::AlreadyThere, name);
    }
    // The rules are passed on once more: flock binds only programs that take the lock, so another
    // one can still create the name after the checks above.
    file.publish(name, existing, read);
    // Only after publishing, so a failed write leaves the other-case files in place. With Refuse
    // there is nothing to remove, as checkOtherCases would have thrown.
    if (existing == Existing::Replace) removeOtherCases(name);
  } catch (const OutputRefused& refusal) {
    refused(refusal, name, inputPath);
  } catch (const NumberedError& error) {
    cannotWrite(name, error);
  }
  return name;
}

}  // namespace tesselor::prepare
