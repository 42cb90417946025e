#pragma once
// What the file-manager launcher hands to the archiver window: the paths to
// compress, in order, and the archive to write. The window compresses them at
// once, without volumes and without a self-extracting file.

#include <filesystem>
#include <vector>

namespace quobra {

struct InitialCompressRequest {
  std::vector<std::filesystem::path> items;
  std::filesystem::path output;
};

}  // namespace quobra
