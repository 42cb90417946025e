#pragma once
// The destination row near the bottom of the main screen: "SAVE TO", the
// folder new archives go to (edited in place, remembered trimmed when the
// field loses the focus), a button that creates and opens that folder, and
// Browse, which picks it with the desktop's folder chooser. While a job runs
// the field and Browse are inert; the open-folder button still works, and
// its notices never replace the running job.
//
// Window thread; Browse blocks it until the chooser closes.

#include <optional>
#include <string>

#include "toolkit/geometry.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

struct ArchiverApp;

// Open-folder: the trimmed destination is created (with its parents) and
// remembered, then opened; a blank one or one that cannot be made is a
// notice in the job slot, unless a job runs.
void open_destination_folder(ArchiverApp& app);

// The field lost the focus: the trimmed text is remembered.
void remember_destination(const ArchiverApp& app);

// Browse: the chooser starts at the destination when that is a folder; a
// chosen folder replaces the field and is remembered.
void browse_for_destination(ArchiverApp& app);

void draw_destination_row(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                          const toolkit::Rect& w);

}  // namespace quobra
