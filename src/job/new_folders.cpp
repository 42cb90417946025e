#include "job/new_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include "util/path_parts.h"

namespace quobra {

NewFolders::NewFolders(std::string_view destination) {
  std::string path(destination);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  while (!path.empty() && path != "." && path != "/") {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) break;
    missing_.push_back(path);
    // No '/' leaves "", a leading one "/": either ends the walk.
    path = std::string(path_parent_folder(path));
    while (path.size() > 1 && path.back() == '/') path.pop_back();
  }
}

NewFolders::~NewFolders() {
  // rmdir removes only empty folders, so nothing written is ever lost here.
  for (const auto& path : missing_)
    if (::rmdir(path.c_str()) != 0) break;
}

FoldersForFile& FoldersForFile::operator=(FoldersForFile&& other) noexcept {
  if (this != &other) {
    remove_empty();
    made_ = std::move(other.made_);
    other.made_.clear();
  }
  return *this;
}

void FoldersForFile::remove_empty() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it)
    if (::rmdir(it->c_str()) != 0) break;
  made_.clear();
}

}  // namespace quobra
