#pragma once
// File classes by extension: they pick an entry's icon colour and whether
// opening it shows the viewer (text and code) or hands a copy to the desktop.

#include <cstdint>
#include <string_view>

namespace quobra {

enum class FileKind : std::uint8_t {
  Text = 0,
  Code = 1,
  Document = 2,
  Spreadsheet = 3,
  Image = 4,
  Audio = 5,
  Video = 6,
  Archive = 7,
  Program = 8,
  Other = 9,
};

// `extension` must already be lower-cased (file_extension_lower); the match
// is exact, so "TXT" is Other.
FileKind classify_extension(std::string_view extension);

// Text and code are read in the built-in viewer.
inline bool is_viewer_kind(FileKind kind) { return kind == FileKind::Text || kind == FileKind::Code; }

}  // namespace quobra
