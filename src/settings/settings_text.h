#pragma once
// The settings file's text, taken line by line: which lines the reader uses,
// how a rewrite keeps the rest, and the limits that bound both. Pure
// functions over bytes; the file itself is settings_file.h's.
//
// A line is the bytes up to an LF; one CR right before the LF is dropped. A
// line the reader uses is an entry: at most kMaxSettingsLineBytes long,
// UTF-8, and holding no NUL and no further CR (nothing the programs write
// holds either). Every other line is skipped, and a rewrite writes it back
// byte for byte, CR included, so a hand edit gone wrong or one stray byte
// costs that line alone and is never lost.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quobra {

// The longest line that is read, CR excluded. The longest line the programs
// write is the extractor's three recent archives, three paths of up to
// PATH_MAX (4,096) bytes: about 12 KiB. 64 KiB leaves room for any path or
// form text a user types, and keeps the cost of an absurd line (a 15 MB one)
// to skipping over it.
inline constexpr std::size_t kMaxSettingsLineBytes = 64 * 1024;

// The largest file that is read or rewritten. Past it the file is left
// exactly as it is and the programs go on with their own values.
inline constexpr std::size_t kMaxSettingsFileBytes = 16u << 20;

// Whether the line (without its LF; a final CR is dropped) is an entry the
// reader uses, rather than a line it skips.
bool is_settings_entry(std::string_view line);

// The value of `line` (without its LF) for `key` when the line is an entry
// that begins with key + "=": the rest of the line, exactly.
std::optional<std::string_view> settings_line_value(std::string_view line, std::string_view key);

// The value of the first entry for the key in the whole text.
std::optional<std::string> settings_value_in(std::string_view text, std::string_view key);

// The text with key + "=" + value as its last line: every entry of the key
// and every blank entry dropped, other entries kept in their order (CR LF
// made LF), skipped lines kept byte for byte. Expects a storable key and
// value (settings_entry_fault).
std::string settings_text_with(std::string_view text, std::string_view key, std::string_view value);

enum class SettingsEntryFault {
  None,
  LineBreak,  // the key or value holds CR or LF
  NotText,    // not UTF-8, or holds NUL
  TooLong,    // key + "=" + value is longer than kMaxSettingsLineBytes
};

// Whether key + "=" + value would be stored as an entry that reads back as
// written.
SettingsEntryFault settings_entry_fault(std::string_view key, std::string_view value);

// True when the text holds nothing but Unicode white space. Bytes that are
// not UTF-8 count as content.
bool is_blank_setting_text(std::string_view text);

}  // namespace quobra
