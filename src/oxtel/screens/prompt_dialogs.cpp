#include "oxtel/screens/prompt_dialogs.h"

#include <algorithm>
#include <filesystem>

#include "i18n/translate.h"
#include "legal/legal_statement.h"
#include "oxtel/kit/icons.h"
#include "oxtel/kit/skinned_widgets.h"
#include "oxtel/screens/statement_box.h"
#include "skin/skin_registry.h"
#include "util/display_text.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Vec2;

constexpr float kCoverShift = 136;         // how far a cover moves the password field down
constexpr float kStatementTop = 112;       // where the statement dialog's cover or paragraph starts
constexpr float kStatementRoom = 84 + 150;  // below the cover: the buttons and the least the box needs
constexpr float kSmallestCover = 60;
constexpr float kLargestCover = 120;

void title(DialogSurface& s, std::string_view text) {
  const skin::Palette p = skin::current_palette();
  paint_glow_label(s.ctx, s.painter, text, {"ui", 11}, toolkit_colour(p.accent_text), s.card.centre().x,
                   s.card.min.y + 34, 3, with_alpha(p.accent, 5));
}

// A headline in "display" centred on the point, wrapped at the width. Scripts
// that need shaping keep one shaped line.
void headline(DialogSurface& s, std::string_view text, Vec2 centre, float wrap_width) {
  const toolkit::Rgba8 colour = toolkit_colour(skin::current_palette().fg);
  const toolkit::FontId font{"display", 21};
  if (needs_shaping(text)) {
    paint_spaced_text_centered(s.ctx, s.painter, text, font, colour, centre.x, centre.y);
    return;
  }
  auto layout = s.ctx.layout_paragraph(text, font, {wrap_width, true, 1.2f});
  if (!layout || layout->empty()) return;
  s.painter.text(*layout, {centre.x - layout->size.x / 2, centre.y - layout->size.y / 2}, colour);
}

// The archive's file name, cut with an ellipsis to the width, its top at y.
void file_name_line(DialogSurface& s, const std::string& archive_path, float max_width, float top) {
  const toolkit::FontId font{"ui-light", 13};
  // A name is content: it reads in its own direction, whatever the window's.
  const std::string name = content_label(terminal_safe_text(std::filesystem::path(archive_path).filename().string()));
  const std::string fitted = cut_spaced_label_text(s.ctx, name, font, max_width);
  const auto line = s.ctx.layout_line(fitted, font);
  const float height = line ? line->size.y : 13;
  paint_spaced_text_centered(s.ctx, s.painter, fitted, font, toolkit_colour(skin::current_palette().fg_dim),
                             s.card.centre().x, top + height / 2);
}

// The statement as it is shown: line breaks written as CR LF read as one
// break, and every control character left is shown, never acted on. Only the
// shown text changes; the approval remembers the statement's own bytes.
std::string shown_statement(std::string_view statement) {
  std::string lines;
  lines.reserve(statement.size());
  for (std::size_t i = 0; i < statement.size(); ++i)
    if (!(statement[i] == '\r' && i + 1 < statement.size() && statement[i + 1] == '\n')) lines += statement[i];
  return terminal_safe_text(lines, TerminalTextMode::Statement);
}

Rect card_rect(const Rect& card, float left, float top, float right, float bottom) {
  return {{card.min.x + left, card.min.y + top}, {card.min.x + right, card.min.y + bottom}};
}

}  // namespace

std::optional<float> statement_cover_side(float card_height) {
  const float side = std::clamp(card_height - kStatementTop - kStatementRoom, 0.0f, kLargestCover);
  if (side < kSmallestCover) return std::nullopt;
  return side;
}

bool draw_password_dialog(DialogSurface& s, PasswordPromptModal& prompt, const toolkit::TextureHandle& cover,
                          bool focus_field, DialogRequests& requests) {
  const skin::Palette p = skin::current_palette();
  const Rect& c = s.card;
  const float cx = c.centre().x, top = c.min.y, bottom = c.max.y;
  const float shift = cover ? kCoverShift : 0;

  title(s, tr("ENCRYPTED ARCHIVE"));
  if (cover) paint_cover_tile(s.ctx, s.painter, {{cx - 60, top + 156}, {cx + 60, top + 276}}, cover, "");
  paint_icon(s.ctx, s.painter, IconKind::Lock, toolkit_colour(p.ok), {cx, top + 74}, 30);
  headline(s, tr("Enter the password"), {cx, top + 112}, 352);
  file_name_line(s, prompt.archive_path, 332, top + 134);

  const Rect field = card_rect(c, 30, 166 + shift, 362, 204 + shift);
  const bool field_had_focus = s.ctx.focused_id() == "pw-field";
  if (focus_field) s.ctx.request_focus("pw-field");
  const toolkit::TextEditResponse edit = skin_secret_field(s.ctx, s.painter, field, prompt.password, "Password", "pw-field");
  // Enter in the field submits. The frame's own key list counts as well as the
  // edit's report: a press and release that both fall between two frames
  // reach the list but can slip past the edit on a slow frame.
  const bool enter = edit.submitted || (field_had_focus && std::ranges::any_of(s.ctx.input().keys, [](const auto& k) {
                                          return k.key == toolkit::Key::Enter;
                                        }));
  if (prompt.error) {
    const std::string error = terminal_safe_text(*prompt.error);
    const float height = measure_paragraph_height(s.ctx, error, 332, 12.5f);
    paint_paragraph(s.ctx, s.painter, error, toolkit_colour(p.danger_text), cx - 166, field.max.y + 18 - height / 2, 332,
                    12.5f);
  }

  const bool open = skin_pill_button(s.ctx, s.painter, {{c.min.x + 202, bottom - 70}, {c.min.x + 362, bottom - 26}},
                                     tr("Open"), true, "pw-ok");
  const bool cancel = skin_pill_button(s.ctx, s.painter, {{c.min.x + 30, bottom - 70}, {c.min.x + 190, bottom - 26}},
                                       tr("Cancel"), false, "pw-cancel");
  const bool x = paint_close_button(s.ctx, s.painter, "pw-x", top, c.max.x, s.keys.escape);
  if (cancel || x) return true;
  // The password is taken exactly as typed: spaces are characters of it.
  if ((open || enter) && !prompt.password.empty()) {
    requests.reopen_with_password.emplace(prompt.archive_path, prompt.password.clone());
    requests.next_modal = NoModal{};
  }
  return false;
}

bool draw_legal_statement_dialog(DialogSurface& s, const LegalStatementModal& dialog,
                                 const toolkit::TextureHandle& cover, DialogRequests& requests) {
  const skin::Palette p = skin::current_palette();
  const Rect& c = s.card;
  const float cx = c.centre().x, top = c.min.y, bottom = c.max.y;

  title(s, tr("LEGAL STATEMENT"));
  headline(s, tr("Read and accept the terms"), {cx, top + 66}, 390);
  file_name_line(s, dialog.archive_path, 370, top + 86);

  float y = top + kStatementTop;
  if (const auto side = statement_cover_side(c.height()); cover && side) {
    paint_cover_tile(s.ctx, s.painter, {{cx - *side / 2, y}, {cx + *side / 2, y + *side}}, cover, "");
    y += *side + 10;
  }
  y += paint_paragraph(s.ctx, s.painter,
                       tr("This archive comes with a legal statement. Read it, then approve it to open the archive."),
                       toolkit_colour(p.fg_dim), c.min.x + 30, y, 370, 12.5f);

  const Rect box{{c.min.x + 30, y + 8}, {c.max.x - 30, bottom - 84}};
  const std::uint8_t radius = corner_radius_byte(10 * p.radius_scale);
  s.painter.fill_rounded_rect(box, radius, with_alpha(p.shade, 190));
  s.painter.stroke_rounded_rect(box, radius, {1, with_alpha(p.accent_soft, 70)}, toolkit::StrokeSide::Inside);
  statement_scroll(s.ctx, s.painter, {box.min + Vec2{10, 10}, box.max - Vec2{10, 10}}, shown_statement(dialog.statement));

  const bool approve = skin_pill_button(s.ctx, s.painter, {{c.max.x - 200, bottom - 70}, {c.max.x - 30, bottom - 26}},
                                        tr("I approve"), true, "legal-ok");
  const bool cancel = skin_pill_button(s.ctx, s.painter, {{c.min.x + 30, bottom - 70}, {c.min.x + 200, bottom - 26}},
                                       tr("Cancel"), false, "legal-cancel");
  const bool x = paint_close_button(s.ctx, s.painter, "legal-x", top, c.max.x, s.keys.escape);
  if (cancel || x) return true;
  if (approve) {
    remember_accepted_statement(dialog.archive_path, dialog.statement);
    requests.reopen_after_approval.emplace(dialog.archive_path,
                                           dialog.password ? std::optional(dialog.password->clone()) : std::nullopt);
    requests.next_modal = NoModal{};
  }
  return false;
}

}  // namespace quobra
