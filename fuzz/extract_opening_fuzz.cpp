// Writes arbitrary bytes to a file (sometimes with a second volume beside it)
// and takes the archiver window's first look at it: the look never fails,
// asks nothing, and what it reports keeps the format's limits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archiver/extract_opening.h"
#include "qob_format/archive_format.h"
#include "util/utf8_check.h"

namespace {

// Made once and never destroyed, so that the clean-up at exit can still name it.
const std::filesystem::path& folder() {
  static const std::filesystem::path* made = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "quobra-fuzz-look-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    auto* path = new std::filesystem::path(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder(), ignored);
    });
    return path;
  }();
  return *made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool second_volume = data[0] & 1;
  const std::filesystem::path archive = folder() / "look.qob", volume = folder() / "look.q01";
  std::ofstream(archive, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data + 1),
                                                                   static_cast<std::streamsize>(size - 1));
  std::error_code ignored;
  if (second_volume) std::ofstream(volume, std::ios::binary | std::ios::trunc) << "more";
  else std::filesystem::remove(volume, ignored);

  quobra::ExtractDialogState look = quobra::open_extract_dialog(archive.string());
  if (look.volume_count != (second_volume ? 2u : 1u)) std::abort();
  if (look.legal_statement && (look.legal_statement->empty() || look.legal_statement->size() > quobra::kMaxLegalLength ||
                               !quobra::is_valid_utf8(*look.legal_statement)))
    std::abort();
  if (!look.legal_statement && !look.approved) std::abort();
  if (look.destination.empty() || look.destination == archive.string()) std::abort();
  return 0;
}
