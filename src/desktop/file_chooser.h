#pragma once
// Asking the user for files, a folder or a place to save, through the
// desktop's own chooser. A window holds a FileChooser and calls it on its UI
// thread: the call returns only when the chooser has closed, so no frame is
// drawn meanwhile (a job thread keeps running). Tests put a fake in its place.

#include <cstdint>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quobra {

// The window the chooser is modal to: its X11 id, or 0 when the caller has
// no X11 window (no window at all, or another window system).
struct ChooserParent {
  std::uint64_t x11_window = 0;
};

// One named filter, such as "Quobra" offering "*.qob".
struct ChooserFilter {
  std::string name;                   // shown as it stands: already translated
  std::vector<std::string> patterns;  // glob patterns such as "*.qob"
};

// Titles, filter names and proposed names are shown as text: bytes that are
// not valid UTF-8 are shown as U+FFFD. Folders are path bytes, passed whole.
struct OpenFileRequest {
  std::string title;
  ChooserParent parent;
  std::optional<ChooserFilter> filter;  // none: every file
  bool multiple = false;                // several files may be chosen
  std::filesystem::path start_folder;   // empty: where the chooser likes
};

struct OpenFolderRequest {
  std::string title;
  ChooserParent parent;
  std::filesystem::path start_folder;
};

struct SaveFileRequest {
  std::string title;
  ChooserParent parent;
  std::optional<ChooserFilter> filter;
  std::filesystem::path start_folder;
  std::string proposed_name;  // the file name the chooser offers first
};

// The chosen paths (exactly one for a single file, a folder or a save),
// nothing when the user cancelled, or a finished error text when no chooser
// could be shown or it ended without an answer.
using ChosenPaths = std::optional<std::vector<std::filesystem::path>>;
using ChooserResult = std::expected<ChosenPaths, std::string>;

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  virtual ChooserResult open_file(const OpenFileRequest& request) = 0;
  virtual ChooserResult open_folder(const OpenFolderRequest& request) = 0;
  virtual ChooserResult save_file(const SaveFileRequest& request) = 0;
};

// What a window makes of an answer: the chosen paths, or nothing when the
// user cancelled or no chooser could be shown; a failure is told in one line
// on `errors`, for the places that have nowhere on screen to say it.
ChosenPaths chosen_or_reported(ChooserResult result, std::FILE* errors = stderr);

// One chosen path as text, nothing when the user cancelled, or the reason no
// chooser could be shown, which the window shows where the user looked.
using ChooserAnswer = std::expected<std::optional<std::string>, std::string>;

// The first chosen path of a result as a ChooserAnswer.
ChooserAnswer first_chosen(ChooserResult result);

}  // namespace quobra
