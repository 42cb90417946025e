/*
 * Draws the package form and gathers its input in one pass over the rows, written so that the same
 * functions serve a measuring pass and a painting pass. A row takes its height from the
 * DialogForm, stops there while measuring, and otherwise paints itself and handles clicks. Typed
 * text lands directly in CreatePackageForm, while cover picks, cover removal and added paths leave
 * through PackageFormEvents for the caller to apply. The functions at the end, apart from the form
 * itself, fill a new form from the settings, decide whether it can be submitted and merge new
 * paths into its list.
 */
#include "archiver/dialogs/package_form.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "archiver/dialogs/dialog_parts.h"
#include "i18n/translate.h"
#include "launch/archive_naming.h"
#include "settings/settings_file.h"
#include "skin/skin_registry.h"
#include "util/unicode_trim.h"
#include "util/utf8_check.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/text_block.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace fs = std::filesystem;
using toolkit::Rect;
using toolkit::Vec2;

namespace {

// The cover column and the gap put the name and author fields at 92 + 10 = 102 from the row's left
// edge, so that row needs 102 + 300 = 402 of width. The destination field is 300 wide as well.
constexpr float kCoverSide = 92;
constexpr float kColumnGap = 10;
constexpr float kFieldWidth = 300;
constexpr float kLineHeight = 18;
constexpr float kBoxPadding = 4;
constexpr float kCheckSide = 16;
// Long enough for every limit the export tells the user about.
constexpr std::size_t kFieldBytes = std::size_t{1} << 16;
// 1,048,576 bytes, the cap for the description, the terms and both password fields; the name,
// author and destination stop at 65,536.
constexpr std::size_t kTermsBytes = std::size_t{1} << 20;

const toolkit::FontId kCaptionFont{"ui", 10};
const toolkit::FontId kFieldFont{"ui-light", 13};

// Text that trims to nothing counts as blank, so a name made of spaces does not make the form
// ready.
bool is_blank(std::string_view text) { return trim_unicode_space(text).empty(); }

toolkit::TextEditOptions edit_options(std::string_view hint, std::size_t max_bytes) {
  toolkit::TextEditOptions options;
  options.hint = hint;
  options.max_bytes = max_bytes;
  return options;
}

// A caption of its own width at (left, top); its height.
float caption_at(DialogForm& form, std::string_view text, float left, float top, float width) {
  // Measuring uses the same font and width as painting, so the text wraps alike and rows below
  // land where they were measured. It also returns before the painter pointer is dereferenced.
  if (form.measuring()) return measure_text_block(form.ctx(), text, kCaptionFont, width);
  const skin::Palette p = skin::current_palette();
  return paint_text_block(form.ctx(), *form.painter(), text, kCaptionFont, toolkit_colour(p.fg_dim), left, top, width);
}

// A field is drawn whole and clipped to the form, so that one scrolled half
// out of view is cut at the form's edge, never squashed onto the caption.
toolkit::TextEditOptions field_options(std::string_view hint, std::size_t max_bytes) {
  toolkit::TextEditOptions options = edit_options(hint, max_bytes);
  options.text_colour = toolkit_colour(skin::current_palette().fg);
  options.frame = true;
  options.frame_radius = skinned_corner(6, skin::current_palette().radius_scale);
  options.padding = {6, 6, 0, 0};
  return options;
}

// Takes a rectangle instead of claiming a row, because its callers have already taken the space
// and place several things in it.
void one_line_field(DialogForm& form, std::string_view id, const Rect& rect, std::string& text, std::string_view hint,
                    std::size_t max_bytes) {
  // Registered before the measuring return, so the form learns the field's place in both passes.
  form.focusable(id, rect);
  if (form.measuring()) return;
  const std::string shown_hint(hint);
  toolkit::ClipScope in_form(*form.painter(), form.visible(rect));
  (void)form.ctx().text_edit(id, rect, text, field_options(shown_hint, max_bytes));
}

// Claims a row of its own across the form. The text stays in its SecretString all the way to the
// edit, so no plain string copy is made here.
void secret_field(DialogForm& form, std::string_view id, SecretString& text, std::string_view hint) {
  const Rect row = form.take(kFormRowHeight);
  form.focusable(id, row);
  if (form.measuring()) return;
  toolkit::TextEditOptions options = field_options(hint, kTermsBytes);
  options.masked = true;
  toolkit::ClipScope in_form(*form.painter(), form.visible(row));
  (void)form.ctx().secret_text_edit(id, row, text, options);
}

// A framed box of `rows` lines holding a multi-line edit: it wraps at the
// box's width, scrolls inside it and keeps the text's line breaks.
void multi_line_field(DialogForm& form, std::string_view id, std::string& text, std::string_view hint, int rows,
                      float text_size) {
  // The 12 added to the lines equals the edit's top and bottom padding of 6 each, set below, so
  // the requested lines fit exactly. Two rows take 2 * 18 + 12 = 48, five take 5 * 18 + 12 = 102.
  // Change the padding and this sum together.
  const float view_height = static_cast<float>(rows) * kLineHeight;
  const Rect box = form.take(view_height + 2 * kBoxPadding + 4);
  form.focusable(id, box);
  if (form.measuring()) return;
  toolkit::Painter& painter = *form.painter();
  const skin::Palette p = skin::current_palette();
  const std::uint8_t radius = skinned_corner(6, p.radius_scale);
  // Must come before the fill and the stroke: this function paints the frame itself, so the frame
  // needs the clip as much as the text does.
  toolkit::ClipScope in_form(painter, form.visible(box));
  painter.fill_rounded_rect(box, radius, with_alpha(p.shade, 150));
  painter.stroke_rounded_rect(box, radius, {1, with_alpha(p.accent_soft, 60)}, toolkit::StrokeSide::Inside);
  // Starts from the plain options, not field_options, since the edit would otherwise draw a second
  // frame inside the box.
  toolkit::TextEditOptions options = edit_options(hint, kTermsBytes);
  options.multiline = true;
  options.font = {"ui-light", text_size};
  options.text_colour = toolkit_colour(p.fg);
  options.padding = {6, 6, kBoxPadding + 2, kBoxPadding + 2};
  (void)form.ctx().text_edit(id, box, text, options);
}

// The chosen paths as the form lists them; nothing after a cancel or a failure.
std::optional<std::vector<std::string>> as_texts(ChooserResult result) {
  // An empty list is turned into no value as well, which is what lets the cover row call front()
  // on a result without checking its size.
  ChosenPaths chosen = chosen_or_reported(std::move(result));
  if (!chosen || chosen->empty()) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto& path : *chosen) paths.push_back(path.string());
  return paths;
}

// Takes no space from the form; it draws inside the cover row. Its steps down the column must add
// up to name_author_height, or the author field would run past the row.
void show_package_name_author(DialogForm& form, CreatePackageForm& state, float left, float top) {
  float y = top;
  y += caption_at(form, tr("PACKAGE NAME"), left, y, kFieldWidth) + kFormSpacing;
  one_line_field(form, "pkg-name", {{left, y}, {left + kFieldWidth, y + kFormRowHeight}}, state.name,
                 tr("Package name"), kFieldBytes);
  y += kFormRowHeight + kFormSpacing;
  y += caption_at(form, tr("AUTHOR"), left, y, kFieldWidth) + kFormSpacing;
  one_line_field(form, "pkg-author", {{left, y}, {left + kFieldWidth, y + kFormRowHeight}}, state.author,
                 tr("Your name, or your studio's"), kFieldBytes);
}

// The three gaps are the one under each caption and the one between the name field and the author
// caption. The captions are measured because a translation may wrap to more lines.
float name_author_height(DialogForm& form) {
  return measure_text_block(form.ctx(), tr("PACKAGE NAME"), kCaptionFont, kFieldWidth) +
         measure_text_block(form.ctx(), tr("AUTHOR"), kCaptionFont, kFieldWidth) + 2 * kFormRowHeight +
         3 * kFormSpacing;
}

void show_package_cover_row(DialogForm& form, CreatePackageForm& state, PackageFormEvents& events,
                            const PackageFormChoosers& choosers) {
  // The taller of the 92 tile and the text column sets the row, so wrapped captions push the rest
  // of the form down instead of overlapping it.
  const Rect row = form.take(std::max(kCoverSide, name_author_height(form)));
  // Called before the measuring return so that both fields are registered as focusable in that
  // pass too.
  show_package_name_author(form, state, row.min.x + kCoverSide + kColumnGap, row.min.y);
  if (form.measuring()) return;
  const Rect tile{row.min, {row.min.x + kCoverSide, row.min.y + kCoverSide}};
  // Only the part of the tile inside the form takes the click; a part scrolled out of view does
  // not.
  toolkit::Response r = form.ctx().interact("pkg-cover-tile", form.visible(tile), toolkit::Sense::Click);
  if (r.hovered) form.ctx().set_cursor(toolkit::CursorShape::PointingHand);
  // A plain shade while the picture is imported or decodes, not the old
  // picture or the invitation for a moment.
  const bool importing = state.cover_import.running();
  paint_cover_tile(form.ctx(), *form.painter(), tile, importing ? nullptr : state.cover_preview.texture(),
                   importing || state.cover_preview.loading() ? "" : tr("Cover"));
  // Without a file chooser the tile still paints and reacts to hovering, but a click does nothing.
  if (!r.clicked || !choosers.files) return;
  OpenFileRequest request;
  request.title = tr("Choose a cover picture");
  request.filter = ChooserFilter{tr("Pictures"), {"*.png", "*.jpg", "*.jpeg", "*.webp", "*.bmp", "*.gif"}};
  if (auto chosen = as_texts(choosers.files->open_file(request))) events.picked_cover_path = chosen->front();
}

void show_remove_link(DialogForm& form, PackageFormEvents& events) {
  const std::string label = tr("Remove");
  const toolkit::FontId font{"ui", 12};
  const Rect row = form.take(kLineHeight);
  if (form.measuring()) return;
  const skin::Palette p = skin::current_palette();
  // Painted before the interaction because the click area is the rectangle the text ended up in,
  // not the whole row. The width limit keeps the link under the cover tile.
  const Rect shown = paint_fitted_text(form.ctx(), *form.painter(), false, label, font, row.min.x,
                                       row.min.y + kLineHeight / 2, kCoverSide, toolkit_colour(p.accent_text));
  toolkit::Response r = form.ctx().interact("pkg-cover-remove", form.visible(shown), toolkit::Sense::Click);
  if (r.hovered) form.ctx().set_cursor(toolkit::CursorShape::PointingHand);
  if (r.clicked) events.remove_cover = true;
}

// The box and its label in one click area; a click flips the flag.
void show_eula_check_box(DialogForm& form, bool& on) {
  const std::string label = tr("Attach a EULA (the buyer must approve it to open the package)");
  // Leaves out the box and the gap of 8 to its right: a form 400 wide gives the label 376. The
  // paint call below starts at the same offset with the same width, so the measured height holds.
  const float label_width = form.width() - kCheckSide - 8;
  const float label_height = measure_text_block(form.ctx(), label, kFieldFont, label_width);
  // At least 20, which leaves 2 above and 2 below the 16 box.
  const Rect row = form.take(std::max(kCheckSide + 4, label_height));
  if (form.measuring()) return;
  toolkit::Painter& painter = *form.painter();
  const skin::Palette p = skin::current_palette();
  toolkit::Response r = form.ctx().interact("pkg-eula-on", form.visible(row), toolkit::Sense::Click);
  if (r.hovered) form.ctx().set_cursor(toolkit::CursorShape::PointingHand);
  const float top = row.min.y + 2;
  const Rect box{{row.min.x, top}, {row.min.x + kCheckSide, top + kCheckSide}};
  const std::uint8_t radius = skinned_corner(3, p.radius_scale);
  painter.fill_rounded_rect(box, radius, on ? toolkit_colour(p.accent) : with_alpha(p.shade, 200));
  painter.stroke_rounded_rect(box, radius, {1, with_alpha(p.accent_soft, r.hovered ? 220 : 130)},
                              toolkit::StrokeSide::Inside);
  if (on) {
    // Offsets are fixed for a box of side 16: a short stroke down to (6.5, 11.5), then a long one
    // up to (12.5, 4.5). A different kCheckSide needs new points.
    const Vec2 tick[] = {{box.min.x + 3.5f, box.min.y + 8.5f}, {box.min.x + 6.5f, box.min.y + 11.5f},
                         {box.min.x + 12.5f, box.min.y + 4.5f}};
    painter.polyline(tick, {2, toolkit_colour(p.accent_fg)});
  }
  paint_text_block(form.ctx(), painter, label, kFieldFont, toolkit_colour(p.fg), box.max.x + 8, row.min.y, label_width);
  // Flipped after painting, so the box shows the old state for this frame, while
  // show_create_package_form reads the new one straight away to decide on the terms field.
  if (r.clicked) on = !on;
}

void show_package_destination_row(DialogForm& form, std::string& destination, const FolderChooser& choose_folder) {
  const Rect row = form.take(kFormRowHeight);
  // The field comes into view with its Browse button.
  form.focusable("pkg-destination", row);
  if (form.measuring()) return;
  const Rect edit{row.min, {row.min.x + kFieldWidth, row.max.y}};
  one_line_field(form, "pkg-destination", edit, destination, tr("Where the package is saved"), kFieldBytes);
  // Browse gets whatever is left of the row after the field and a gap of 8: in a row 400 wide, 400
  // - 308 = 92.
  const Rect browse{{edit.max.x + 8, row.min.y}, row.max};
  // The button is tested first so that it is drawn even when no folder chooser was given. A
  // cancelled choice leaves the typed destination as it was.
  if (!form_button(form, "pkg-browse", browse, tr("Browse")) || !choose_folder) return;
  if (auto chosen = choose_folder(tr("Where should the package be saved?"), nearest_existing_folder(destination)))
    destination = display_to_string(*chosen);
}

// Needed in both passes, since the buttons' widths decide where the count line wraps. The size
// must be read before the layout is released, and the release is done by hand here.
float button_width(DialogForm& form, std::string_view label) {
  LabelLayout measured = layout_label(form.ctx(), label, {"ui", 13});
  const float width = label_size(measured).x + 28;
  release_label_layout(measured);
  return width;
}

void show_package_files_row(DialogForm& form, std::size_t count, PackageFormEvents& events,
                            const PackageFormChoosers& choosers) {
  const std::string files_label = tr("Choose files");
  const std::string folder_label = tr("Choose a folder");
  const float files_width = button_width(form, files_label);
  const float folder_width = button_width(form, folder_label);
  // Both buttons plus a gap of 8 after each. With buttons of 100 and 130 the line starts at 246,
  // and a form 400 wide leaves it 154.
  const float line_left = files_width + folder_width + 16;
  const std::string line = package_files_line(count);
  const toolkit::FontId line_font{"ui-light", 12};
  // The floor of 40 keeps the wrap width positive when the buttons fill the row.
  const float line_width = std::max(form.width() - line_left, 40.0f);
  const float line_height = measure_text_block(form.ctx(), line, line_font, line_width);
  const Rect row = form.take(std::max(kFormRowHeight, line_height));
  if (form.measuring()) return;
  // When the line wraps and makes the row taller than a button, the buttons are centred in it, as
  // is the line.
  const float top = row.min.y + (row.height() - kFormRowHeight) / 2;
  const Rect files{{row.min.x, top}, {row.min.x + files_width, top + kFormRowHeight}};
  const Rect folder{{files.max.x + 8, top}, {files.max.x + 8 + folder_width, top + kFormRowHeight}};
  const skin::Palette p = skin::current_palette();
  paint_text_block(form.ctx(), *form.painter(), line, line_font, toolkit_colour(p.fg_dim), row.min.x + line_left,
                   row.min.y + (row.height() - line_height) / 2, line_width);
  if (form_button(form, "pkg-choose-files", files, files_label) && choosers.files) {
    OpenFileRequest request;
    request.title = tr("Choose files to package");
    request.multiple = true;
    // The paths go to the caller and are not added to the list here, so the count line changes
    // once the caller has merged them.
    if (auto chosen = as_texts(choosers.files->open_file(request))) events.added_paths = std::move(chosen);
  }
  if (form_button(form, "pkg-choose-folder", folder, folder_label) && choosers.files) {
    OpenFolderRequest request;
    request.title = tr("Choose a folder to package");
    if (auto chosen = as_texts(choosers.files->open_folder(request))) events.added_paths = std::move(chosen);
  }
}

}  // namespace

std::string read_remembered_eula() {
  auto path = remembered_eula_path();
  if (!path) return {};
  // Binary mode keeps the line breaks exactly as stored; text mode would rewrite them on Windows.
  std::ifstream in(*path, std::ios::binary);
  if (!in) return {};
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One invalid sequence anywhere discards the whole text, so the edit does not receive a broken
  // part of it.
  if (in.bad() || !is_valid_utf8(text)) return {};
  return text;
}

std::unique_ptr<CreatePackageForm> open_create_package_form() {
  auto form = std::make_unique<CreatePackageForm>();
  form->author = settings_get("package_author").value_or(std::string());
  form->eula_text = read_remembered_eula();
  auto stored = settings_get("package_dest");
  // A stored destination of nothing but spaces is treated like a missing one and falls back to the
  // settings' own.
  form->destination = stored && !is_blank(*stored) ? *stored : settings_destination();
  // Any value other than "1", or none at all, leaves the switch off.
  form->eula_on = settings_get("package_eula_on") == "1";
  return form;
}

// The name, destination and terms are trimmed for this test, but the password is not: one made of
// spaces counts, and "ab" does not match "ab ". Blank terms block the form only while the switch
// is on.
bool package_form_ready(const CreatePackageForm& form) {
  // The package takes the cover the user chose last, so it waits for its import.
  return !form.job && !form.cover_import.running() && !is_blank(form.name) && !form.files.empty() && !form.password.empty() &&
         form.password.view() == form.password_confirm.view() && (!form.eula_on || !is_blank(form.eula_text)) &&
         !is_blank(form.destination);
}

std::size_t add_package_paths(std::vector<std::string>& files, const std::vector<std::string>& added) {
  std::size_t count = 0;
  for (const std::string& path : added) {
    const auto components = path_components(path);
    // The search runs over the list as it grows, so repeats within `added` are caught too. With A
    // listed, adding A, B, B leaves A, B and returns 1. The spelling listed first stays.
    const bool listed = std::any_of(files.begin(), files.end(),
                                    [&](const std::string& other) { return path_components(other) == components; });
    if (listed) continue;
    files.push_back(path);
    ++count;
  }
  return count;
}

std::string package_files_line(std::size_t count) {
  if (count == 0) return tr("No files yet — drop some here, or choose them.");
  return tr("{} files", count);
}

// The order of calls is the order on screen. Which rows appear depends on the state, so the
// measured height fits the painted form only if the state is the same in both passes. Events are
// set here but not cleared, so the caller must pass a fresh set each frame.
void show_create_package_form(DialogForm& form, CreatePackageForm& state, PackageFormEvents& events,
                              const PackageFormChoosers& choosers) {
  show_package_cover_row(form, state, events, choosers);
  // Depends on the cover's bytes, not on its preview, so the link is there while the picture is
  // still decoding.
  if (state.cover) show_remove_link(form, events);
  form.space(kFormSpacing);
  add_caption_label(form, tr("DESCRIPTION"));
  multi_line_field(form, "pkg-description", state.description, tr("What is in this package, who it is for…"), 2, 13);
  form.space(kFormSpacing);
  add_caption_label(form, tr("PASSWORD"));
  secret_field(form, "pkg-password", state.password, tr("Password"));
  add_caption_label(form, tr("CONFIRM PASSWORD"));
  secret_field(form, "pkg-password-confirm", state.password_confirm, tr("Password again"));
  form.space(kFormSpacing);
  show_eula_check_box(form, state.eula_on);
  // While the switch is off the terms take no space, and package_form_ready ignores them too.
  if (state.eula_on)
    multi_line_field(form, "pkg-eula", state.eula_text,
                     tr("Terms of use: licence, what the buyer may and may not do…"), 5, 12.5f);
  form.space(kFormSpacing);
  add_caption_label(form, tr("DESTINATION FOLDER"));
  show_package_destination_row(form, state.destination, choosers.destination);
  form.space(kFormSpacing);
  add_caption_label(form, tr("FILES"));
  show_package_files_row(form, state.files.size(), events, choosers);
}

}  // namespace quobra
