#pragma once
// The folders an extraction creates, for its destination and for each file
// it writes: a run that fails (a wrong password is found only when the first
// record is decrypted, a damaged entry or a full disk only while writing)
// must not leave new, empty folders behind; rmdir removes only empty ones, so
// nothing written is ever lost to this.

#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// Notes, when constructed, which folders of `destination` do not exist yet.
// Unless keep() was called, the destructor removes those of them that are
// empty, innermost first; a folder that received anything stays. Used by one
// thread; owns nothing but the list of paths.
class NewFolders {
 public:
  explicit NewFolders(std::string_view destination);
  ~NewFolders();
  NewFolders(const NewFolders&) = delete;
  NewFolders& operator=(const NewFolders&) = delete;

  void keep() { missing_.clear(); }

 private:
  std::vector<std::string> missing_;  // innermost first
};

// The folders made for one file, outermost first. Unless keep() was called,
// dropping it removes them again, the innermost first, each only while it
// is empty, and stops at the first that is not: a file that could not be
// written leaves no empty chain behind, and a folder that meanwhile received
// anything (another file, even one still being written) stays. Move-only;
// one thread at a time.
class FoldersForFile {
 public:
  FoldersForFile() = default;
  explicit FoldersForFile(std::vector<std::string> made) : made_(std::move(made)) {}
  ~FoldersForFile() { remove_empty(); }
  FoldersForFile(FoldersForFile&& other) noexcept : made_(std::move(other.made_)) { other.made_.clear(); }
  FoldersForFile& operator=(FoldersForFile&& other) noexcept;
  FoldersForFile(const FoldersForFile&) = delete;
  FoldersForFile& operator=(const FoldersForFile&) = delete;

  void keep() { made_.clear(); }

 private:
  void remove_empty();
  std::vector<std::string> made_;
};

}  // namespace quobra
