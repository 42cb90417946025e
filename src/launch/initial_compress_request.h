#pragma once
// What the file-manager launcher hands to the archiver window: the paths to
// compress, in order, and the archive to write. The window compresses them at
// once, without volumes and without a self-extracting file; unless no save
// dialog could ask where the archive goes, in which case the window waits
// with the request and asks the user to save it beside the files (at
// `output`) or in the destination folder.

#include <filesystem>
#include <vector>

namespace quobra {

struct InitialCompressRequest {
  std::vector<std::filesystem::path> items;
  std::filesystem::path output;
  bool ask_where = false;  // the save dialog could not be shown
};

}  // namespace quobra
