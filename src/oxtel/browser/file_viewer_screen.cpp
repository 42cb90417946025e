/*
 * Draws the file viewer and handles its input in one pass per frame, reporting whether the close
 * button was clicked. The order matters: tool bar clicks change the mode first, then the find text
 * is refreshed and matches are stepped through, then rows are laid out for the resulting mode, and
 * last the scroll offsets are settled and the visible rows painted. ViewerState carries text,
 * matches and scroll between frames, while the window memory keeps the sideways offset. Work
 * outside the viewer, such as opening Notepad, is queued as an action.
 */
#include "oxtel/browser/file_viewer_screen.h"

#include <algorithm>
#include <optional>

#include "i18n/translate.h"
#include "oxtel/browser/viewer_text_rows.h"
#include "oxtel/kit/file_icon.h"
#include "oxtel/kit/icons.h"
#include "oxtel/kit/skinned_widgets.h"
#include "oxtel/model/entry_order.h"
#include "skin/skin_registry.h"
#include "window_kit/label_painting.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

// A failed layout counts as zero width, so callers that need a positive width must set their own
// minimum.
float line_width(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font) {
  auto layout = ctx.layout_line(text, font);
  return layout ? layout->size.x : 0;
}

// One line of the viewer's mono font with its top-left corner at `top_left`.
void paint_mono(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, Vec2 top_left,
                Rgba8 colour) {
  if (text.empty()) return;
  if (const toolkit::SharedTextLayout layout = ctx.layout_line(text, kViewerMono))
    painter.text(*layout, top_left, colour);
}

// Offset, bytes and characters are three separate lines placed on a grid of cells cw wide. Sixteen
// bytes at three cells each, plus one extra gap after the eighth, end before cell 50, where the
// character column starts.
void paint_hex_row(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Palette& palette,
                   const ViewerState& state, std::size_t row, float top, float content_left, float text_x, float cw) {
  const HexRowTexts texts = hex_row_texts(bytes_of(state), row);
  paint_mono(ctx, painter, texts.offset, {content_left + 8, top}, toolkit_colour_at_alpha(palette.fg_dim, 160));
  paint_mono(ctx, painter, texts.bytes, {text_x, top}, toolkit_colour(palette.fg));
  paint_mono(ctx, painter, texts.ascii, {text_x + 50 * cw, top}, toolkit_colour(palette.accent_text));
  // The bound also covers an empty match list. Dividing the match's byte position by 16 gives its
  // row, so other rows draw no mark.
  if (state.current_match < state.matches.size() && state.matches[state.current_match] / 16 == row) {
    const std::uint64_t column = state.matches[state.current_match] % 16;
    // A match at byte 26 is in row 1, column 10, and starts at cell 3 * 10 + 1 = 31. The mark
    // covers the two digits of its first byte with one point to spare on each side, and is
    // translucent because it is painted over the text.
    const float x = text_x + cw * static_cast<float>(3 * column + (column >= 8 ? 1 : 0)) - 1;
    painter.fill_rounded_rect({{x, top}, {x + 2 * cw + 2, top + 17}}, skinned_radius(3, palette.radius_scale),
                              toolkit_colour_at_alpha(palette.marked, 90));
  }
}

}  // namespace

bool show_file_viewer(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& screen,
                      ViewerState& state, bool focus_find, bool job_running, ViewerWindowMemory& memory,
                      std::vector<BrowserAction>& actions) {
  const skin::Palette palette = skin::current_palette();
  const Rect inner{{screen.min.x + 26, screen.min.y + 22}, {screen.max.x - 26, screen.max.y - 22}};
  const float w = inner.width();

  // Painted before the panel so that the panel covers its middle.
  paint_glow_disc(painter, toolkit_colour_at_alpha(palette.accent, 26), inner.centre(), 0.6f * w);
  paint_gradient_rect(painter, inner, toolkit_colour(palette.dialog_top), toolkit_colour(palette.dialog_bottom),
                      18 * palette.radius_scale);
  painter.stroke_rounded_rect(inner, skinned_radius(18, palette.radius_scale), {1, toolkit_colour_at_alpha(palette.accent_soft, 90)},
                              toolkit::StrokeSide::Inside);

  paint_file_icon(ctx, painter, {{inner.min.x + 19, inner.min.y + 17}, {inner.min.x + 53, inner.min.y + 51}}, false,
                  file_extension_lower(state.file_name));

  const Rect close_rect{{inner.max.x - 44, inner.min.y + 20}, {inner.max.x - 16, inner.min.y + 48}};
  // The button returns its response together with a colour for its current state, which the two
  // strokes of the cross below use.
  auto [close_response, close_colour] = skin_icon_button(ctx, painter, close_rect, "view-close");
  {
    const Vec2 c = close_rect.centre();
    painter.line_segment({c.x - 5.5f, c.y - 5.5f}, {c.x + 5.5f, c.y + 5.5f}, {1.5f, close_colour});
    painter.line_segment({c.x - 5.5f, c.y + 5.5f}, {c.x + 5.5f, c.y - 5.5f}, {1.5f, close_colour});
  }
  // The click is only noted here; the rest of the frame is still painted and the result returned
  // at the end.
  const bool close = close_response.clicked;

  // Tool bar, right to left.
  const bool has_text = state.text.has_value();
  // Shared by the buttons below; its right edge afterwards tells the title how much room is left,
  // so the title has to be laid out after them.
  ToolbarPlacement place{ctx, painter, close_rect.min.x - 10, inner.min.y};
  if (toolbar_button(place, IconKind::TextDocument, tr("Open in Notepad"), false, !job_running, "v-notepad",
                     "Open the whole file in Notepad"))
    push_action(actions, OpenInNotepadAction{state.node});
  // has_text is tested again after the button call because the next line dereferences the optional
  // text. It stands second so that the button is drawn in either case.
  if (toolbar_button(place, IconKind::Copy, std::nullopt, false, has_text && !state.hex, "v-copy",
                     "Copy all the text") && has_text)
    ctx.set_clipboard_text(*state.text);
  if (toolbar_button(place, IconKind::Wrap, std::nullopt, state.wrap, has_text && !state.hex, "v-wrap",
                     "Wrap long lines"))
    toggle_wrap(state);
  // Without decoded text the button is disabled, so a binary file stays in its present view.
  if (toolbar_button(place, IconKind::Hex, std::nullopt, state.hex, has_text, "v-hex", "Text or hexadecimal view"))
    toggle_hex(state);

  // Title and size line.
  const float title_left = inner.min.x + 64, title_width = std::max(place.right - 10 - title_left, 0.0f);
  paint_fitted_text_owned(ctx, painter, false,
                          content_label(fit_text_with_ellipsis(state.file_name, title_width, [&](std::string_view t) {
                            return line_width(ctx, t, {"ui", 16});
                          })),
                          {"ui", 16}, title_left, inner.min.y + 26, title_width, toolkit_colour(palette.fg));
  std::string subtitle = display_value(format_size_short(state.size));
  // state.size is the size of the whole file, while data holds just the part that was loaded.
  if (state.truncated) subtitle += "  \xC2\xB7  " + tr("showing the first {}", format_size_short(state.data.size()));
  // Text that the user switched to hexadecimal is not called binary.
  if (state.hex && !has_text) subtitle += "  \xC2\xB7  " + tr("binary file");
  paint_fitted_text_owned(ctx, painter, false, std::move(subtitle), {"ui-light", 11.5f}, title_left,
                          inner.min.y + 46, title_width, toolkit_colour(palette.fg_dim));

  // Find field, previous and next, counter.
  const Rect field{{inner.min.x + 20, inner.min.y + 66}, {inner.min.x + 20 + std::min(0.4f * w, 300.0f), inner.min.y + 100}};
  if (focus_find) ctx.request_focus("v-find");
  // The search icon stands inside the field's right end; the text ends before it.
  const toolkit::TextEditResponse edit =
      skin_field_beside_icon(ctx, painter, field, state.find_text, "Find (Ctrl+F)", "v-find", 34);
  paint_icon(ctx, painter, IconKind::Search, toolkit_colour(palette.fg_dim), {field.max.x - 18, field.centre().y}, 14);
  // Has to follow the field and the toggles, so that the matches belong to the text typed in this
  // frame before the buttons and the counter use them.
  refresh_find(state);
  const bool any = !state.matches.empty();
  const bool prev = skin_icon_text_button(ctx, painter, {{field.max.x + 8, field.min.y}, {field.max.x + 42, field.max.y}},
                                          IconKind::ChevronUp, std::nullopt, any, false, "v-prev").clicked;
  const bool next = skin_icon_text_button(ctx, painter, {{field.max.x + 48, field.min.y}, {field.max.x + 82, field.max.y}},
                                          IconKind::ChevronDown, std::nullopt, any, false, "v-next").clicked;
  const bool enter = edit.submitted;
  const bool f3 = ctx.key_pressed(toolkit::Key::F3);
  if (prev && any) previous_match(state);
  // Next, Enter and F3 are joined in one condition, so two of them in the same frame move a single
  // step. Without matches neither direction is called.
  if ((next || enter || f3) && any) next_match(state);
  // Puts the focus back in the field, so that pressing Enter repeatedly walks through the matches.
  if (enter) ctx.request_focus("v-find");
  // With no match the counter is still shown, in the danger colour.
  if (!state.find_text.empty()) {
    const std::string counter = match_counter_text(state);
    paint_fitted_text(ctx, painter, false, counter, {"ui-light", 12}, field.max.x + 82 + 12, field.centre().y, 200,
                      toolkit_colour(any ? palette.fg_dim : palette.danger_text));
  }

  // Text frame.
  const Rect frame{{inner.min.x + 16, inner.min.y + 112}, {inner.max.x - 16, inner.max.y - 16}};
  painter.fill_rounded_rect(frame, skinned_radius(12, palette.radius_scale), toolkit_colour_at_alpha(palette.shade, 220));
  painter.stroke_rounded_rect(frame, skinned_radius(12, palette.radius_scale), {1, toolkit_colour_at_alpha(palette.accent_soft, 40)},
                              toolkit::StrokeSide::Inside);
  const Rect content{{frame.min.x + 4, frame.min.y + 8}, {frame.max.x - 4, frame.max.y - 8}};

  // The font is monospaced, so the width of one digit serves for all columns. The minimum of 1
  // keeps it positive if the layout fails.
  const float cw = std::max(line_width(ctx, "0", kViewerMono), 1.0f);
  // Room for the digits plus 24 points: with cw at 8, hexadecimal offsets take 8 * 8 + 24 = 88 and
  // three-digit line numbers 48.
  const float gutter = (state.hex ? 8.0f : static_cast<float>(line_number_digits(state))) * cw + 24;
  const float text_x = content.min.x + gutter;
  const float view_width = content.width() - gutter - 16;
  // Must come after the wrap and hex toggles and before the row count and match row are read,
  // since the breaks depend on the mode and the width.
  ensure_rows(state, wrap_limit(state.wrap, view_width, cw));

  const std::size_t row_count = view_row_count(state);
  const float content_height = kViewerRowHeight * static_cast<float>(row_count);
  const float visible = content.height();
  const bool unwrapped_text = !state.hex && !state.wrap;
  // The rows limit the offset to what they hold on either side (rows of
  // both directions: see viewer_text_rows.h).
  float h = unwrapped_text ? memory.horizontal_offset : 0;
  const toolkit::FrameInput& input = ctx.input();
  const bool shift = input.modifiers.shift;
  if (unwrapped_text && input.pointer.position && content.contains(*input.pointer.position)) {
    // The wheel sideways moves the view its way (a tilt left shows what lies
    // to the left); with Shift, the wheel down moves it right.
    h += input.pointer.wheel.x;
    // Wheel down is negative, so a step of -3 moves the view 3 points to the right.
    if (shift) h -= input.pointer.wheel.y;
  }
  // A one-time request, cleared even if no row is found. The match's row is put a third of the way
  // down: with 600 points visible it lands 200 below the top, and rows nearer the start leave the
  // scroll at 0.
  if (state.reveal_match) {
    state.reveal_match = false;
    if (auto target = current_match_row(state))
      state.scroll = std::max(0.0f, static_cast<float>(*target) * kViewerRowHeight - visible / 3);
  }
  // Called after the reveal, so the rail starts from the new offset. Its last argument turns false
  // with Shift, when the vertical wheel may already have moved the text sideways.
  scroll_rail(ctx, painter, content, state.scroll, "v-scroll", content_height, !shift);

  {
    // Rows can start above or end below the content area; the clip cuts them off until this block
    // ends.
    toolkit::ClipScope clip(painter, content);
    // The rule beside the gutter stops at the last row when the text is shorter than the view.
    painter.line_segment({text_x - 10, content.min.y}, {text_x - 10, content.min.y + std::min(content_height, visible)},
                         {1, toolkit_colour_at_alpha(palette.accent_soft, 30)});
    if (state.hex) {
      // Painting is limited to rows from first up to but not including end, so a long file costs
      // no more per frame than a screenful.
      const VisibleRows shown = visible_rows(state.scroll, visible, row_count);
      for (std::size_t r = shown.first; r < shown.end; ++r)
        paint_hex_row(ctx, painter, palette, state, r,
                      content.min.y + kViewerRowHeight * static_cast<float>(r) - state.scroll, content.min.x, text_x,
                      cw);
    } else {
      // The offset comes back limited by the rows, so it must be stored below in place of the
      // requested one; otherwise scrolling past an edge would pile up.
      h = paint_text_rows(ctx, painter, palette, state,
                          {content, text_x, view_width, cw, state.scroll, unwrapped_text}, h);
    }
  }
  // Wrapped and hexadecimal views reset it, so returning to unwrapped lines starts from offset 0.
  memory.horizontal_offset = unwrapped_text ? h : 0;
  if (row_count == 0)
    paint_fitted_text(ctx, painter, true, tr("This file is empty."), {"ui-light", 14}, frame.centre().x,
                      frame.centre().y, frame.width(), toolkit_colour(palette.fg_dim));
  return close;
}

}  // namespace quobra
