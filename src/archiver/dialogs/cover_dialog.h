#pragma once
// The COVER dialog: the picture every archive the window creates from now on
// carries, and whether it is attached at all. Any picture file chosen or
// dropped becomes the import's 1024 × 1024 JPEG; Save keeps it in "cover.jpg"
// beside the settings file (through a temporary file and a rename, or
// deletes that file when the picture was removed), then the setting "cover",
// then the window's options, so a failed write or delete stores nothing and
// leaves the dialog open with the system's reason. The import runs on a
// worker of the window's registry while the tile shows its plain shade; the
// chooser and the write run on the window thread. Closing the dialog drops
// an import's result, and a newer import drops an older one's.
// Window thread only; the state owns its preview and the worker decoding it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archiver/cover_import_job.h"
#include "archiver/dialogs/dialog_state.h"
#include "desktop/file_chooser.h"
#include "toolkit/geometry.h"
#include "toolkit/toolkit_context.h"
#include "util/window_workers.h"
#include "window_kit/picture_loader.h"

namespace quobra {

struct DialogFrame;

struct CoverDialogState final : DialogState {
  // The picture as shown, decoded on a worker when first drawn and again
  // after the picture changes; no texture while it decodes and for bytes
  // that do not decode.
  PictureLoader preview;
  std::optional<std::vector<std::uint8_t>> picture;  // the cover as it will be stored
  std::optional<std::string> message;                // the error line
  CoverImport import;                                // the picture being imported, until its result is taken
  // What the import's worker runs; import_cover_picture unless a test says otherwise.
  CoverImporter importer;
  bool click_when_imported = false;  // a drop clicks once its picture arrives
  bool save_when_imported = false;   // Save was clicked while the import ran
  bool attach = false;               // "Attach to new archives"
};

// The state the dialog opens with: the window's picture, and the switch as
// the window has it, except on when it is off with no picture (a first use
// starts ready to attach).
std::unique_ptr<CoverDialogState> open_cover_dialog(bool cover_on,
                                                    const std::optional<std::vector<std::uint8_t>>& cover_jpeg);

// Starts importing a picture file into the dialog on a worker of `workers`,
// which asks `repaint` for the frame that takes its result; an older import
// still running is dropped. False when no worker could be started (its
// reason is the message).
bool import_cover_into_dialog(CoverDialogState& state, WindowWorkers& workers, const toolkit::RepaintHandle& repaint,
                              const std::filesystem::path& file);

// Takes a finished import, never blocking: on success it becomes the picture
// (the preview is loaded again, the message cleared, the switch turned on,
// and a drop's click sound played); on failure the import's message is shown
// and the picture kept. True when a picture arrived.
bool take_imported_cover(CoverDialogState& state);

// Files dropped while the dialog is open: the first picture among them (by
// its extension, in any letter case) is imported as import_cover_into_dialog
// does, with the click sound once it succeeds; everything else is ignored.
// True when a picture was taken.
bool take_dropped_cover(CoverDialogState& state, WindowWorkers& workers, const toolkit::RepaintHandle& repaint,
                        const std::vector<std::filesystem::path>& dropped);

// What the tile's click asks of the desktop's chooser: one picture file.
OpenFileRequest cover_chooser_request();

struct CoverSaveDecision {
  std::optional<std::string> refused;  // the message to show; nothing stored
  bool cover_on = false;
};
// Save: refuses the switch on without a picture, else writes or deletes
// "cover.jpg" and then stores the setting. The window's options are the
// caller's to set when nothing was refused.
CoverSaveDecision save_cover_picture(const CoverDialogState& state);

// Where the dialog's pieces lie in its 420 × 500 panel, below a paragraph of
// the given height: the tile is square, 120 to 220 points, centred, and the
// rows hang from its bottom.
struct CoverLayout {
  toolkit::Rect tile;
  toolkit::Rect switch_row;  // the click area; the track is its first 34 points
  toolkit::Rect remove;
  toolkit::Vec2 message_centre;
  toolkit::Rect cancel;
  toolkit::Rect save;
};
CoverLayout cover_dialog_layout(const toolkit::Rect& panel, float paragraph_height);

void draw_cover_dialog(DialogFrame& frame, CoverDialogState& state);

}  // namespace quobra
