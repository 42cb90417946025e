/*
 * Edits the legal statement that goes with new archives and saves it. open_legal_dialog copies the
 * window's current text and switch into a state of its own, draw_legal_dialog draws and edits that
 * copy frame by frame, and save_legal_statement checks and stores it when Save is pressed. The
 * window's own values change only after a save that was not refused; Cancel and Escape drop the
 * copy.
 */
#include "archiver/dialogs/legal_dialog.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "archiver/dialogs/dialog_host.h"
#include "archiver/dialogs/dialog_parts.h"
#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/text_block.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace fs = std::filesystem;

// The switch starts on when the statement is in use and also when there is no text yet, so that
// terms written for the first time are attached without a further step. It starts off only when
// terms exist but were turned off.
std::unique_ptr<LegalDialogState> open_legal_dialog(bool legal_on, const std::string& legal_text) {
  auto state = std::make_unique<LegalDialogState>();
  state->text = legal_text;
  state->attach = legal_on || is_blank_text(legal_text);
  return state;
}

// An empty text is blank too, since the search finds nothing in it. Only ASCII white space counts;
// a no-break space, for example, is text.
bool is_blank_text(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The order keeps a refusal free of side effects on the setting: the check comes first, then the
// file, and the "legal" setting last. Blank text is refused only with the switch on; with it off,
// an empty statement can be saved. Without a remembered path the file is skipped and the setting
// is still stored.
LegalSaveDecision save_legal_statement(const LegalDialogState& state) {
  LegalSaveDecision decision;
  if (state.attach && is_blank_text(state.text)) {
    decision.refused = tr("Write the terms first.");
    return decision;
  }
  if (auto path = remembered_legal_path()) {
    // The error is not examined here: if the folder could not be made, writing the file below
    // fails and gives the reason to show.
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    // The text as typed, not trimmed: the archive writer trims it when it is used.
    if (auto written = replace_file_contents(*path, state.text); !written) {
      // The system's own words ("Permission denied"): there is no dialog text for it.
      decision.refused = written.error();
      return decision;
    }
  }
  (void)settings_set("legal", state.attach ? "1" : "0");
  decision.legal_on = state.attach;
  return decision;
}

}  // namespace quobra

namespace quobra {

namespace {

using toolkit::Rect;

// The statement box: a multi-line edit that wraps inside it, scrolls, and
// keeps the statement's line breaks as they are.
void draw_statement_box(DialogFrame& frame, LegalDialogState& state, const Rect& box, const skin::Palette& p) {
  // Paints the frame first and the text over it, 4 points further in and clipped to that inner
  // area, so scrolled lines do not run over the border. The edit works on `state.text`, which Save
  // reads later, and takes up to 1,048,576 bytes.
  const std::uint8_t radius = skinned_corner(10, p.radius_scale);
  frame.painter.fill_rounded_rect(box, radius, with_alpha(p.shade, 190));
  frame.painter.stroke_rounded_rect(box, radius, {1, with_alpha(p.accent_soft, 70)}, toolkit::StrokeSide::Inside);
  const Rect inner{{box.min.x + 4, box.min.y + 4}, {box.max.x - 4, box.max.y - 4}};
  toolkit::ClipScope clip(frame.painter, inner);
  toolkit::TextEditOptions options;
  options.multiline = true;
  options.max_bytes = std::size_t{1} << 20;
  options.font = {"ui-light", 12.5f};
  options.text_colour = toolkit_colour(p.fg);
  options.padding = {8, 8, 6, 6};
  (void)frame.ctx.text_edit("legal-editor", inner, state.text, options);
}

}  // namespace

// The paragraph's height depends on the language, so the box starts below it and ends at a fixed
// distance from the bottom: with a paragraph 40 points high in the 500-point panel, the box runs
// from 140 to 372.
void draw_legal_dialog(DialogFrame& frame, LegalDialogState& state) {
  const skin::Palette p = skin::current_palette();
  const Rect panel = frame.panel(420, 500);
  const float l = panel.min.x, t = panel.min.y, r = panel.max.x, b = panel.max.y, cx = frame.centre_x;
  paint_modal_panel(frame.painter, panel);
  paint_dialog_title(frame, tr("LEGAL STATEMENT"), t + 32);
  paint_dialog_headline(frame, tr("Terms for your archives"), t + 64);
  const float h = paint_paragraph(frame.ctx, frame.painter,
                                  tr("Whoever opens an archive made with these terms must read them and click I "
                                     "approve before anything is listed or extracted."),
                                  toolkit_colour(p.fg_dim), l + 28, t + 90, 364, 12.5f);
  draw_statement_box(frame, state, {{l + 28, t + 100 + h}, {r - 28, b - 128}}, p);
  if (draw_switch_row(frame, "legal-attach", l + 28, r - 38, b - 114, state.attach, tr("Attach to new archives"),
                      420 - 110))
    state.attach = !state.attach;
  // A refusal stays on view while the user edits, until another one replaces it or the dialog
  // closes.
  if (state.message)
    paint_fitted_text(frame.ctx, frame.painter, true, *state.message, {"ui", 12.5f}, cx, b - 80, 364,
                      toolkit_colour(p.danger_text));

  const bool cancel =
      skin_pill_button(frame.ctx, frame.painter, {{l + 28, b - 66}, {l + 198, b - 22}}, tr("Cancel"), false, "legal-cancel");
  // Handled before Save is drawn, so a frame that cancels can never store anything.
  if (cancel || frame.escape_pressed) {
    frame.close();
    return;
  }
  if (!skin_pill_button(frame.ctx, frame.painter, {{r - 198, b - 66}, {r - 28, b - 22}}, tr("Save"), true, "legal-save"))
    return;
  LegalSaveDecision decision = save_legal_statement(state);
  if (decision.refused) {
    state.message = std::move(decision.refused);
    return;
  }
  // Reached only after an accepted save, so the window and the stored statement change together; a
  // refusal has already returned with the dialog still open and the typed text kept.
  frame.app.legal_on = decision.legal_on;
  frame.app.legal_text = state.text;
  play_ui_sound(UiSound::Click);
  frame.close();
}

}  // namespace quobra
