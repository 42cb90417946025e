#pragma once
// The frame of the extractor's one dialog: a blocking layer over the screen
// that takes every pointer interaction, so nothing beneath reacts; the card
// centred on the screen and sized by the dialog; its content; and what the
// user asked for, handed back as requests that the frame carries out after
// the dialog has drawn, in a fixed order. A dialog never starts a job or
// opens a file itself, and never replaces the Modal: it only asks.
// Window thread.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/modal.h"
#include "oxtel/state/extractor_app.h"
#include "toolkit/painter.h"
#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"
#include "util/secret_string.h"

namespace quobra {

// This frame's keys as the dialog sees them.
struct DialogKeys {
  bool escape = false;
  bool enter = false;
};

// What the dialog asked for in one frame; each empty unless a button set it.
struct DialogRequests {
  std::optional<Modal> next_modal;                 // every closing writes NoModal here
  std::optional<ExtractPrefs> extract_request;
  std::optional<std::vector<NodeIndex>> delete_nodes;
  std::optional<std::pair<std::string, SecretString>> reopen_with_password;
  std::optional<std::pair<std::string, std::optional<SecretString>>> reopen_after_approval;
  std::optional<std::string> chooser_failure;      // why Browse could not show a chooser
};

// What the dialog reads besides its own Modal.
struct DialogInputs {
  toolkit::Rect screen;                 // the blocking layer covers it; the card is centred on it
  const ArchiveView* view = nullptr;    // the open archive, if any
  std::deque<std::string>* batch_queue = nullptr;
  toolkit::TextureHandle cover;         // the picture of the file the dialog is about
  bool cover_coming = false;            // that picture is still being read and decoded
  DialogKeys keys;
  bool focus_password = false;
  bool find_request = false;
  bool job_running = false;
  // The desktop's folder chooser with a title, opened in a folder (none when
  // empty): the folder, nothing when cancelled, or why none could be shown.
  // Unset: Browse does nothing.
  std::function<ChooserAnswer(std::string_view title, const std::string& start)> choose_folder;
  AppHost* host = nullptr;             // the folder chooser and the desktop, for dialogs that use them
  WindowWorkers* workers = nullptr;   // threads a dialog starts itself (the package dialog's)
};

// The file whose cover the current dialog shows, if it shows one.
std::optional<std::string> dialog_cover_path(const Modal& modal, const ArchiveView* view);

// Draws the dialog for one frame and fills the requests. Edits text fields
// and choices in place; never replaces `modal`.
void show_modal(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, Modal& modal, const DialogInputs& in,
                DialogRequests& requests);

// Carries out the requests in their order: the next dialog, the extraction,
// the deletion, then reopening with a password and after an approval; a
// file-manager batch that nothing takes on any more then ends.
void carry_out_dialog_requests(ExtractorApp& app, AppHost& host, DialogRequests requests);

// The dialog step of one frame: the cover prepared for the dialog, the
// one-shot focus flags taken, show_modal, the requests carried out and the
// cover reference released. Nothing while no dialog is open, nor for the
// file viewer, which the browser draws.
void run_dialog_step(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                     const toolkit::Rect& screen, DialogKeys keys);

}  // namespace quobra
