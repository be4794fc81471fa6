#pragma once
// Folders that appear whole or not at all. A folder is built inside a
// hidden temporary folder beside its place (".tessprep-icons-TOKEN"), which
// holds a record of its owner: the token again, the process id, the
// process's start time and the boot id. Publishing renames the built folder
// into place, never over another (RENAME_NOREPLACE), or with Replace
// exchanges it with the folder there (RENAME_EXCHANGE), so that the old one
// lands in the temporary folder and goes with it: no file of the old folder
// survives beside the new, and a reader sees the old folder or the new one.
// A temporary folder left by a process that was killed is removed by a
// later run once its record proves that process gone; a live process's
// folder, or a folder without a whole record, is never touched.

#include <stdexcept>
#include <string>

namespace tesselor {

// A directory call that failed; the message reads "PATH: why".
class FolderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Makes `path` and its missing parents. Raises FolderError when one cannot
// be made or something other than a directory has its name.
void makeDirectories(const std::string& path);

enum class FolderPresence { Missing, Folder, NotAFolder };

// What `directory`/`name` is, never following a symbolic link (a link is
// NotAFolder).
FolderPresence folderPresence(const std::string& directory, const std::string& name);

// Whether `path` (a file, links followed) lies inside the folder
// `directory`/`name`, at any depth.
bool folderHolds(const std::string& directory, const std::string& name, const std::string& path);

enum class ExistingFolder { Refuse, Replace };

class FolderUnderConstruction {
 public:
  // Makes the temporary folder in `directory` (which must exist), its owner
  // record, and the folder `name` inside it. Raises FolderError.
  FolderUnderConstruction(const std::string& directory, const std::string& name);
  // Removes whatever was not published.
  ~FolderUnderConstruction();
  FolderUnderConstruction(const FolderUnderConstruction&) = delete;
  FolderUnderConstruction& operator=(const FolderUnderConstruction&) = delete;

  // Makes the folder being built the current directory.
  void enter();
  // Renames the folder into place; false (nothing changed) when a folder of
  // that name is there and `existing` is Refuse. Raises FolderError when
  // something other than a folder has the name, or a call fails. The
  // temporary folder is removed afterwards, the old folder with it.
  bool publish(ExistingFolder existing);
  // Removes the temporary folder and all that it holds.
  void discard();

 private:
  int directory_ = -1;  // the directory the folder goes into
  std::string directoryPath_;
  std::string name_;
  std::string temporaryName_;
  bool present_ = false;  // the temporary folder is there
};

// Removes the temporary folders in `directory` whose owner records prove
// their processes gone (another boot, no such process, or a process started
// at another time under the same id). Returns how many; errors are ignored
// (a folder that cannot be removed stays).
int removeAbandonedFolders(const std::string& directory);

// The prefix of the temporary folders' names.
inline constexpr const char* kTemporaryFolderPrefix = ".tessprep-icons-";

}  // namespace tesselor
