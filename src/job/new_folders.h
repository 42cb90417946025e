#pragma once
// The folders an extraction creates for its destination. A run refused for
// a wrong password, which is found only when the first record is decrypted,
// must not leave a new, empty folder behind.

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

}  // namespace quobra
