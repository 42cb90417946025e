#pragma once
// What a background job of the extractor's window does, and the one value its
// thread hands back. A JobMsg owns plain values only and crosses from the job
// thread to the window thread once.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "job/command_error.h"
#include "oxtel/model/listing.h"

namespace quobra {

enum class JobKind : std::uint8_t { Opening = 0, Extracting = 1, Deleting = 2, Testing = 3, Reading = 4 };

struct ListedMsg {
  Listing listing;
};
struct DeletedMsg {
  Listing listing;  // the archive listed again after the rewrite
  std::uint64_t deleted = 0;
  // The entries were deleted but the archive could not be listed again (or
  // the listing was cancelled); `listing` is then empty and the open view no
  // longer matches the archive.
  std::optional<CommandError> relist_error;
};
struct ExtractedMsg {
  std::string destination;
  std::vector<std::string> warnings;
  std::uint64_t files = 0;
  bool open_folder = false;
};
struct OpenCopyReadyMsg {
  std::string path;  // the extracted copy the desktop is to open
  bool as_text = false;
};
struct PreviewLoadedMsg {
  std::string entry_name;
  std::vector<std::uint8_t> data;  // at most 16 MiB of the entry
  std::uint64_t size = 0;          // the entry's size as listed
  bool truncated = false;
};
struct TestedMsg {};
struct SfxExtractedMsg {
  std::string destination;
  std::vector<std::string> warnings;
};
struct FailedMsg {
  CommandError error;
};

using JobMsg = std::variant<ListedMsg, DeletedMsg, ExtractedMsg, OpenCopyReadyMsg, PreviewLoadedMsg, TestedMsg,
                            SfxExtractedMsg, FailedMsg>;

inline JobMsg job_failed(CommandError error) { return FailedMsg{std::move(error)}; }

}  // namespace quobra
