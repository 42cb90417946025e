/*
 * Runs the open dialog for one frame in three steps: gather the inputs, draw, carry out what was
 * asked. Drawing sizes the card from measured content, hands the modal's active alternative to its
 * own draw function and turns that function's close flag into a request. Nothing replaces the
 * modal while it is being drawn, since the draw functions hold references into it; the swap waits
 * until drawing has returned. Requests are then applied in a fixed order, because a later one may
 * open a new dialog or find a job already running.
 */
#include "oxtel/screens/dialog_frame.h"

#include <variant>

#include "launch/read_job_options.h"
#include "oxtel/model/job_bodies.h"
#include "oxtel/screens/card_ui.h"
#include "oxtel/screens/delete_dialog.h"
#include "oxtel/screens/dialog_card.h"
#include "oxtel/screens/extract_to_dialog.h"
#include "oxtel/screens/information_dialogs.h"
#include "oxtel/screens/package_dialog.h"
#include "oxtel/screens/prompt_dialogs.h"
#include "util/display_text.h"
#include "util/progress_state.h"
#include "window_kit/painted_widgets.h"

namespace quobra {

namespace {

// The centring works on a corner with width and height, while the toolkit wants two corners, so
// the rectangle is converted both ways.
toolkit::Rect placed_card(const toolkit::Rect& screen, SizePoints size) {
  const ScreenRect r = centred_card({screen.min.x, screen.min.y, screen.width(), screen.height()}, size);
  return {{r.x, r.y}, {r.x + r.width, r.y + r.height}};
}

// Only the open dialog's texts are measured; the other heights stay 0 and add nothing to the card.
CardContent card_content(toolkit::ToolkitContext& ctx, const Modal& modal, const DialogInputs& in) {
  CardContent content;
  content.cover = static_cast<bool>(in.cover);
  if (const auto* m = std::get_if<MessageModal>(&modal)) content.text_height = message_text_height(ctx, *m);
  if (const auto* l = std::get_if<LibraryInfoModal>(&modal)) {
    content.description_height = library_description_height(ctx, *l);
    content.legal_text = l->info.legal.has_value();
  }
  if (std::holds_alternative<ArchiverMissingModal>(modal)) content.body_height = archiver_missing_body_height(ctx);
  return content;
}

// The close id of the dialogs whose content is drawn elsewhere; each closes
// on it or on Escape.
const char* close_id_of(const Modal& modal) {
  switch (static_cast<ModalTag>(modal.index())) {
    case ModalTag::ExtractTo: return "x-x";
    case ModalTag::DeleteConfirm: return "del-x";
    default: return nullptr;
  }
}

// Both callables keep a plain pointer to the host, which must outlive them. Without a host they
// stay empty, so a user of them has to test before calling.
PackageDialogServices package_services(const DialogInputs& in) {
  PackageDialogServices services;
  services.workers = in.workers;
  if (AppHost* host = in.host) {
    services.choose_folder = [host](std::string_view title,
                                    const std::string& start) -> std::optional<std::filesystem::path> {
      // The package dialog has no line for it: said on standard error.
      const ChooserAnswer chosen = host->choose_folder_in(title, start);
      if (!chosen) (void)chosen_or_reported(std::unexpected(chosen.error()));
      // The first star opens the expected value, the second the optional inside it; both are
      // checked just before.
      if (chosen && *chosen) return std::filesystem::path(**chosen);
      return std::nullopt;
    };
    services.open_folder = [host](std::string_view path) { host->open_with_desktop(path); };
  }
  return services;
}

}  // namespace

// No path means no picture is loaded. The Cover dialog takes its path from the open archive, so
// without one it has none; the other dialogs carry theirs in the modal.
std::optional<std::string> dialog_cover_path(const Modal& modal, const ArchiveView* view) {
  if (const auto* m = std::get_if<PasswordPromptModal>(&modal)) return m->archive_path;
  if (const auto* m = std::get_if<LegalStatementModal>(&modal)) return m->archive_path;
  if (std::holds_alternative<CoverModal>(modal)) {
    if (view) return view->archive_path;
    return std::nullopt;
  }
  if (const auto* m = std::get_if<LibraryInfoModal>(&modal)) return m->path;
  if (const auto* m = std::get_if<PackageOpenModal>(&modal)) return m->path;
  return std::nullopt;
}

void show_modal(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, Modal& modal, const DialogInputs& in,
                DialogRequests& requests) {
  // The variant's position serves as the tag, so the alternatives of Modal must keep the order of
  // ModalTag: a swap would still compile but give a dialog another one's size.
  const auto tag = static_cast<ModalTag>(modal.index());
  if (tag == ModalTag::None) return;
  // Registered after the screen, so it takes the pointer from everything
  // beneath; the dialog's own controls come after it and take it back.
  CardUi blocker(ctx, painter, in.screen, "overlay-blocker");
  const SizePoints screen{in.screen.width(), in.screen.height()};
  const SizePoints size = card_size(tag, screen, card_content(ctx, modal, in));
  if (size.width <= 0) return;  // the viewer sizes and draws itself
  const toolkit::Rect card = placed_card(in.screen, size);
  paint_modal_panel(painter, card);

  DialogSurface surface{ctx, painter, card, in.keys};
  bool close = false;
  // Each branch is compiled only for its own type, which lets every draw function take the
  // concrete modal. The reference m points into the modal itself, so what the user types survives
  // to the next frame.
  std::visit(
      [&](auto& m) {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, MessageModal>) close = draw_message_dialog(surface, m);
        else if constexpr (std::is_same_v<M, CoverModal>)
          close = draw_cover_dialog(surface, cover_picture_side(screen), in.cover);
        else if constexpr (std::is_same_v<M, LibraryInfoModal>) close = draw_library_dialog(surface, m, in.cover);
        else if constexpr (std::is_same_v<M, AboutModal>) close = draw_about_dialog(surface);
        else if constexpr (std::is_same_v<M, ArchiverMissingModal>) close = draw_archiver_missing_dialog(surface);
        else if constexpr (std::is_same_v<M, PasswordPromptModal>)
          close = draw_password_dialog(surface, m, in.cover, in.focus_password, requests);
        else if constexpr (std::is_same_v<M, LegalStatementModal>)
          close = draw_legal_statement_dialog(surface, m, in.cover, requests);
        else if constexpr (std::is_same_v<M, ExtractToModal>) close = draw_extract_to_dialog(surface, m, in, requests);
        else if constexpr (std::is_same_v<M, DeleteConfirmModal>) close = draw_delete_dialog(surface, m, in, requests);
        else if constexpr (std::is_same_v<M, PackageOpenModal>)
          close = draw_package_dialog(surface, m, in.cover, package_services(in), in.cover_coming);
        else if (const char* id = close_id_of(modal))
          close = paint_close_button(ctx, painter, id, card.min.y, card.max.x, in.keys.escape);
      },
      modal);
  if (!close) return;
  // Only noted here; the modal is replaced once the requests are carried out.
  requests.next_modal = NoModal{};
  // Refusing a statement ends the file-manager batch it belongs to.
  if (tag == ModalTag::LegalStatement && in.batch_queue) in.batch_queue->clear();
}

void carry_out_dialog_requests(ExtractorApp& app, AppHost& host, DialogRequests requests) {
  // Comes first because a reopening further down may fail and put a message in the modal, which
  // this would otherwise wipe out.
  if (requests.next_modal) app.modal = std::move(*requests.next_modal);
  if (requests.extract_request) host.start_extraction(app, std::move(*requests.extract_request));
  if (requests.chooser_failure) toast_no_file_chooser(app, *requests.chooser_failure, host.now());
  // The nodes are indices into the open view and mean nothing once it is gone, so the request is
  // then dropped.
  if (requests.delete_nodes && app.view) {
    const ArchiveView& view = *app.view;
    reset_shared_progress();
    // Entries are turned into names while the view is still at hand, and the password is cloned so
    // that the view keeps its own.
    DeleteJob job{build_read_job_options(view.archive_path, view.password), collect_entry_names(view, *requests.delete_nodes),
                  view.archive_path, view.password ? std::optional(view.password->clone()) : std::nullopt};
    set_running_job(
        app, host,
        JobStart{JobKind::Deleting, display_text(std::filesystem::path(view.archive_path).filename().string()),
                 host.delete_body(std::move(job))});
  }
  if (requests.reopen_with_password) {
    // The names are bound to the request's own pair, so the password is moved on rather than
    // copied.
    auto& [path, password] = *requests.reopen_with_password;
    open_file_in_window(app, host, path, std::move(password));
  }
  if (requests.reopen_after_approval) {
    auto& [path, password] = *requests.reopen_after_approval;
    open_file_in_window(app, host, path, std::move(password));
  }
  // A password prompt or a statement closed unanswered ends its batch, batch
  // mode included, so the next archive the user opens is shown, not
  // extracted unasked.
  end_batch_unless_under_way(app);
}

void run_dialog_step(ExtractorApp& app, AppHost& host, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                     const toolkit::Rect& screen, DialogKeys keys) {
  // The file viewer is drawn with the browser and closes itself.
  if (std::holds_alternative<NoModal>(app.modal) || std::holds_alternative<ViewerModal>(app.modal) ||
      screen.is_empty())
    return;
  DialogInputs in;
  in.screen = screen;
  // Points into the app, so it holds only until the requests are carried out, which may change the
  // view; nothing reads it after that.
  in.view = app.view ? &*app.view : nullptr;
  in.batch_queue = &app.batch_queue;
  in.keys = keys;
  in.job_running = app.job.has_value();
  in.host = &host;
  in.workers = &app.workers;
  // Taken only after the early return above, so a flag raised while no dialog can be drawn waits
  // for a frame that draws one.
  in.focus_password = std::exchange(app.focus_password, false);
  in.find_request = std::exchange(app.find_request, false);
  // Captures the host by reference, which is enough because the inputs die with this call.
  in.choose_folder = [&host](std::string_view title, const std::string& start) {
    return host.choose_folder_in(title, start);
  };
  // The Cover dialog shows the browser's picture of the open archive; the
  // other dialogs' files have a cache of their own.
  CoverCache& cache = std::holds_alternative<CoverModal>(app.modal) ? app.cover_cache : app.dialog_cover;
  if (auto path = dialog_cover_path(app.modal, in.view)) {
    CoverPicture picture = cache.load(ctx, *path);
    // The texture is passed on only once it is ready. While it is loading the cover is null and
    // the flag below tells that apart from a file without a picture.
    in.cover = picture.status == CoverStatus::Shown ? picture.texture : nullptr;
    in.cover_coming = picture.status == CoverStatus::Loading;
  }
  DialogRequests requests;
  show_modal(ctx, painter, app.modal, in, requests);
  carry_out_dialog_requests(app, host, std::move(requests));
  // `in.cover` goes with the frame: the cache keeps the texture alive.
}

}  // namespace quobra
