#pragma once
// The confirmation before entries are deleted: deleting writes the archive
// again without them and cannot be undone, so only the dialog's own red
// Delete button hands the nodes back. Draws nothing and does nothing but
// close while no archive is open. Window thread.

#include <cstdint>
#include <string>
#include <vector>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/modal.h"
#include "oxtel/screens/dialog_frame.h"
#include "oxtel/screens/information_dialogs.h"
#include "skin/palette.h"
#include "toolkit/rgba8.h"

namespace quobra {

// The warning colours of the dialog, all opaque.
struct DeleteColours {
  toolkit::Rgba8 title;
  toolkit::Rgba8 idle;
  toolkit::Rgba8 hovered;
  toolkit::Rgba8 label;  // dark on a light button, else white
};
DeleteColours delete_colours(const skin::Palette& palette);

// Every channel, alpha too, moved `t` of the way toward 255.
toolkit::Rgba8 mixed_toward_white(toolkit::Rgba8 colour, float t);

// "Delete “{}”?" for one node, else "Delete {} items?"; translated.
std::string delete_headline(const ArchiveView& view, const std::vector<NodeIndex>& nodes);
// "{} ({}) will be removed from the archive. …" with the file and byte totals.
std::string delete_paragraph(const ArchiveView& view, const std::vector<NodeIndex>& nodes);

// True when the dialog closes this frame. A click on Delete while no job
// runs also sets `requests.delete_nodes`.
bool draw_delete_dialog(DialogSurface& s, const DeleteConfirmModal& dialog, const DialogInputs& in,
                        DialogRequests& requests);

}  // namespace quobra
