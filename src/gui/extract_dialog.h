#pragma once
// The EXTRACT dialog: unpacks a native archive dropped on the window or
// picked in its chooser. It shows the archive's name and size, asks for the
// approval of its legal statement and for its password when it needs them,
// proposes a destination, runs the extraction on a worker thread with a
// progress bar and the time left, and ends with the files written and a
// button that opens the destination. Texts and progress maths are plain
// functions beside it. Window thread only; the worker talks back only through
// its result and the process-wide counters.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialog_state.h"
#include "gui/extract_worker.h"
#include "util/secret_string.h"

namespace quobra {

struct DialogFrame;

// The three views follow from the state: finished once result_folder is set,
// running while job is set, the form otherwise.
struct ExtractDialogState final : DialogState {
  std::filesystem::path archive_path;
  SecretString password;  // wiped with the state
  std::string destination;
  std::optional<std::string> legal_statement;
  std::optional<std::string> message;
  std::optional<std::string> result_folder;
  std::uint64_t result_count = 0;
  // An extraction that wrote its files with warnings: its first lines.
  std::vector<std::string> result_warnings;
  std::optional<std::chrono::steady_clock::time_point> started_at;
  std::uint64_t total_size = 0;
  std::unique_ptr<ExtractWorker> job;
  std::uint32_t volume_count = 1;
  bool encrypted = false;
  bool approved = true;
};

// How many warning lines the finished view shows.
inline constexpr std::size_t kShownWarningLines = 3;

// A state for a path when nothing better is known: its size, one volume, no
// statement, no password, the destination beside it.
std::unique_ptr<ExtractDialogState> first_look_fallback(const std::string& path);

// "12.3 MB", or "12.3 MB  ·  3 volumes" for a set.
std::string extract_size_summary(std::uint64_t total_size, std::uint32_t volume_count);
// 0 with no total, else min(done, total) × 100 / total.
double extract_percentage(std::uint64_t done, std::uint64_t total);
// "EXTRACTING  25 %  ·  30 s left" while something is done and not all of it.
std::string extract_progress_line(std::uint64_t done, std::uint64_t total, double elapsed_seconds);
// "1 file extracted to …", "2 files extracted to …".
std::string extract_result_text(std::uint64_t files, std::string_view folder);
// White space trimmed at both ends.
std::string trimmed_destination(std::string_view destination);
// Extract is offered when the statement is approved, a password is given for
// an encrypted archive, the destination is not blank, and no compression
// runs (both jobs share the cancel flag and the progress counters).
bool extract_allowed(const ExtractDialogState& state, bool compression_running);

void draw_extract_dialog(DialogFrame& frame, ExtractDialogState& state);

}  // namespace quobra
