#pragma once
// Writers that replace an existing archive exclude each other: each holds an
// exclusive flock() on the archive's first file (the open file of its name,
// read-only) from the moment it reads the old archive, or decides to replace
// it, until the new archive has taken the name, and checks just before
// replacing that the name still holds the file it locked. The delete
// command (and the extractor's Delete through it) takes it before opening
// the archive it rewrites, an overwriting add before its archive replaces an
// existing one. A second writer is refused at once rather than kept waiting.
// Move-only; the lock goes with the object. One thread.

#include <sys/types.h>

#include <expected>
#include <string>

#include "job/command_error.h"
#include "util/file_io.h"

namespace quobra {

class ArchiveLock {
 public:
  // Locks the file at `path`. Fatal "'{}' is being changed by another
  // program." when another writer holds it or replaced it while it was
  // taken. A name that cannot be opened gives a lock that holds nothing, so
  // that the caller's own opening reports why; still_named() refuses it
  // should a file appear there.
  static std::expected<ArchiveLock, CommandError> take(const std::string& path);

  // Whether anything was locked (false for a name that could not be opened).
  bool holds_a_file() const { return file_.valid(); }

  // Succeeds while the name holds the locked file; the refusal above when
  // another program has replaced it (or one appeared at an unlocked name).
  std::expected<void, CommandError> still_named() const;

 private:
  ArchiveLock(std::string path, FileHandle file, dev_t dev, ino_t ino)
      : path_(std::move(path)), file_(std::move(file)), dev_(dev), ino_(ino) {}
  std::string path_;
  FileHandle file_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// The refusal of a second writer: Fatal "'{}' is being changed by another
// program.".
CommandError archive_being_changed(const std::string& path);

}  // namespace quobra
