#pragma once
// The save dialog of the file-manager launcher (quobra --add): where the new
// archive goes, asked through the desktop's file chooser. The launcher runs
// before any window exists, so the chooser has no parent window.

#include "desktop/file_chooser.h"
#include "launch/archiver_launch.h"

namespace quobra {

// Asks `chooser` to save one file named as the dialog proposes, in the
// dialog's folder, offering only "Quobra" archives (*.qob).
SaveDialogResult save_archive_with(FileChooser& chooser, const SaveArchiveDialog& dialog);

// Installs save_archive_with over the desktop portal's chooser as the
// process's save dialog (set_save_dialog_hook). Main thread, before any
// launcher call.
void install_portal_save_dialog_hook();

}  // namespace quobra
