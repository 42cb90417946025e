#pragma once
// The CREATE PACKAGE dialog: turns files and folders into one package file
// with a name, an author, a description, a cover, terms the buyer must
// approve, and a password. The form (package_form.h) is drawn in a scroll
// area; Create Package remembers the author, terms, switch and destination,
// picks a free file name in the destination and exports on a worker of the
// window's registry. Success closes the dialog and the main window shows the
// package; a failure keeps the form with the export's message.
//
// Closing the dialog while an export runs drops the form only: the export
// finishes on its own and the window waits for it when it closes. Window
// thread only.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "archiver/dialogs/package_form.h"
#include "toolkit/toolkit_context.h"
#include "util/window_workers.h"

namespace quobra {

struct DialogFrame;

// Applies one frame's events: a chosen cover starts its import on a worker
// of `workers` (which asks `repaint` for the frame that takes it), Remove
// drops the cover and any import still running, and chosen paths are added
// unless they are listed already.
void apply_package_form_events(CreatePackageForm& form, PackageFormEvents events, WindowWorkers& workers,
                               const toolkit::RepaintHandle& repaint);

// Takes a finished cover import, never blocking: its JPEG becomes the cover
// (with the click sound when it was dropped), or a failure keeps the old
// cover and shows the import's text. True when a cover arrived.
bool take_imported_package_cover(CreatePackageForm& form);

// Files dropped while the dialog is open: the first picture is imported as
// the cover, else every path is added. True when a picture was taken.
bool take_package_drops(CreatePackageForm& form, WindowWorkers& workers, const toolkit::RepaintHandle& repaint,
                        const std::vector<std::filesystem::path>& dropped);

// Stores the author and destination (trimmed), the switch, and the terms as
// typed (also when switched off or empty) through a temporary file; every
// failure is ignored.
void remember_package_choices(const CreatePackageForm& form);

// The export the form asks for, written to the first free "{stem}.qob" or
// "{stem} (n).qob" in the destination; the message when every name is taken.
std::expected<PackageExportRequest, std::string> build_package_request(const CreatePackageForm& form);

void draw_create_package_dialog(DialogFrame& frame, CreatePackageForm& form);

}  // namespace quobra
