#pragma once
// Reading the web site's small version answer and comparing versions. The
// answer is not parsed as JSON as a whole: each member is found by a plain
// text search, so an answer of any shape gives some result and never fails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quobra::update {

// The one message of an update check.
struct UpdateInfo {
  std::string current;  // the running program's version
  std::string latest;   // the version the answer names, or empty
  std::string url;      // download page to offer, or empty
  std::string notes;    // release notes, or empty
  bool newer = false;   // latest is a newer version than current
};

// The string value after the first occurrence of "key" (in quotes) and a
// colon; a backslash escapes the next character (n and t give a line feed and
// a tab, everything else stands for itself). Nothing when the key, the colon,
// the opening or the closing quote is missing.
std::optional<std::string> json_string_field(std::string_view text, std::string_view key);

// "v1.13.10-beta" gives 1, 13, 10: white space trimmed, leading lower-case v
// removed, split at every ".", each piece's leading digits (0 when none or
// too large).
std::vector<std::uint64_t> parse_version_numbers(std::string_view text);

// Lexicographic, a longer list with an equal prefix being greater; a latest
// of only zeros (or none at all) is never newer.
bool is_newer_version(std::string_view latest, std::string_view current);

// The message for an answer body; nothing as the body means no answer.
UpdateInfo update_info_from_answer(const std::optional<std::string>& body, std::string_view current,
                                   std::string_view default_download_page);

}  // namespace quobra::update
