#pragma once
// The extractor's package dialog: it reads what the package asks for (the
// form of package_panel), unpacks it on a thread of its own when Extract is
// pressed, looks at that thread every frame without blocking, and shows the
// failure above its buttons (the form stays, so the user can correct the
// password or the folder and try again) or its done view. It does not use
// the window's one background job, its overlay or its cancel flag; closing
// it leaves a running extraction to finish, and the window's workers wait
// for it when the window closes. Window thread, during a frame.

#include <functional>
#include <string>
#include <string_view>

#include "oxtel/model/modal.h"
#include "oxtel/screens/information_dialogs.h"
#include "oxtel/state/package_job.h"
#include "util/window_workers.h"
#include "window_kit/form_widgets.h"

namespace quobra {

// What the dialog needs of the window besides its card.
struct PackageDialogServices {
  FolderChooser choose_folder;                        // Browse
  std::function<void(std::string_view)> open_folder;  // "Open folder" of the done view
  WindowWorkers* workers = nullptr;                  // the package thread joins them; none: Extract does nothing
  PackageExtraction extraction;                       // empty: open_package
};

inline constexpr std::string_view kPackageDestinationKey = "package_dest";

// Extract acts: no thread runs, the terms are approved, a password is typed
// and the destination is not blank.
bool package_extract_ready(const PackageOpenModal& dialog);
// What Extract sends the thread: the package, a copy of the password, the
// trimmed destination and the licence exactly as shown, when there is one.
PackageOpenRequest build_package_request(const PackageOpenModal& dialog);
// Extract: when ready, saves the destination, starts the thread, clears the
// error and plays the start sound; true when a thread was started.
bool press_package_extract(PackageOpenModal& dialog, const PackageDialogServices& services,
                           RepaintRequest repaint = {});
// Takes a finished thread's outcome into the dialog: the done view (and the
// success sound), or the error text. Nothing while the thread runs.
void poll_package_job(PackageOpenModal& dialog);
// "1 file extracted to {}" or "{} files extracted to {}", translated.
std::string package_done_text(const PackageDone& done);

// One frame of the dialog on its card; true when it closes.
// `cover_coming`: the cover is still being decoded (its tile keeps its room).
bool draw_package_dialog(DialogSurface& s, PackageOpenModal& dialog, const toolkit::TextureHandle& cover,
                         const PackageDialogServices& services, bool cover_coming = false);

}  // namespace quobra
