/*
 * Keeps whole files as byte vectors in a map keyed by name, with a second map giving each name an
 * identity number that hard links share. Opening a file for reading records its identity, which
 * createForWriting consults through checkPlace before it empties a name. The sinks store no bytes
 * themselves: they pass each write back to append, which charges it against one shared byte limit
 * and then copies the result to the file's other names. They hold a reference to the file system,
 * so it must outlive them.
 */
#include "platform/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/ascii_case.h"
#include "platform/numbered_error.h"
#include "platform/output_place.h"

namespace tesselor {
namespace {

class MemorySource : public ByteSource {
 public:
  // Owns its bytes. The open calls pass a copy of the stored vector, so later writes, renames or
  // removals do not change what an open source returns.
  explicit MemorySource(MemoryFileSystem::Bytes bytes) : bytes_(std::move(bytes)) {}
  std::size_t read(std::uint8_t* buffer, std::size_t capacity) override {
    std::size_t count = std::min(capacity, bytes_.size() - position_);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return count;
  }
  std::uint64_t size() const override { return bytes_.size(); }
  // Leaves position_ alone, so it can be mixed with sequential reads.
  std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> into) override {
    // Compared in 64 bits before the narrowing below, and it keeps the subtraction from wrapping:
    // with 10 bytes, offset 8 and room for 5 copies 2, offset 10 copies none.
    if (offset >= bytes_.size()) return 0;
    const auto from = static_cast<std::size_t>(offset);
    const std::size_t count = std::min(into.size(), bytes_.size() - from);
    if (count > 0) std::memcpy(into.data(), bytes_.data() + from, count);
    return count;
  }

 private:
  MemoryFileSystem::Bytes bytes_;
  std::size_t position_ = 0;
};

class MemorySink : public ByteSink {
 public:
  MemorySink(MemoryFileSystem& files, std::string name) : files_(files), name_(std::move(name)) {}
  void write(const std::uint8_t* bytes, std::size_t count) override { files_.append(name_, bytes, count); }
  // Nothing is held back, so there is nothing to flush; bytes already written stay even if the
  // sink is dropped without a close.
  void close() override {}

 private:
  MemoryFileSystem& files_;
  std::string name_;
};

// Collects output under the temporary name; only a close with no failed write before it moves the
// result over the final name.
class ReplacingMemorySink : public ByteSink {
 public:
  ReplacingMemorySink(MemoryFileSystem& files, std::string temporary, std::string final)
      : files_(files), temporary_(std::move(temporary)), final_(std::move(final)) {}
  ~ReplacingMemorySink() override {
    if (!done_) files_.erase(temporary_);
  }
  void write(const std::uint8_t* bytes, std::size_t count) override {
    try {
      files_.append(temporary_, bytes, count);
    } catch (const NumberedError& error) {
      // Remembered so that a close after a failed write raises the same code again instead of
      // putting a truncated file in place.
      failure_ = error.code();
      throw;
    }
  }
  void close() override {
    if (done_) return;
    // Set before anything can throw, so a second close does nothing and the destructor leaves the
    // names alone.
    done_ = true;
    if (failure_ != 0) {
      files_.erase(temporary_);
      throw NumberedError(failure_, final_ + ": " + messageForCode(failure_));
    }
    files_.rename(temporary_, final_);
  }

 private:
  MemoryFileSystem& files_;
  std::string temporary_;
  std::string final_;
  int failure_ = 0;
  bool done_ = false;
};

}  // namespace

void MemoryFileSystem::addFile(const std::string& name, Bytes contents) {
  files_[name] = std::move(contents);
  // A fresh number even for a name already present: it stops being a link of its former names, and
  // an earlier read of it no longer bars writing.
  identities_[name] = nextIdentity_++;
}

void MemoryFileSystem::addFile(const std::string& name, std::string_view contents) {
  addFile(name, Bytes(contents.begin(), contents.end()));
}

void MemoryFileSystem::addHardLink(const std::string& existing, const std::string& alias) {
  files_[alias] = files_.at(existing);
  identities_[alias] = identityFor(existing);
  linked_ = true;
}

// Finds or assigns the identity of a name. The counter moves only when the name was new, so
// numbers are not reused, even after an erase.
std::uint64_t MemoryFileSystem::identityFor(const std::string& name) {
  const auto [at, added] = identities_.try_emplace(name, nextIdentity_);
  if (added) ++nextIdentity_;
  return at->second;
}

void MemoryFileSystem::copyToLinks(const std::string& name) {
  if (!linked_) return;
  // Fetched before the loop because it may insert into the map the loop walks.
  const std::uint64_t identity = identityFor(name);
  for (const auto& [other, otherIdentity] : identities_) {
    if (other != name && otherIdentity == identity) files_[other] = files_.at(name);
  }
}

// The disk's rules for an output place: a FIFO is no regular file, and a
// file read is never written over under any of its names.
void MemoryFileSystem::checkPlace(const std::string& path) {
  if (fifos_.contains(path)) throw OutputRefused(Refusal::NotRegularFile, path);
  const auto identity = identities_.find(path);
  if (identity == identities_.end() || !files_.contains(path)) return;
  // Looked up by identity, not name, so reading "a" also bars writing to its hard link "b"; the
  // error carries the name it was read by.
  if (const auto read = read_.find(identity->second); read != read_.end()) {
    throw OutputRefused(Refusal::ReadByThisRun, path, read->second);
  }
}

void MemoryFileSystem::failWritesAfter(std::uint64_t bytes, int code) {
  // The limit is counted from what has been written so far: after 100 bytes, an allowance of 10
  // sets it to 110.
  writeLimit_ = written_ + bytes;
  writeFailure_ = code;
}

std::optional<std::string> MemoryFileSystem::findExisting(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  if (files_.contains(path) || fifos_.contains(path)) return path;  // the rule's first answer, without a listing
  CaseBlindNames names;
  for (const auto& [stored, bytes] : files_) names.add(stored);
  for (const std::string& fifo : fifos_) names.add(fifo);
  return names.find(path);
}

std::unique_ptr<ByteSource> MemoryFileSystem::openForReading(std::string_view name) {
  std::optional<std::string> path = findExisting(name);
  if (!path) throw NumberedError(errorcode::FileNotFound, withForwardSlashes(name) + ": no such file");
  if (fifos_.contains(*path)) throw NumberedError(errorcode::FileNotFound, *path + ": not a regular file");
  // emplace keeps an existing entry, so the first name a file was read by is the one reported.
  read_.emplace(identityFor(*path), *path);
  return std::make_unique<MemorySource>(files_.at(*path));
}

std::unique_ptr<ByteSource> MemoryFileSystem::openExactly(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  if (fifos_.contains(path)) throw NumberedError(errorcode::PathFileAccessError, path + ": not a regular file");
  const auto found = files_.find(path);
  if (found == files_.end()) throw NumberedError(errorcode::FileNotFound, path + ": no such file");
  read_.emplace(identityFor(path), path);
  return std::make_unique<MemorySource>(found->second);
}

std::vector<std::string> MemoryFileSystem::listDirectory(std::string_view directory) {
  std::string prefix = withForwardSlashes(directory);
  if (!prefix.empty() && !prefix.ends_with('/')) prefix += '/';
  std::set<std::string, std::less<>> names;
  bool there = prefix.empty();
  for (const auto& [stored, bytes] : files_) {
    if (!stored.starts_with(prefix)) continue;
    there = true;
    const std::string_view rest = std::string_view(stored).substr(prefix.size());
    // Only the first component after the prefix is kept, and the set merges repeats: for "a/",
    // both "a/b/x" and "a/b/y" give "b".
    names.emplace(rest.substr(0, rest.find('/')));
  }
  // An empty prefix always counts as there, so the prefix here ends in "/" and has a character to
  // drop.
  if (!there) throw NumberedError(errorcode::PathNotFound, prefix.substr(0, prefix.size() - 1) + ": no such directory");
  return {names.begin(), names.end()};
}

std::unique_ptr<ByteSink> MemoryFileSystem::createForWriting(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  if (createFailure_ != 0) throw NumberedError(createFailure_, path + ": " + messageForCode(createFailure_));
  checkPlace(path);
  files_[path].clear();
  identityFor(path);
  // Emptying the file must show under its links too, even if no write follows.
  copyToLinks(path);
  return std::make_unique<MemorySink>(*this, path);
}

std::unique_ptr<ByteSink> MemoryFileSystem::createReplacing(std::string_view name) {
  const std::string path = withForwardSlashes(name);
  if (createFailure_ != 0) throw NumberedError(createFailure_, path + ": " + messageForCode(createFailure_));
  if (fifos_.contains(path)) throw OutputRefused(Refusal::NotRegularFile, path);
  // The file at the final name stays untouched until the sink's close renames over it.
  files_[path + ".part"].clear();
  return std::make_unique<ReplacingMemorySink>(*this, path + ".part", path);
}

void MemoryFileSystem::rename(const std::string& from, const std::string& to) {
  // Taken out before erase destroys the entry; at() throws if there is no such file.
  Bytes bytes = std::move(files_.at(from));
  erase(from);
  // A new file takes the name: the old one's other names keep the old bytes.
  identities_.erase(to);
  files_[to] = std::move(bytes);
  identityFor(to);
}

void MemoryFileSystem::removeFile(std::string_view name) {
  std::optional<std::string> path = findExisting(name);
  if (!path || fifos_.contains(*path)) {
    throw NumberedError(errorcode::FileNotFound, withForwardSlashes(name) + ": no such file");
  }
  erase(*path);
}

void MemoryFileSystem::append(const std::string& name, const std::uint8_t* bytes, std::size_t count) {
  // Counts bytes over all files, and removing a file gives none back. With a limit of 10 and 8
  // written, 5 more bytes store 2 and raise; any later non-empty write stores nothing and raises
  // again.
  if (written_ + count > writeLimit_) {
    // The bytes that still fit land, as on a disk that fills up.
    std::size_t fits = static_cast<std::size_t>(writeLimit_ - written_);
    Bytes& file = files_[name];
    file.insert(file.end(), bytes, bytes + fits);
    written_ += fits;
    copyToLinks(name);
    throw NumberedError(writeFailure_, name + ": " + messageForCode(writeFailure_));
  }
  Bytes& file = files_[name];
  file.insert(file.end(), bytes, bytes + count);
  written_ += count;
  copyToLinks(name);
}

}  // namespace tesselor
