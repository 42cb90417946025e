/*
 * Everything here runs once per frame. The widgets edit the modal directly, so a frame both paints
 * the current choices and stores new ones. The headline and totals are worked out from the
 * selection on each call, an absent selection standing for the whole archive. Extract copies the
 * modal's fields into the requests and closes the dialog, and the caller acts on them.
 */
#include "oxtel/screens/extract_to_dialog.h"

#include <fmt/format.h>

#include "i18n/translate.h"
#include "oxtel/kit/skinned_widgets.h"
#include "oxtel/state/extraction_start.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "util/unicode_trim.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace {

namespace fs = std::filesystem;
using toolkit::Rect;
using toolkit::Rgba8;

// Rows start 30 from the card's left edge, so 410 ends them at 440, level with the right edges of
// Browse and Extract.
constexpr float kRowWidth = 410;
constexpr float kChipGap = 8;

// Text that cannot be laid out counts as zero wide, so a link still gets a position.
float text_width(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font) {
  auto layout = ctx.layout_line(text, font);
  return layout ? layout->size.x : 0;
}

// A link with its text's left edge at x and its top at y.
bool left_link(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, std::string_view id,
               float x, float y) {
  // The link is placed by its centre, so half the measured width is added: text 200 wide at x 32
  // is centred on 132.
  const float width = text_width(ctx, text, {"ui", 13});
  if (!paint_link_button(ctx, painter, text, id, x + width / 2, y + 11, width + 4)) return false;
  play_ui_sound(UiSound::Click);
  return true;
}

// One chip of the row, where i picks both the choice and the widget id. Each is (410 - 16) / 3 =
// 131.3 wide, so the third ends at 440. The 3 must follow the length of kExistsChoiceChips.
void exists_chip(DialogSurface& s, const skin::Palette& p, std::size_t i, ExistsChoice& choice, float top) {
  const float width = (kRowWidth - 2 * kChipGap) / 3;
  const float left = s.card.min.x + 30 + i * (width + kChipGap);
  const Rect chip{{left, top}, {left + width, top + 34}};
  const toolkit::Response r = s.ctx.interact(fmt::format("x-exists-{}", i), chip, toolkit::Sense::Click);
  // Read before the click is handled, so a newly picked chip is painted as chosen from the next
  // frame.
  const bool chosen = choice == kExistsChoiceChips[i];
  if (r.hovered) s.ctx.set_cursor(toolkit::CursorShape::PointingHand);
  const auto radius = corner_radius_byte(10 * p.radius_scale);
  s.painter.fill_rounded_rect(chip, radius, toolkit_colour_at_alpha(p.accent, chosen ? 90 : r.hovered ? 40 : 14));
  s.painter.stroke_rounded_rect(chip, radius, {1, toolkit_colour_at_alpha(p.accent_soft, chosen ? 200 : 60)},
                              toolkit::StrokeSide::Inside);
  const Rgba8 ink = !chosen ? toolkit_colour_at_alpha(p.fg, 210) : p.dark ? Rgba8{255, 255, 255, 255} : Rgba8{16, 32, 64, 255};
  paint_cut_text_centered(s.ctx, s.painter, tr(exists_choice_label(kExistsChoiceChips[i])), {"ui", 12.5f}, ink,
                          chip.centre().x, chip.centre().y, width - 10);
  if (r.clicked) {
    play_ui_sound(UiSound::Click);
    choice = kExistsChoiceChips[i];
  }
}

}  // namespace

// Adds up the totals stored in the nodes instead of walking the tree. Node 0 stands for the whole
// archive, and an empty selection gives zeros.
ExtractTotals extract_totals(const ArchiveView& view, const std::optional<std::vector<NodeIndex>>& selection) {
  ExtractTotals totals;
  if (!selection) {
    // An archive without nodes has no node 0 to read, so its totals stay zero.
    if (!view.nodes.empty()) totals = {view.nodes[0].size, view.nodes[0].files};
    return totals;
  }
  // An index beyond the view's nodes adds nothing instead of reading out of bounds.
  for (NodeIndex node : *selection)
    if (node < view.nodes.size()) {
      totals.size += view.nodes[node].size;
      totals.files += view.nodes[node].files;
    }
  return totals;
}

std::string extract_headline(const ArchiveView& view, const std::optional<std::vector<NodeIndex>>& selection) {
  if (!selection) return tr("Extract the whole archive");
  // The size test must come first, because front() on an empty selection is undefined. A lone
  // index outside the view falls through to the counted form.
  if (selection->size() == 1 && selection->front() < view.nodes.size())
    return tr("Extract “{}”", terminal_safe_text(view.nodes[selection->front()].name));
  return tr("Extract {} items", selection->size());
}

std::string extract_summary(const ExtractTotals& totals) {
  return fmt::format("{}  ·  {}", format_file_count(totals.files), display_value(format_size_short(totals.size)));
}

bool draw_extract_to_dialog(DialogSurface& s, ExtractToModal& dialog, const DialogInputs& in,
                            DialogRequests& requests) {
  // Without an archive there is nothing to show or do, but the dialog can
  // still be closed, so the blocking layer never keeps the window captive.
  if (!in.view) return paint_close_button(s.ctx, s.painter, "x-x", s.card.min.y, s.card.max.x, s.keys.escape);
  const ArchiveView& view = *in.view;
  const skin::Palette p = skin::current_palette();
  const Rect& c = s.card;
  const float left = c.min.x, top = c.min.y, bottom = c.max.y, cx = c.centre().x;

  const ExtractTotals totals = extract_totals(view, dialog.selection);
  paint_glow_label(s.ctx, s.painter, tr("EXTRACT"), {"ui", 11}, toolkit_colour(p.accent_text), cx, top + 34, 3,
                   with_alpha(p.accent, 5));
  paint_cut_text_centered(s.ctx, s.painter, extract_headline(view, dialog.selection), {"display", 21},
                          toolkit_colour(p.fg), cx, top + 70, 420);
  paint_spaced_text_centered(s.ctx, s.painter,
                             extract_summary(totals),
                             {"ui-light", 12.5f}, toolkit_colour(p.fg_dim), cx, top + 98);

  paint_small_caption(s.ctx, s.painter, tr("EXTRACT TO"), {left + 32, top + 126});
  skin_text_field(s.ctx, s.painter, {{left + 30, top + 144}, {left + 344, top + 180}}, dialog.destination,
                  "Destination folder", "x-dest", false);
  // The button stands first in the condition, so it is painted even when no chooser was supplied.
  if (skin_icon_text_button(s.ctx, s.painter, {{left + 352, top + 144}, {left + 440, top + 180}},
                            IconKind::FolderFilled, tr("Browse"), true, false, "x-browse")
          .clicked &&
      in.choose_folder) {
    // The answer has three outcomes: an error, which is reported, an empty value for a cancelled
    // chooser, which leaves the destination alone, and a folder. Hence the two dereferences below.
    const ChooserAnswer chosen =
        in.choose_folder(tr("Where should the files be extracted?"), nearest_existing_folder(dialog.destination));
    if (!chosen)
      requests.chooser_failure = chosen.error();
    else if (*chosen)
      dialog.destination = display_text(**chosen);
  }
  // A bare name such as "a.qob" has no parent folder, and then the link is not painted at all.
  const fs::path archive(view.archive_path);
  if (archive.has_parent_path() &&
      left_link(s.ctx, s.painter, tr("Next to the archive, without a new folder"), "x-here", left + 32, top + 186))
    dialog.destination = display_text(archive.parent_path().string());

  skin_option_row(s.ctx, s.painter, dialog.keep_folders, tr("Keep the folders"), "x-paths", left + 30, top + 216,
                  kRowWidth);
  paint_small_caption(s.ctx, s.painter, tr("IF A FILE ALREADY EXISTS"), {left + 32, top + 256});
  for (std::size_t i = 0; i < kExistsChoiceChips.size(); ++i) exists_chip(s, p, i, dialog.exists_choice, top + 274);
  skin_option_row(s.ctx, s.painter, dialog.show_files, tr("Show the files when done"), "x-show", left + 30, top + 324,
                  kRowWidth);

  // The three buttons are called before their results are combined. Calling them inside the ||
  // would skip painting the later ones whenever an earlier one was pressed.
  const bool cancel = skin_pill_button(s.ctx, s.painter, {{left + 30, bottom - 70}, {left + 229, bottom - 26}},
                                       tr("Cancel"), false, "x-cancel");
  const bool go = skin_pill_button(s.ctx, s.painter, {{left + 241, bottom - 70}, {left + 440, bottom - 26}},
                                   tr("Extract"), true, "x-go");
  const bool x = paint_close_button(s.ctx, s.painter, "x-x", top, c.max.x, s.keys.escape);
  // The trim just decides whether the destination is blank, and the request carries the field as
  // it stands. If the test fails, the press is ignored and the dialog stays open.
  if (go && !in.job_running && !trim_unicode_space(dialog.destination).empty()) {
    requests.extract_request =
        ExtractPrefs{dialog.destination, dialog.selection, dialog.keep_folders, dialog.show_files, dialog.exists_choice};
    return true;
  }
  return cancel || x;
}

}  // namespace quobra
