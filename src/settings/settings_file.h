#pragma once
// The settings file shared by the archiver and the extractor: one "key=value"
// per line, UTF-8, LF line ends. There is no cache: every read scans the file
// anew and every write rewrites it with one key replaced, so a change made by
// one program reaches the other on its next read. Reads never fail: a file
// that cannot be read simply holds no values. A write says whether it stored
// its line, and callers are free to ignore that.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quobra {

// Where the file lives, decided on every call: QUOBRA_GUI_SETTINGS (a UTF-8
// value, taken as the whole path), else $XDG_CONFIG_HOME/quobra/settings.txt
// (when set and not empty), else $HOME/.config/quobra/settings.txt; nothing
// when none of them is set.
std::optional<std::filesystem::path> settings_path();

// The value of the first line that begins with key + "=", exactly as written
// (no trimming); nothing when there is no file, it is not UTF-8 text, or no
// line matches.
std::optional<std::string> settings_get(std::string_view key);

enum class SettingsWriteErrorKind {
  LineBreak,  // the key or value holds CR or LF
  NoFile,     // no settings location is configured
  WriteFailed,
};

// Why settings_set stored nothing; in every case the file is as it was.
struct SettingsWriteError {
  SettingsWriteErrorKind kind;
  std::string message;
};

using SettingsWriteResult = std::expected<void, SettingsWriteError>;

// Stores "key=value" as the last line, dropping every earlier line of that key
// and every blank line, and keeping all other lines in their order. A key or
// value holding CR or LF is refused: the file has no escapes, so the line
// break would split it into other lines (a destination of "\nskin=x" would
// store a skin), and stripping it would store another value. Callers that
// need not know may ignore the result; a failure leaves the old file whole.
SettingsWriteResult settings_set(std::string_view key, std::string_view value);

// Replaces a file beside the settings (a remembered statement, a cover) the
// way the settings file itself is replaced: through a temporary file in the
// same folder and a rename, so that the other program never reads half a
// file and a failed write leaves the old file whole. The system's text of
// the failure otherwise.
std::expected<void, std::string> replace_file_contents(const std::filesystem::path& target, std::string_view bytes);

// The archiver's destination folder: the stored "destination" when it holds
// more than white space, else default_destination_folder() as text.
std::string settings_destination();

// $HOME/Desktop when that is a folder (a link to one counts), else $HOME;
// without HOME the current folder, or "." when even that cannot be had.
std::filesystem::path default_destination_folder();

// The pure halves of settings_get and settings_set, on the file's text.
// settings_text_with expects a key and value without line breaks.
std::optional<std::string> settings_value_in(std::string_view text, std::string_view key);
std::string settings_text_with(std::string_view text, std::string_view key, std::string_view value);

}  // namespace quobra
