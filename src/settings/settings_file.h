#pragma once
// The settings file shared by the archiver and the extractor: one "key=value"
// per line, UTF-8, LF line ends (settings_text.h has the line rules). There is
// no cache: every read scans the file anew and every write rewrites it with
// one key replaced, so a change made by one program reaches the other on its
// next read. Reads never fail: a line that cannot be read is skipped, and a
// file that cannot be read (over kMaxSettingsFileBytes, not a regular file, no
// permission) holds no values and is never rewritten. A write says whether it
// stored its line, and callers are free to ignore that: a value the file could
// not take is what this process reads for that key from then on.
// Functions may be called from any thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_text.h"

namespace quobra {

// Where the file lives, decided on every call: QUOBRA_GUI_SETTINGS (a UTF-8
// value, taken as the whole path), else $XDG_CONFIG_HOME/quobra/settings.txt
// (when that is an absolute path), else $HOME/.config/quobra/settings.txt
// (when HOME is one); nothing otherwise. An empty QUOBRA_GUI_SETTINGS gives
// an empty path, which names no file either.
std::optional<std::filesystem::path> settings_path();

// The value of the first entry that begins with key + "=", exactly as written
// (no trimming); nothing when there is no file, it cannot be read, or no entry
// matches. A value this process wrote and the file could not take comes first.
std::optional<std::string> settings_get(std::string_view key);

enum class SettingsWriteErrorKind {
  LineBreak,       // the key or value holds CR or LF
  NotText,         // the key or value is not UTF-8, or holds NUL
  TooLong,         // the line would be longer than kMaxSettingsLineBytes
  NoFile,          // no settings location is configured
  FileUnreadable,  // the file exists but cannot be read whole; it is left as it is
  WriteFailed,
};

// Why settings_set stored nothing; in every case the file is as it was.
// After FileUnreadable and WriteFailed the value is kept for this process.
struct SettingsWriteError {
  SettingsWriteErrorKind kind;
  std::string message;
};

using SettingsWriteResult = std::expected<void, SettingsWriteError>;

// Stores "key=value" as the last line, dropping every earlier entry of that
// key and every blank line, and keeping all other lines in their order. What
// the reader would skip is refused, so that a stored value always reads back:
// a CR or LF (the file has no escapes, so the line break would split it into
// other lines: a destination of "\nskin=x" would store a skin, and stripping
// it would store another value), bytes that are not UTF-8 or NUL, and a line
// over kMaxSettingsLineBytes. Callers that need not know may ignore the
// result; a failure leaves the old file whole.
SettingsWriteResult settings_set(std::string_view key, std::string_view value);

// The first time this process could not save a value into the current
// settings location (FileUnreadable, WriteFailed): the message of that
// failure, once; nothing before and ever after. A window shows it so that
// the user learns, once, that changes will not outlive the window.
std::optional<std::string> settings_unsaved_notice();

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
// without an absolute HOME the current folder, or "." when even that cannot
// be had.
std::filesystem::path default_destination_folder();

}  // namespace quobra
