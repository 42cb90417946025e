#pragma once
// The Extract-to dialog: what will be extracted, where to, whether the
// folders are kept, what happens to a file that already exists and whether
// the folder is shown afterwards. It edits its ExtractToModal in place and
// hands an extraction request back; it starts nothing itself. Draws nothing
// and does nothing but close while no archive is open. Window thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/modal.h"
#include "oxtel/screens/dialog_frame.h"
#include "oxtel/screens/information_dialogs.h"
#include "window_kit/form_widgets.h"

namespace quobra {

// The byte and file totals of the chosen nodes, or of the whole archive.
struct ExtractTotals {
  std::uint64_t size = 0;
  std::uint64_t files = 0;
};
ExtractTotals extract_totals(const ArchiveView& view, const std::optional<std::vector<NodeIndex>>& selection);

// "Extract the whole archive", "Extract “{}”" or "Extract {} items", translated.
std::string extract_headline(const ArchiveView& view, const std::optional<std::vector<NodeIndex>>& selection);

// "{}  ·  {}": the file count and the short size, each keeping its own
// order in a right-to-left line ("12 B" never reads "B 12").
std::string extract_summary(const ExtractTotals& totals);

// True when the dialog closes this frame (Cancel, its cross or Escape); a
// click on Extract fills `requests` as well, unless a job runs or the
// destination is blank.
bool draw_extract_to_dialog(DialogSurface& s, ExtractToModal& dialog, const DialogInputs& in,
                            DialogRequests& requests);

}  // namespace quobra
