#pragma once
// The small texts the browser shows for entries and for the archive: TYPE,
// MODIFIED, the folder count and the METHOD line. Translated at the call.

#include <cstdint>
#include <string>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/listing.h"

namespace quobra {

// "Folder", "{EXT} file" (extension upper-cased by the full Unicode rules) or
// "File".
std::string describe_entry_type(const TreeNode& node);

// "1 folder" or "{} folders".
std::string format_folder_count(std::uint64_t count);

// "YYYY-MM-DD HH:MM" of the time moved by `time_shift`; empty for a time of 0
// or earlier (no time recorded).
std::string format_modified_time(std::int64_t modified, std::int64_t time_shift);

// The foreign format, "Stored (no compression)", "Zstandard", or the block
// coders' names once each in order of appearance joined by " + " ("LZMA2"
// when no block was noted).
std::string describe_method(const Listing& listing);

}  // namespace quobra
