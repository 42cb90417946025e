#pragma once
// The form elements of the dialogs that lay out their middle as a scrolling
// form: a caption, a framed box with a statement that scrolls inside its 120
// points, an approval button, a masked password field and a destination row
// with a folder chooser. The elements keep no state: each edits a value of
// the dialog's state passed by reference.
//
// A form is laid out top to bottom in a DialogForm, which places each element
// below the previous one inside the form's scroll area and keeps its
// interaction areas within what the scroll area shows. Window thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"
#include "util/secret_string.h"

namespace quobra {

// The folder chooser: its title in, the chosen folder out; nothing when it was
// cancelled or there is no chooser. It blocks until the user has chosen.
// The desktop's folder chooser with a title, opened in start when that is
// not empty (a portal too old to take a start folder opens where it likes).
using FolderChooser =
    std::function<std::optional<std::filesystem::path>(std::string_view title, const std::string& start)>;

// Where a folder chooser opens for a typed destination: the destination
// when it is a folder, else its nearest existing ancestor; empty when none
// exists.
std::string nearest_existing_folder(std::string_view destination);

inline constexpr float kFormRowHeight = 26;   // a text edit or button
inline constexpr float kFormSpacing = 6;      // between two elements
inline constexpr float kTermsBoxMaxHeight = 120;

// One frame of a form. The form is drawn twice over the same elements: a
// measuring pass (no painting, no input) that gives the content height the
// scroll area needs, then the drawing pass at the scroll offset. Elements
// that take the keyboard note where they lie, so that the form's owner can
// bring the focused one into view.
class DialogForm {
 public:
  // Measuring: nothing is painted or registered.
  DialogForm(toolkit::ToolkitContext& ctx, float width);
  // Drawing into the viewport, the content moved up by offset.
  DialogForm(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& viewport, float offset);

  bool measuring() const { return painter_ == nullptr; }
  float height() const { return y_; }
  float width() const { return width_; }
  toolkit::ToolkitContext& ctx() { return ctx_; }
  toolkit::Painter* painter() { return painter_; }
  // The next element's rectangle of this height, and the cursor moved below it.
  toolkit::Rect take(float height);
  void space(float points) { y_ += points; }
  // An element's rectangle as far as the scroll area shows it.
  toolkit::Rect visible(const toolkit::Rect& rect) const;
  // Notes that the rectangle (as take gave it) belongs to the element that
  // takes focus under `id`; a field and its Browse button both note the
  // field's id, so that they come into view together.
  void focusable(std::string_view id, const toolkit::Rect& rect);
  // What of the form belongs to the focused element, in the form's content
  // (0 at its top): the span of every rectangle noted under the focused id;
  // nothing when no element of the form has focus.
  std::optional<toolkit::Rect> focused_element() const;

 private:
  struct Focusable {
    std::string id;
    toolkit::Rect rect;  // content coordinates
  };
  toolkit::ToolkitContext& ctx_;
  toolkit::Painter* painter_ = nullptr;
  toolkit::Rect viewport_;
  float left_ = 0, top_ = 0, width_ = 0, y_ = 0;
  std::vector<Focusable> focusables_;
};

// The scroll offset that shows all of `element` (content coordinates) in a
// view of that height, moving as little as it can from `offset`, with a
// spacing's room around it; an element taller than the view shows its top.
float offset_revealing(float offset, float view_height, const toolkit::Rect& element);

// A plain toolkit-styled push button in a drawing pass: the style's panel
// fill and outline, brighter while hovered. True on a completed click on it.
bool form_button(DialogForm& form, std::string_view id, const toolkit::Rect& rect, std::string_view label);
// A wrapping label in "ui-light" at the size, in the colour, left aligned.
void add_wrapped_label(DialogForm& form, std::string_view text, float size, toolkit::Rgba8 colour);
// A wrapping caption in "ui" 10, fg-dim.
void add_caption_label(DialogForm& form, std::string_view text);
// The framed statement; it scrolls inside at most 120 points of height.
void show_terms_box(DialogForm& form, std::string_view text);
// "I approve", or "✓ Approved" once approved; each press flips the flag and
// clicks. The button is at least min_size (the extractor's is 120 × 30).
void approval_button(DialogForm& form, bool& approved, toolkit::Vec2 min_size = {0, kFormRowHeight});
// The masked one-line editor over the password, as wide as the form.
void password_field(DialogForm& form, SecretString& password);
// The destination editor and its Browse button in one row. A cancelled
// chooser leaves the destination as it was.
void show_destination_chooser(DialogForm& form, std::string& destination, const FolderChooser& choose_folder);

}  // namespace quobra
