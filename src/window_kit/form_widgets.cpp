/*
 * Lays out and draws the elements of a scrolling form in immediate mode, once to measure and once
 * to paint. Each element that fills a row first takes its rectangle from the DialogForm, which
 * advances the shared vertical cursor, and returns early when measuring. The take has to come
 * before that return, or the measured height would not match what is drawn. In the drawing pass
 * input areas are cut to the viewport, and edits go straight into the caller's value.
 */
#include "window_kit/form_widgets.h"

#include <algorithm>

#include "i18n/translate.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "util/unicode_trim.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/text_block.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

using toolkit::Rect;
using toolkit::Vec2;

namespace {

constexpr float kTermsMarginX = 8, kTermsMarginY = 6;
constexpr float kMinTermsView = 64;
constexpr float kDestinationWidth = 300;

}  // namespace

// Needs a drawing pass, since it dereferences the painter, which is null while measuring. It takes
// no row itself; the caller passes a rectangle it has already taken.
bool form_button(DialogForm& form, std::string_view id, const Rect& rect, std::string_view label) {
  toolkit::ToolkitContext& ctx = form.ctx();
  toolkit::Painter& painter = *form.painter();
  const toolkit::Visuals& style = ctx.visuals();
  // Only the visible part takes input, so a button scrolled out of view cannot be clicked there.
  // The painting below keeps the full rectangle.
  toolkit::Response r = ctx.interact(id, form.visible(rect), toolkit::Sense::Click);
  if (r.hovered) ctx.set_cursor(toolkit::CursorShape::PointingHand);
  const skin::Palette p = skin::current_palette();
  painter.fill_rounded_rect(rect, style.window_corner_radius, r.hovered ? with_alpha(p.accent, 60) : style.panel_fill);
  painter.stroke_rounded_rect(rect, style.window_corner_radius,
                              r.hovered ? toolkit::Stroke{1, with_alpha(p.accent_soft, 200)} : style.window_stroke,
                              toolkit::StrokeSide::Inside);
  const Vec2 c = rect.centre();
  paint_fitted_text(ctx, painter, true, label, {"ui", 13}, c.x, c.y, rect.width() - 12, toolkit_colour(p.fg));
  return r.clicked;
}

DialogForm::DialogForm(toolkit::ToolkitContext& ctx, float width) : ctx_(ctx), width_(width) {}

// The content's top lies offset points above the viewport's: with the viewport at 100 and an
// offset of 40, the first element starts at 60.
DialogForm::DialogForm(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& viewport, float offset)
    : ctx_(ctx), painter_(&painter), viewport_(viewport), left_(viewport.min.x), top_(viewport.min.y - offset),
      width_(viewport.width()) {}

Rect DialogForm::take(float height) {
  Rect rect{{left_, top_ + y_}, {left_ + width_, top_ + y_ + height}};
  // The spacing is added after the last element too. Two rows of 26 lie at 0 to 26 and 32 to 58,
  // and height() then gives 64.
  y_ += height + kFormSpacing;
  return rect;
}

Rect DialogForm::visible(const Rect& rect) const { return toolkit::intersect(rect, viewport_); }

void DialogForm::focusable(std::string_view id, const Rect& rect) {
  // Taking the origin off makes the stored rectangle independent of the scroll offset, so both
  // passes note the same one.
  const Vec2 origin{left_, top_};
  focusables_.push_back({std::string(id), {rect.min - origin, rect.max - origin}});
}

std::optional<Rect> DialogForm::focused_element() const {
  const std::optional<std::string> focused = ctx_.focused_id();
  if (!focused) return std::nullopt;
  std::optional<Rect> span;
  for (const Focusable& f : focusables_) {
    if (f.id != *focused) continue;
    span = span ? Rect{{std::min(span->min.x, f.rect.min.x), std::min(span->min.y, f.rect.min.y)},
                       {std::max(span->max.x, f.rect.max.x), std::max(span->max.y, f.rect.max.y)}}
                : f.rect;
  }
  return span;
}

float offset_revealing(float offset, float view_height, const Rect& element) {
  const float top = element.min.y - kFormSpacing, bottom = element.max.y + kFormSpacing;
  // Checked first so that an element too tall for the view is aligned by its top, not its end. The
  // clamp keeps the spacing above the first element from giving a negative offset: an element at 0
  // has top -6 and yields 0.
  if (top < offset || bottom - top > view_height) return std::max(0.0f, top);
  // With offset 0, a view of 200 and an element from 250 to 276, bottom is 282 and the new offset
  // 82.
  if (bottom > offset + view_height) return bottom - view_height;
  return offset;
}

void add_wrapped_label(DialogForm& form, std::string_view text, float size, toolkit::Rgba8 colour) {
  const toolkit::FontId font{"ui-light", size};
  Rect rect = form.take(measure_text_block(form.ctx(), text, font, form.width()));
  if (!form.measuring()) paint_text_block(form.ctx(), *form.painter(), text, font, colour, rect.min.x, rect.min.y, form.width());
}

void add_caption_label(DialogForm& form, std::string_view text) {
  const skin::Palette p = skin::current_palette();
  const toolkit::FontId font{"ui", 10};
  Rect rect = form.take(measure_text_block(form.ctx(), text, font, form.width()));
  if (!form.measuring())
    paint_text_block(form.ctx(), *form.painter(), text, font, toolkit_colour(p.fg_dim), rect.min.x, rect.min.y,
                     form.width());
}

void show_terms_box(DialogForm& form, std::string_view text) {
  const toolkit::FontId font{"ui-light", 12.5f};
  // Room for the scroll bar is set aside even when the text fits. Measuring and painting must use
  // this same width, or the line breaks would no longer agree with text_height.
  const float inner_width = form.width() - 2 * kTermsMarginX - toolkit::kScrollBarWidth;
  const float text_height = measure_text_block(form.ctx(), text, font, inner_width);
  // A text 30 high still gets a view of 64, and one of 500 gets 120 and scrolls; the margins then
  // make the box 76 or 132 high.
  const float view = std::clamp(text_height, kMinTermsView, kTermsBoxMaxHeight);
  Rect box = form.take(view + 2 * kTermsMarginY);
  if (form.measuring()) return;
  toolkit::Painter& painter = *form.painter();
  const toolkit::Visuals& style = form.ctx().visuals();
  painter.fill_rounded_rect(box, 0, style.extreme_bg);
  painter.stroke_rounded_rect(box, 0, style.window_stroke, toolkit::StrokeSide::Inside);
  const Rect area{{box.min.x + kTermsMarginX, box.min.y + kTermsMarginY},
                  {box.max.x - kTermsMarginX, box.max.y - kTermsMarginY}};
  // Clipped to the form's view as well, so a half-scrolled box stays inside it.
  toolkit::ClipScope in_form(painter, form.visible(box));
  toolkit::ScrollView scroll = form.ctx().scroll_area("terms-box", form.visible(area), text_height, painter);
  toolkit::ClipScope in_box(painter, scroll.viewport);
  const skin::Palette p = skin::current_palette();
  paint_text_block(form.ctx(), painter, text, font, toolkit_colour(p.fg), area.min.x, area.min.y - scroll.offset,
                   inner_width);
}

void approval_button(DialogForm& form, bool& approved, Vec2 min_size) {
  const std::string label = approved ? tr("✓ Approved") : tr("I approve");
  // Laid out only to learn its width, and released before the measuring return so that neither
  // pass keeps it. A label 70 wide gives 98, which a minimum of 120 raises to 120.
  LabelLayout measured = layout_label(form.ctx(), label, {"ui", 13});
  const float width = std::max(label_size(measured).x + 28, min_size.x);
  release_label_layout(measured);
  Rect row = form.take(std::max(kFormRowHeight, min_size.y));
  if (form.measuring()) return;
  if (form_button(form, "legal-approve", {row.min, {row.min.x + width, row.max.y}}, label)) {
    // The label was chosen before the flip, so the new wording appears with the next frame.
    approved = !approved;
    play_ui_sound(UiSound::Click);
  }
}

void password_field(DialogForm& form, SecretString& password) {
  Rect row = form.take(kFormRowHeight);
  // Noted ahead of the measuring return, so focused_element can already answer after the measuring
  // pass.
  form.focusable("extract-password", row);
  if (form.measuring()) return;
  const std::string hint = tr("Password");
  toolkit::TextEditOptions options;
  options.hint = hint;
  options.masked = true;
  options.max_bytes = std::size_t{1} << 20;  // any password a person types
  options.text_colour = toolkit_colour(skin::current_palette().fg);
  options.frame = true;
  options.padding = {6, 6, 0, 0};
  // Drawn whole and clipped to the form: a field half scrolled out is cut
  // at the form's edge, never squashed onto the caption above it.
  toolkit::ClipScope in_form(*form.painter(), form.visible(row));
  (void)form.ctx().secret_text_edit("extract-password", row, password, options);
}

// Walks up from the typed path until a folder exists: for /home/ada/new/deep with only /home/ada
// present, the third try returns /home/ada. The error_code overload makes a path that cannot be
// examined count as no folder instead of throwing.
std::string nearest_existing_folder(std::string_view destination) {
  const std::string trimmed(trim_unicode_space(destination));
  if (trimmed.empty()) return {};
  std::error_code ec;
  for (std::filesystem::path p = std::filesystem::path(trimmed);; p = p.parent_path()) {
    if (std::filesystem::is_directory(p, ec)) return p.string();
    // Ends the walk at the root, and at the empty path that a relative one such as "docs" shrinks
    // to, which gives an empty result and not the current folder.
    if (!p.has_relative_path() || p.parent_path() == p) return {};
  }
}

void show_destination_chooser(DialogForm& form, std::string& destination, const FolderChooser& choose_folder) {
  Rect row = form.take(kFormRowHeight);
  // The field comes into view with its Browse button.
  form.focusable("extract-destination", row);
  if (form.measuring()) return;
  const std::string hint = tr("Where the files are extracted");
  toolkit::TextEditOptions options;
  options.hint = hint;
  options.max_bytes = std::size_t{1} << 16;
  options.text_colour = toolkit_colour(skin::current_palette().fg);
  options.frame = true;
  options.padding = {6, 6, 0, 0};
  const Rect edit{row.min, {row.min.x + kDestinationWidth, row.max.y}};
  {
    // The clip ends with this block, so the Browse button is not cut to the editor's rectangle.
    toolkit::ClipScope in_form(*form.painter(), form.visible(edit));
    (void)form.ctx().text_edit("extract-destination", edit, destination, options);
  }
  // Browse fills what the editor and a gap of 8 leave: in a form 400 wide it is 92 wide.
  const Rect browse{{edit.max.x + 8, row.min.y}, {row.max.x, row.max.y}};
  // The button comes first in the condition so that it is drawn even without a chooser; a click
  // then does nothing.
  if (!form_button(form, "extract-browse", browse, tr("Browse")) || !choose_folder) return;
  if (auto chosen = choose_folder(tr("Where should the files be extracted?"), nearest_existing_folder(destination)))
    destination = display_to_string(*chosen);
}

}  // namespace quobra
