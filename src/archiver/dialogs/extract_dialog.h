#pragma once
// The EXTRACT dialog: unpacks a native archive dropped on the window or
// picked in its chooser. It shows the archive's name and size, asks for the
// approval of its legal statement and for its password when it needs them,
// proposes a destination, runs the extraction on a worker thread with a
// progress bar and the time left, and ends with the files written and a
// button that opens the destination. Texts and progress maths are plain
// functions beside it. Window thread only; the worker talks back only through
// its result and the process-wide counters.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/dialogs/dialog_state.h"
#include "archiver/extract_opening.h"

namespace quobra {

struct DialogFrame;

// The dialog's own state: the window's first look at the archive, shared
// with the ArchiverDialog that opened it (its password, destination, job and
// outcome are the dialog's), and the warning lines of a finished extraction.
// The three views follow from it: finished once `look->result` is set,
// running while `look->job` is set, the form otherwise.
struct ExtractDialogSession final : DialogState {
  std::shared_ptr<ExtractDialogState> look;
  // An extraction that wrote its files with warnings: its first lines.
  std::vector<std::string> result_warnings;
};

// How many warning lines the finished view shows.
inline constexpr std::size_t kShownWarningLines = 3;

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

void draw_extract_dialog(DialogFrame& frame, ExtractDialogSession& session);

}  // namespace quobra
