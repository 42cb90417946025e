/*
 * Turns the kind of the open dialog into one frame of drawing. show_archiver_dialogs covers the
 * card, run_body picks the body and finds or makes its state in app.dialog_state, and the body's
 * wishes come back in the DialogFrame, applied only after it returns. Dropped files take a
 * separate way in, to the Cover and CreatePackage states. A finished output goes to app.job, or
 * waits in app.waiting_output until show_waiting_output finds the slot free.
 */
#include "archiver/dialogs/dialog_host.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "archiver/dialogs/cover_dialog.h"
#include "archiver/dialogs/create_package_dialog.h"
#include "archiver/dialogs/extract_dialog.h"
#include "archiver/dialogs/legal_dialog.h"
#include "archiver/dialogs/open_package_dialog.h"
#include "archiver/dialogs/split_dialog.h"
#include "archiver/dialogs/update_about_dialogs.h"
#include "skin/skin_registry.h"
#include "window_kit/skinned_primitives.h"

namespace quobra {

namespace fs = std::filesystem;
using toolkit::Rect;
using toolkit::Vec2;

namespace {

// The open dialog's state of type T, made on its first frame.
template <class T, class Make>
T& state_of(ArchiverApp& app, Make&& make) {
  // The cast also fails when the stored state belongs to another kind of dialog; that state is
  // then replaced by a fresh one below.
  if (auto* existing = dynamic_cast<T*>(app.dialog_state.get())) return *existing;
  std::unique_ptr<T> made = make();
  // The reference is taken before the pointer moves away; the object itself stays where it is, so
  // it remains valid.
  T& state = *made;
  app.dialog_state = std::move(made);
  return state;
}

// Shared by drawing and dropping, so a picture dropped before the dialog's first frame still finds
// a state, opened from the app's current cover options.
CoverDialogState& cover_state(ArchiverApp& app) {
  return state_of<CoverDialogState>(app, [&] { return open_cover_dialog(app.cover_on, app.cover_jpeg); });
}

void run_body(DialogFrame& frame) {
  ArchiverApp& app = frame.app;
  ArchiverDialog& dialog = app.dialog;
  switch (dialog.kind) {
    case ArchiverDialogKind::About:
      draw_about_dialog(frame);
      break;
    case ArchiverDialogKind::Update:
      // Without an update payload there is nothing to draw, so the dialog closes itself.
      if (dialog.update) draw_update_dialog(frame, *dialog.update);
      else frame.close();
      break;
    case ArchiverDialogKind::Split:
      draw_split_dialog(frame, state_of<SplitDialogState>(app, [&] {
                          return open_split_dialog(app.split_on, app.volume_size, app.sfx_on);
                        }));
      break;
    case ArchiverDialogKind::Legal:
      draw_legal_dialog(frame, state_of<LegalDialogState>(app, [&] {
                          return open_legal_dialog(app.legal_on, app.legal_text);
                        }));
      break;
    case ArchiverDialogKind::Extract:
      draw_extract_dialog(frame, state_of<ExtractDialogSession>(app, [&] {
                            auto session = std::make_unique<ExtractDialogSession>();
                            // A dialog opened without its first look takes it now.
                            if (!dialog.extract)
                              dialog.extract = std::make_shared<ExtractDialogState>(open_extract_dialog(dialog.path));
                            session->look = dialog.extract;
                            return session;
                          }));
      break;
    // Opening a package can fail, which state_of has no way to report, so this case looks up and
    // stores its state by hand.
    case ArchiverDialogKind::OpenPackage: {
      auto* state = dynamic_cast<OpenPackageDialogState*>(app.dialog_state.get());
      if (!state) {
        // The header is read again: the file may have changed since the drop.
        auto opened = open_package_dialog(dialog.path);
        if (!opened) {
          frame.close();
          // The failure is shown through the job slot. A running compression is left alone,
          // because the assignment would replace it.
          if (!app.job.running()) app.job = CompressJob::failed(std::move(opened.error()));
          break;
        }
        // The raw pointer must be read before the move empties the unique_ptr; it then points at
        // the object app.dialog_state owns.
        state = opened->get();
        app.dialog_state = std::move(*opened);
      }
      draw_open_package_dialog(frame, *state);
      break;
    }
    case ArchiverDialogKind::Cover:
      draw_cover_dialog(frame, cover_state(app));
      break;
    case ArchiverDialogKind::CreatePackage:
      draw_create_package_dialog(frame, state_of<CreatePackageForm>(app, [] { return open_create_package_form(); }));
      break;
    case ArchiverDialogKind::None:
      // Dialogs this window does not have yet draw nothing; the backdrop
      // still keeps the main window out of reach, and Escape leaves.
      if (frame.escape_pressed) frame.close();
      break;
  }
}

}  // namespace

Rect DialogFrame::panel(float width, float height) const {
  const Vec2 c = card.centre();
  return {{c.x - width / 2, c.y - height / 2}, {c.x + width / 2, c.y + height / 2}};
}

std::uint8_t backdrop_radius(float radius_scale) {
  // At scale 0.25 the product is 5.5, which rounds to 6.
  const float r = std::round(22 * radius_scale);
  // Written as a negated test so that NaN, which fails every comparison, gives 0 along with zero
  // and negative radii; the cast below would be undefined for it.
  if (!(r > 0)) return 0;
  return static_cast<std::uint8_t>(std::min(r, 255.0f));
}

void show_archiver_dialogs(const Rect& card, ArchiverApp& app, toolkit::ToolkitContext& ctx,
                           toolkit::Painter& painter, bool escape_pressed) {
  if (!app.dialog.is_open() || card.is_empty()) return;
  // Registered after every area of the main window, so it takes the pointer
  // from all of them; the dialog's own controls come later still.
  (void)ctx.interact("dialog-backdrop", toolkit::intersect(card, painter.clip()), toolkit::Sense::ClickAndDrag);
  const skin::Palette palette = skin::current_palette();
  painter.fill_rounded_rect(card, backdrop_radius(palette.radius_scale), with_alpha(palette.shade_deep, 205));

  DialogFrame frame{ctx, painter, app, card, (card.min.x + card.max.x) / 2, escape_pressed, std::nullopt, std::nullopt};
  run_body(frame);
  // The replaced dialog goes with its state; a worker it still ran stays in
  // the window's registry, which joins it when the window closes.
  if (frame.next_dialog) {
    // This waits until run_body has returned, because the body works on a reference into the state
    // that is destroyed here. An empty next dialog, as close() makes, leaves the window with none
    // open.
    app.dialog = std::move(*frame.next_dialog);
    app.dialog_state.reset();
  }
  if (frame.finished_output) hand_finished_output(app, std::move(*frame.finished_output));
}

// Only an existing CreatePackageForm receives drops, so one that arrives before that dialog has
// first drawn is not taken; the Cover dialog makes its state on demand instead.
void hand_drops_to_dialog(ArchiverApp& app, const std::vector<fs::path>& dropped) {
  if (app.dialog.kind == ArchiverDialogKind::Cover)
    (void)take_dropped_cover(cover_state(app), app.workers, app.repaint, dropped);
  if (auto* form = dynamic_cast<CreatePackageForm*>(app.dialog_state.get()))
    (void)take_package_drops(*form, app.workers, app.repaint, dropped);
}

void hand_finished_output(ArchiverApp& app, FinishedOutput output) {
  if (app.job.running()) {
    app.waiting_output = std::move(output);
    return;
  }
  std::error_code ec;
  // The error_code overload reports a missing file without throwing. Its return value is then not
  // a size, hence the test of ec below; the path must be read before it is moved into the job.
  const auto size = fs::file_size(output.path, ec);
  CompressJob done;
  done.state = CompressJob::State::Done;
  done.output = std::move(output.path);
  done.input_bytes = output.input_bytes;
  done.warnings = std::move(output.warnings);
  done.archive_bytes = ec ? 0 : static_cast<std::uint64_t>(size);
  app.job = std::move(done);
}

void show_waiting_output(ArchiverApp& app) {
  if (!app.waiting_output || app.job.running()) return;
  FinishedOutput output = std::move(*app.waiting_output);
  // A moved-from optional still holds a value, so without the reset the same output would be shown
  // again on later calls.
  app.waiting_output.reset();
  hand_finished_output(app, std::move(output));
}

}  // namespace quobra
