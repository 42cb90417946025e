/*
 * Each draw function paints a whole card anew every frame and answers whether it closes, keeping
 * nothing between frames. The height functions let a caller size the card beforehand, so they must
 * measure the same text, width and size that the matching draw function paints. The shared
 * constants and text builders keep the two sides in step. Names, authors and descriptions read
 * from a library go through terminal_safe_text before they are measured or painted.
 */
#include "oxtel/screens/information_dialogs.h"

#include <fmt/format.h>

#include "i18n/translate.h"
#include "oxtel/screens/dialog_card.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "util/program_version.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/text_block.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Vec2;

constexpr float kMessageTitleSize = 19;
// Measuring, word shortening and painting all use this width. Separate values would wrap the text
// differently from what the card was sized for.
constexpr float kMessageTextWidth = 340;
constexpr float kMessageTextSize = 13;
constexpr float kLibraryNameSize = 21;
// The text size that goes with this width, 12.5, is written out in both library_description_height
// and draw_library_dialog, and the two must stay equal.
constexpr float kLibraryTextWidth = 380;
constexpr float kMissingBodyWidth = 340;
constexpr float kMissingBodySize = 13.5f;

// Strips ASCII white space from both ends: in "  Ann \n" first is 2 and last is 4, so three
// characters are kept.
std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\f\v");
  // For a blank string both searches find nothing, and substr would throw on that position.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(first, last - first + 1));
}

// The small glowing heading of a card, centred on it; y counts from the card's top edge.
void title(DialogSurface& s, std::string_view text, float y) {
  const skin::Palette p = skin::current_palette();
  paint_glow_label(s.ctx, s.painter, text, {"ui", 11}, toolkit_colour(p.accent_text), s.card.centre().x,
                   s.card.min.y + y, 3, with_alpha(p.accent, 5));
}

// Builds a button from its centre height: 42 high around c.max.y - 46 reaches from c.max.y - 67 to
// c.max.y - 25.
Rect centred_button(const Rect& card, float width, float height, float centre_y) {
  const float cx = card.centre().x;
  return {{cx - width / 2, centre_y - height / 2}, {cx + width / 2, centre_y + height / 2}};
}

// This one test picks the wording throughout: a kind other than Tresolo is described as a
// soundbank.
bool is_reverb_library(const SoundBankInfo& info) { return info.kind == SoundBankKind::Tresolo; }

}  // namespace

std::string message_paragraph(toolkit::ToolkitContext& ctx, const MessageModal& message) {
  // A name longer than a line (a warning's path) keeps its start and end: a
  // centred line wider than the card would lose both.
  return shorten_long_words(message.text, kMessageTextWidth, [&](std::string_view word) {
    // A word that cannot be laid out counts as zero wide, so it passes as short enough.
    auto layout = ctx.layout_line(word, {"ui-light", kMessageTextSize});
    return layout ? layout->size.x : 0.0f;
  });
}

// Measures the shortened paragraph, not message.text, because that is what gets painted.
float message_text_height(toolkit::ToolkitContext& ctx, const MessageModal& message) {
  return measure_paragraph_height(ctx, message_paragraph(ctx, message), kMessageTextWidth, kMessageTextSize);
}

// Prepares the text exactly as draw_library_dialog does, trimmed first and then made displayable
// in Statement mode. A blank description gives 0, since the drawing skips it without taking any
// room.
float library_description_height(toolkit::ToolkitContext& ctx, const LibraryInfoModal& library) {
  const std::string description = terminal_safe_text(trimmed(library.info.description), TerminalTextMode::Statement);
  return description.empty() ? 0 : measure_paragraph_height(ctx, description, kLibraryTextWidth, 12.5f);
}

float archiver_missing_body_height(toolkit::ToolkitContext& ctx) {
  return measure_paragraph_height(ctx, archiver_missing_text(), kMissingBodyWidth, kMissingBodySize);
}

// The library texts below are not in the translation catalogue yet, so
// they are shown in English in every language.
std::string library_title(const SoundBankInfo& info) {
  return is_reverb_library(info) ? "TRESOLO LIBRARY" : "ORSOLENT SOUNDBANK";
}

// Zero takes the plural: "0 patches".
std::string library_count_text(std::uint64_t count) {
  return count == 1 ? tr("1 patch") : tr("{} patches", count);
}

// The program's name fills a placeholder, so a translation can put it wherever its sentence needs
// it.
std::string archiver_missing_text() { return tr("Cannot find {} next to this program.", "quobra"); }

bool draw_message_dialog(DialogSurface& s, const MessageModal& message) {
  const skin::Palette p = skin::current_palette();
  const Rect& c = s.card;
  const float cx = c.centre().x, top = c.min.y;
  const toolkit::Rgba8 mark = toolkit_colour(message.success ? p.ok : p.danger);
  // The ring has radius 24 around top + 52, so it covers top + 28 to top + 76, and the strokes
  // below stay within it.
  s.painter.stroke_circle({cx, top + 52}, 24, {2.5f, mark});
  if (message.success) {
    // Three points make a tick: down to the right, then up along a longer stroke.
    const Vec2 check[] = {{cx - 10, top + 52}, {cx - 3, top + 59}, {cx + 11, top + 44}};
    s.painter.polyline(check, {2.5f, mark});
  } else {
    // A bar with a dot under it makes an exclamation mark.
    s.painter.line_segment({cx, top + 41}, {cx, top + 56}, {2.6f, mark});
    s.painter.fill_circle({cx, top + 62}, 1.8f, mark);
  }
  // The block is placed by its top, so half a line of 1.45 times the size is taken off: 19 * 1.45
  // / 2 = 13.775 centres the first line on top + 104.
  paint_text_block(s.ctx, s.painter, message.title, {"display", kMessageTitleSize}, toolkit_colour(p.fg), cx - 180,
                   top + 104 - kMessageTitleSize * 1.45f / 2, 360, BlockAlignment::Centre);
  {
    // A text longer than the card allows is cut above the button.
    toolkit::ClipScope clip(s.painter, toolkit::intersect(s.painter.clip(), {{c.min.x, top + 124}, {c.max.x, c.max.y - 76}}));
    // The clip ends at c.max.y - 76, which is 9 above the button's top edge. It is lifted with
    // this block, before the button is painted.
    paint_paragraph(s.ctx, s.painter, message_paragraph(s.ctx, message), toolkit_colour(p.fg_dim), c.min.x + 30,
                    top + 128, kMessageTextWidth, kMessageTextSize);
  }
  const bool ok = skin_pill_button(s.ctx, s.painter, centred_button(c, 160, 42, c.max.y - 46), tr("OK"), true, "msg-ok");
  // This card has no cross, so Escape is read here, and Enter counts as OK.
  return ok || s.keys.enter || s.keys.escape;
}

// The caller chooses the side. The tile starts 50 below the card's top and the button takes the
// last 62, so the card must be at least side + 112 high to keep them apart.
bool draw_cover_dialog(DialogSurface& s, float side, const toolkit::TextureHandle& cover) {
  const Rect& c = s.card;
  const float cx = c.centre().x;
  title(s, tr("COVER"), 30);
  paint_cover_tile(s.ctx, s.painter, {{cx - side / 2, c.min.y + 50}, {cx + side / 2, c.min.y + 50 + side}}, cover,
                   tr("No cover"));
  const bool closed = skin_pill_button(s.ctx, s.painter, centred_button(c, 160, 44, c.max.y - 40), tr("Close"), true,
                                       "cover-close");
  const bool x = paint_close_button(s.ctx, s.painter, "cover-x", c.min.y, c.max.x, s.keys.escape);
  return closed || x;
}

// y runs down the card and each optional part moves it only when present. With a cover and an
// author the description starts at 52 + 162 + 30 + 20 + 24 = 288 below the top, without either at
// 106.
bool draw_library_dialog(DialogSurface& s, const LibraryInfoModal& library, const toolkit::TextureHandle& cover) {
  const skin::Palette p = skin::current_palette();
  const SoundBankInfo& info = library.info;
  const Rect& c = s.card;
  const float cx = c.centre().x;
  const bool reverb = is_reverb_library(info);
  title(s, library_title(info), 30);
  float y = c.min.y + 52;
  if (cover) {
    // The tile is 150 square, and 12 more keeps the name clear of it.
    paint_cover_tile(s.ctx, s.painter, {{cx - 75, y}, {cx + 75, y + 150}}, cover, "");
    y += 162;
  }
  // The name, author and description are the file's own bytes.
  paint_text_block(s.ctx, s.painter, terminal_safe_text(info.name), {"display", kLibraryNameSize}, toolkit_colour(p.fg),
                   cx - 208, y + 8 - kLibraryNameSize * 1.45f / 2, 416, BlockAlignment::Centre);
  y += 30;
  // The author is trimmed before the test, so one made of spaces gets neither a line nor its 20
  // units of room.
  if (const std::string author = terminal_safe_text(trimmed(info.author)); !author.empty()) {
    paint_cut_text_centered(s.ctx, s.painter, tr("by {}", author), {"ui-light", 13}, toolkit_colour(p.fg_dim), cx,
                            y + 6, 416);
    y += 20;
  }
  paint_spaced_text_centered(s.ctx, s.painter, library_count_text(info.count), {"ui", 13}, toolkit_colour(p.ok_text), cx,
                             y + 6);
  y += 24;
  // Text, width and size must match library_description_height, or the card will not have the
  // height this paragraph takes.
  if (const std::string description = terminal_safe_text(trimmed(info.description), TerminalTextMode::Statement);
      !description.empty())
    y += paint_paragraph(s.ctx, s.painter, description, toolkit_colour(p.fg_dim), c.min.x + 30, y, kLibraryTextWidth,
                         12.5f);
  if (info.legal) {
    paint_spaced_text_centered(s.ctx, s.painter,
                               reverb ? "It carries an EULA, shown when it is imported."
                                      : "It carries a legal statement, shown when it is imported.",
                               {"ui-light", 12}, toolkit_colour(p.fg_dim), cx, y + 8);
    y += 26;
  }
  paint_paragraph(s.ctx, s.painter,
                  reverb ? "This is a Tresolo library, not a Quobra archive: its presets are encrypted and it is "
                           "imported from inside Tresolo (right-click a folder in the Patches browser, or drop the "
                           "file on Tresolo)."
                         : "This is a Orsolent soundbank, not a Quobra archive: its sounds are encrypted and it is "
                           "imported from inside Orsolent.",
                  toolkit_colour(p.fg), c.min.x + 30, y + 2, kLibraryTextWidth, 12.5f);
  // Both controls are called before the results are joined, so the cross is still painted in the
  // frame that presses Close.
  const bool closed =
      skin_pill_button(s.ctx, s.painter, centred_button(c, 160, 42, c.max.y - 42), tr("Close"), true, "sb-close");
  const bool x = paint_close_button(s.ctx, s.painter, "sb-x", c.min.y, c.max.x, s.keys.escape);
  return closed || x || s.keys.enter;
}

bool draw_about_dialog(DialogSurface& s) {
  const skin::Palette p = skin::current_palette();
  const Rect& c = s.card;
  const float cx = c.centre().x, top = c.min.y;
  title(s, tr("ABOUT"), 34);
  paint_glow_label(s.ctx, s.painter, "Oxtel", {"display", 32}, toolkit_colour(p.fg), cx, top + 76, 1.5f,
                   with_alpha(p.accent, 8));
  paint_spaced_text_centered(s.ctx, s.painter, tr("Version {}", kProgramVersion), {"ui-light", 13},
                             toolkit_colour(p.fg_dim), cx, top + 110);
  // The same half-line shift as in the message title: 13 * 1.45 / 2 = 9.425 centres the line on
  // top + 132.
  paint_paragraph(s.ctx, s.painter, tr("The free browser for .qob archives"), toolkit_colour(p.fg), cx - 166,
                  top + 132 - 13 * 1.45f / 2, 332, 13);
  s.painter.line_segment({cx - 60, top + 152}, {cx + 60, top + 152}, {1, with_alpha(p.accent_soft, 60)});
  // Placed from the left edge, the button is centred on a card 534 wide, as 192 + 342 = 534. A
  // card of another width needs new offsets.
  const bool closed = skin_pill_button(s.ctx, s.painter, {{c.min.x + 192, c.max.y - 70}, {c.min.x + 342, c.max.y - 26}},
                                       tr("Close"), true, "about-close");
  const bool x = paint_close_button(s.ctx, s.painter, "about-x", top, c.max.x, s.keys.escape);
  return closed || x;
}

bool draw_archiver_missing_dialog(DialogSurface& s) {
  const skin::Palette p = skin::current_palette();
  const Rect& c = s.card;
  const float cx = c.centre().x, top = c.min.y;
  paint_spaced_text_centered(s.ctx, s.painter, "Quobra", {"display", 32}, toolkit_colour(p.fg), cx, top + 68);
  // Shares its width, size and text with archiver_missing_body_height, so the measured height is
  // the painted one.
  paint_paragraph(s.ctx, s.painter, archiver_missing_text(), toolkit_colour(p.fg_dim), c.min.x + 30, top + 112,
                  kMissingBodyWidth, kMissingBodySize);
  const bool closed = skin_pill_button(s.ctx, s.painter, {{c.min.x + 30, c.max.y - 70}, {c.min.x + 190, c.max.y - 26}},
                                       tr("Close"), false, "quobra-missing-close");
  const bool x = paint_close_button(s.ctx, s.painter, "quobra-missing-x", top, c.max.x, s.keys.escape);
  return closed || x;
}

}  // namespace quobra
