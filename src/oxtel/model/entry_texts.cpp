/*
 * Builds display texts from a node's or listing's fields; the functions share no state and do not
 * depend on each other.
 */
#include "oxtel/model/entry_texts.h"

#include <algorithm>
#include <vector>

#include "commands/list_command.h"
#include "i18n/translate.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/model/name_case.h"

namespace quobra {

std::string describe_entry_type(const TreeNode& node) {
  if (node.is_folder) return tr("Folder");
  const std::string extension = file_extension_lower(node.name);
  // "photo.JPG" becomes "JPG file"; ".profile" has no extension and is a "File".
  if (extension.empty()) return tr("File");
  return tr("{} file", unicode_upper(extension));
}

std::string format_folder_count(std::uint64_t count) {
  if (count == 1) return std::string(lookup_translation("1 folder"));
  return tr("{} folders", count);
}

std::string format_modified_time(std::int64_t modified, std::int64_t time_shift) {
  // Tested before the shift, so a recorded time that the shift moves to 0 or below is still
  // formatted.
  if (modified <= 0) return {};
  std::int64_t shown = 0;
  // If the sum overflows, the unshifted time is shown.
  if (__builtin_add_overflow(modified, time_shift, &shown)) shown = modified;
  return format_utc_minute(shown);
}

std::string describe_method(const Listing& listing) {
  if (!listing.format_name.empty()) return listing.format_name;
  if (listing.engine == PayloadEngine::Stored) return tr("Stored (no compression)");
  if (listing.engine == PayloadEngine::ZstdStream) return "Zstandard";
  std::vector<std::string> words;
  for (const std::string& line : listing.method_lines) {
    // Keeps the text before the first space or comma, or the whole line when it has neither.
    std::string word = line.substr(0, line.find_first_of(", "));
    if (std::ranges::find(words, word) == words.end()) words.push_back(std::move(word));
  }
  if (words.empty()) return "LZMA2";
  std::string text = words.front();
  for (std::size_t i = 1; i < words.size(); ++i) text += " + " + words[i];
  return text;
}

}  // namespace quobra
