/*
 * Builds the package form as one sequence of rows that serves both for measuring and for painting.
 * The scroll function runs the body without a painter to learn its height, opens a scroll area of
 * that height, then runs the same body again to draw it. Each row takes its room from the
 * DialogForm before anything is painted, so the passes agree only while they add the same rows at
 * the same width.
 */
#include "oxtel/screens/package_panel.h"

#include "i18n/translate.h"
#include "oxtel/screens/statement_box.h"
#include "skin/skin_registry.h"
#include "util/unicode_trim.h"
#include "window_kit/package_summary.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {

using toolkit::Rect;

namespace {

constexpr const char* kBodyScrollId = "package-body-scroll";
constexpr float kEulaMarginX = 8, kEulaMarginY = 6;
constexpr toolkit::Vec2 kApproveMinSize{120, 30};

// The licence in a framed box, scrolling inside it.
void framed_eula(DialogForm& form, std::string_view text) {
  const float inner_width = form.width() - 2 * kEulaMarginX;
  // The text wraps inside the side margins, so its height is asked for at the inner width: a form
  // 400 wide gives the text 384. The row then adds 12 for the top and bottom margins.
  const float inner_height = eula_box_height(form.ctx(), text, inner_width);
  const Rect box = form.take(inner_height + 2 * kEulaMarginY);
  // This has to come after the row is taken: a measuring pass must count the box's height, but has
  // no painter for the lines below.
  if (form.measuring()) return;
  toolkit::Painter& painter = *form.painter();
  const toolkit::Visuals& style = form.ctx().visuals();
  {
    toolkit::ClipScope in_form(painter, form.visible(box));
    painter.fill_rounded_rect(box, style.window_corner_radius, style.extreme_bg);
    painter.stroke_rounded_rect(box, style.window_corner_radius, style.window_stroke, toolkit::StrokeSide::Inside);
  }
  const Rect inner{{box.min.x + kEulaMarginX, box.min.y + kEulaMarginY},
                   {box.max.x - kEulaMarginX, box.max.y - kEulaMarginY}};
  eula_box(form.ctx(), painter, inner, form.visible(inner), text);
}

}  // namespace

void show_package_body(DialogForm& form, const toolkit::TextureHandle& cover, PackageFormFields fields,
                       const FolderChooser& choose_folder) {
  const skin::Palette p = skin::current_palette();
  const PackageSummaryFacts facts{fields.info.name, fields.info.author, fields.info.file_count, fields.info.count};
  // Only a header that carries a picture holds room for one.
  const bool coming = fields.cover_coming && fields.info.cover.has_value();
  // With a null painter this call only yields the height, so the position can be zero. The
  // painting call must get the same width, facts and cover flag, or the picture would not fit the
  // room taken.
  const float summary = package_summary(form.ctx(), nullptr, 0, 0, form.width(), cover, facts, coming);
  const Rect at = form.take(summary);
  if (!form.measuring())
    package_summary(form.ctx(), form.painter(), at.centre().x, at.min.y, form.width(), cover, facts, coming);
  const std::string_view description = trim_unicode_space(fields.info.description);
  if (!description.empty()) add_wrapped_label(form, description, 12.5f, toolkit_colour(p.fg_dim));
  // Without a licence no approval button is added and terms_approved stays as the caller set it.
  if (fields.info.eula) {
    add_caption_label(form, tr("EULA"));
    framed_eula(form, *fields.info.eula);
    add_wrapped_label(form, tr("This package comes with a EULA. Read it, then click I approve to extract it."), 11.5f,
                      toolkit_colour(p.fg_dim));
    approval_button(form, fields.terms_approved, kApproveMinSize);
  }
  form.space(2);
  add_caption_label(form, tr("PASSWORD"));
  password_field(form, fields.password);
  add_caption_label(form, tr("DESTINATION FOLDER"));
  package_destination_row(form, fields.destination, choose_folder);
}

void package_destination_row(DialogForm& form, std::string& destination, const FolderChooser& choose_folder) {
  show_destination_chooser(form, destination, choose_folder);
}

void package_body_scroll(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const Rect& area,
                         const toolkit::TextureHandle& cover, PackageFormFields fields,
                         const FolderChooser& choose_folder) {
  // The column spans the area unless the form needs the bar, and is then
  // measured again clear of it, so both passes wrap the same lines.
  float width = area.width();
  DialogForm measure(ctx, width);
  show_package_body(measure, cover, fields, choose_folder);
  float height = measure.height();
  // A form exactly as tall as the area keeps the full width.
  if (height > area.height()) {
    width = area.width() - toolkit::kScrollBarWidth;
    DialogForm narrower(ctx, width);
    show_package_body(narrower, cover, fields, choose_folder);
    height = narrower.height();
  }
  const toolkit::ScrollView view = ctx.scroll_area(kBodyScrollId, area, height, painter);
  // The column uses the width the height was measured at.
  const Rect column{view.viewport.min, {view.viewport.min.x + width, view.viewport.max.y}};
  toolkit::ClipScope clip(painter, column);
  DialogForm form(ctx, painter, column, view.offset);
  show_package_body(form, cover, fields, choose_folder);
}

}  // namespace quobra
