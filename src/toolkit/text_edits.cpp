/*
 * Runs text fields in an immediate-mode interface: each frame the screen calls show() for an edit,
 * and what must outlast the frame (caret, selection, scroll, undo, cached layout) is kept in a
 * State under the edit's id. Within a frame show() handles the pointer, then keys and typed text,
 * then scrolling, then drawing, so that the picture reflects the input of the same frame.
 * EditFrame carries the text changes and rebuilds the layout when it is asked for and out of date.
 * frame_started() must run between frames, as it drops the edits that were not shown. Masked texts
 * take a separate path throughout: no undo, no copying, and no plain copy of the text in the
 * State.
 */
#include "toolkit/text_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "textshape/text_line_cut.h"
#include "toolkit/text_boundaries.h"
#include "toolkit/text_edit_layout.h"
#include "toolkit/toolkit_context.h"
#include "util/secret_string.h"

namespace quobra::toolkit {
namespace {

// Undo keeps this many steps of a plain text, and at most this many bytes.
constexpr std::size_t kUndoSteps = 100;
constexpr std::size_t kUndoBytes = std::size_t{8} << 20;
// Lines of a multi-line edit are this many times the font's line height apart.
constexpr float kLineSpacing = 1.0f;
// Width a selected line break shows as, points.
constexpr float kSelectedBreakWidth = 4;

// Alpha shrinks along with the colours: opaque white at 0.5 becomes 128 in all four channels. k
// must lie between 0 and 1, or the result would not fit a byte.
Rgba8 scaled(Rgba8 c, float k) {
  auto s = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * k)); };
  return {s(c.r), s(c.g), s(c.b), s(c.a)};
}

// What a typed or pasted text becomes in the field: control characters go;
// a one-line field turns line breaks and tabs into spaces, a multi-line one
// keeps its breaks as LF.
std::string cleaned_input(std::string_view in, bool multiline) {
  std::string out;
  // The result is never longer than the input, so this one reservation suffices. Growing instead
  // would free earlier buffers with pieces of a typed password still in them.
  out.reserve(in.size());
  for (std::size_t pos = 0; pos < in.size();) {
    DecodedChar c = decode_char(in, pos);
    const std::string_view bytes = in.substr(pos, c.bytes);
    pos += c.bytes;
    if (is_line_break(c.code_point) || c.code_point == U'\t') {
      // CR LF decodes as a single character, so "a\r\nb" becomes "a\nb" in a multi-line field and
      // "a b" in a one-line one. A tab becomes a space in both.
      out += multiline && c.code_point != U'\t' ? '\n' : ' ';
    } else if (c.code_point < 0x20 || c.code_point == 0x7F) {
      continue;
    } else if (c.code_point == 0xFFFD && bytes != "\xEF\xBF\xBD") {
      // A U+FFFD that really stands in the input has its own three bytes and passes the test
      // above.
      continue;  // a byte that is not UTF-8
    } else {
      out += bytes;
    }
  }
  return out;
}

// A hint wider than its room is cut, never clipped through a letter: after
// the last whole word that fits with "…" behind it, or, when not even the
// first word does, at the longest head that fits, both by the one line cut
// of every name (whole clusters and conjuncts, joined letters kept joined).
// Spaces and a middle dot before a cut at a word go with it. Nothing (no
// hint) when not even one cluster and the ellipsis fit.
SharedTextLayout fitted_hint(ToolkitContext& ctx, std::string_view hint, const FontId& font, float room) {
  SharedTextLayout whole = ctx.layout_line(hint, font);
  if (!whole || whole->empty() || whole->size.x <= room) return whole;
  if (!(room > 0)) return nullptr;
  // Measures candidates with the same layout call that draws the hint. A text that cannot be laid
  // out counts as infinitely wide, so it is never taken as fitting.
  const LineMeasure width = [&](std::string_view text) {
    const SharedTextLayout layout = ctx.layout_line(text, font);
    return layout ? layout->size.x : std::numeric_limits<float>::infinity();
  };
  std::optional<std::string> cut = cut_line_at_word_to_width(hint, room, width);
  if (!cut) {
    cut = cut_line_to_width(hint, room, width);
    // If the first character that is no space is where the ellipsis starts, nothing of the hint
    // survived in front of it.
    if (cut->find_first_not_of(' ') == cut->rfind(kLineEllipsis)) return nullptr;  // no cluster kept
  }
  SharedTextLayout shown = ctx.layout_line(*cut, font);
  // The cut text is measured once more as it will be drawn, and dropped if it is still too wide.
  return shown && shown->size.x <= room ? shown : nullptr;
}

}  // namespace

// What one edit remembers between frames. The anchor is the end of the selection that stays put
// and the caret the end that moves, so either may be the larger; equal values mean no selection.
struct TextEdits::State {
  std::size_t caret = 0, anchor = 0;
  std::optional<float> column;  // Up and Down keep the caret's x
  float scroll_x = 0;
  float scroll_y = 0;
  bool dragging = false;
  bool seen = true;
  bool drawn_last = false;
  bool multiline = false;

  // The layout, rebuilt when what it was made from changes.
  bool laid = false;
  std::string laid_text;  // plain texts only; a masked text is laid out every frame
  float laid_width = -1, laid_ppp = 0;
  FontId laid_font;
  std::uint64_t laid_fonts = 0;
  EditLayout layout;
  // Laid-out lines by their bytes plus a direction mark. The second map gathers the lines the
  // current layout pass uses and then takes the place of the first.
  std::unordered_map<std::string, SharedTextLayout> hard_lines, hard_lines_used;

  struct Snapshot {
    std::string text;
    std::size_t caret = 0, anchor = 0;
  };
  // Whole copies of the text, newest last. They stay empty for masked texts.
  std::vector<Snapshot> undo, redo;
  std::uint64_t undo_frame = 0;  // changes within one frame are one step

  std::size_t sel_from() const { return std::min(caret, anchor); }
  std::size_t sel_to() const { return std::max(caret, anchor); }
  bool has_selection() const { return caret != anchor; }
};

TextEdits::TextEdits() = default;
// Defined here because State is complete only from this point on, and destroying the states
// requires the complete type.
TextEdits::~TextEdits() = default;

// An edit whose seen flag was not set since the last call is forgotten along with its caret, undo
// steps and layouts; shown again later, it starts afresh. Clearing the flag on the survivors makes
// show() prove each one anew every frame.
void TextEdits::frame_started() {
  for (auto it = states_.begin(); it != states_.end();) {
    if (!it->second->seen) {
      it = states_.erase(it);
      continue;
    }
    it->second->drawn_last = true;
    it->second->seen = false;
    ++it;
  }
}

// Also false for an edit first shown in this very frame: its flag is set by the next
// frame_started().
bool TextEdits::drawn_last_frame(std::string_view id) const {
  auto it = states_.find(std::string(id));
  return it != states_.end() && it->second->drawn_last;
}

bool TextEdits::is_multiline(std::string_view id) const {
  auto it = states_.find(std::string(id));
  return it != states_.end() && it->second->multiline;
}

namespace {

// One frame of one edit: the parts of show() that share its state.
class EditFrame {
 public:
  // Keeps references to everything it is given, so it must not outlive the show() call that makes
  // it.
  EditFrame(ToolkitContext& ctx, TextEdits::State& st, EditableText& text, const TextEditOptions& options,
            float wrap_width)
      : ctx_(ctx), st_(st), text_(text), options_(options), wrap_width_(wrap_width) {}

  // The reference stays valid, but its contents are replaced by the next call after the text has
  // changed. Line numbers and positions taken from it must be fetched again after an edit.
  const EditLayout& layout() {
    ensure_layout();
    return st_.layout;
  }
  // At least one point, because rows and pages are found by dividing by it and the line height is
  // 0 when no line could be laid out.
  float line_step() { return std::max(1.0f, layout().line_height * kLineSpacing); }

  // The caret and the anchor on cluster boundaries: never inside "हि" or
  // between a letter and its mark.
  void clamp_caret() {
    const std::string_view t = text_.view();
    st_.caret = layout().boundary_at_or_before(std::min(st_.caret, t.size()));
    st_.anchor = layout().boundary_at_or_before(std::min(st_.anchor, t.size()));
  }

  // ---- Changes.
  void replace_selection(std::string_view with) {
    const std::string_view t = text_.view();
    const std::size_t from = st_.sel_from(), count = st_.sel_to() - from;
    // Room left once the selection is gone: with max_bytes 10, a text of 8 and 3 selected, 5 bytes
    // stay and 5 may come. The comparison comes first because the unsigned subtraction would wrap
    // around for a text already over the limit.
    const std::size_t room = options_.max_bytes > t.size() - count ? options_.max_bytes - (t.size() - count) : 0;
    with = with.substr(0, utf8_prefix_length(with, room));
    // Without this, typing into a full field would record an undo step and report a change
    // although nothing happened. With a selection the call goes on, and the selection is deleted
    // even if nothing fits in its place.
    if (count == 0 && with.empty()) return;
    // Must come before the replacement, as the snapshot is taken from the current text and caret.
    remember_for_undo();
    text_.replace(from, count, with);
    st_.caret = st_.anchor = from + with.size();
    changed_ = true;
  }
  void type(std::string_view typed) {
    if (typed.empty()) return;
    std::string clean = cleaned_input(typed, options_.multiline);
    replace_selection(clean);
    // The cleaned copy lives on the ordinary heap; wiping its full capacity keeps typed password
    // characters out of freed memory.
    if (masked()) wipe_memory(clean.data(), clean.capacity());
  }
  // Works by selecting the range first. The undo snapshot is taken with that selection, so text
  // brought back by undo comes back selected.
  void erase(std::size_t from, std::size_t to) {
    st_.anchor = from;
    st_.caret = to;
    replace_selection({});
  }
  // Undo and redo are the same exchange with the stacks swapped: the current text goes on one, and
  // the newest snapshot comes off the other.
  void undo(bool redo) {
    if (masked()) return;
    auto& from = redo ? st_.redo : st_.undo;
    auto& to = redo ? st_.undo : st_.redo;
    if (from.empty()) return;
    TextEdits::State::Snapshot back = std::move(from.back());
    from.pop_back();
    to.push_back({std::string(text_.view()), st_.caret, st_.anchor});
    text_.replace(0, text_.view().size(), back.text);
    st_.caret = back.caret;
    st_.anchor = back.anchor;
    // Forgets the frame of the last snapshot, so a change following in this same frame records a
    // step of its own instead of being merged into an earlier one.
    st_.undo_frame = 0;
    changed_ = true;
    clamp_caret();
  }

  // ---- Keys. Returns false when the press ends editing.
  bool press(const KeyPress& k) {
    const bool ctrl = k.modifiers.ctrl, shift = k.modifiers.shift;
    const std::string_view t = text_.view();
    // Shift leaves the anchor behind and so extends the selection; without it both ends travel
    // together. Only vertical moves keep the remembered column.
    auto move = [&](std::size_t to, bool keep_column = false) {
      st_.caret = to;
      if (!shift) st_.anchor = to;
      if (!keep_column) st_.column.reset();
      moved_ = true;
    };
    // With Alt down as well, which is how Windows reports AltGr, no shortcut runs. Ctrl presses
    // not handled here, such as Ctrl+Left, go on to the second switch.
    if (ctrl && !k.modifiers.alt) {
      switch (k.key) {
        case Key::A:
          st_.anchor = 0;
          st_.caret = t.size();
          moved_ = true;
          return true;
        case Key::C: case Key::X: case Key::Insert:
          // In a masked field the press is still consumed but leaves the clipboard alone, and
          // Ctrl+X deletes nothing.
          if (!masked() && st_.has_selection()) {
            ctx_.set_clipboard_text(t.substr(st_.sel_from(), st_.sel_to() - st_.sel_from()));
            if (k.key == Key::X) replace_selection({});
          }
          return true;
        case Key::V: {
          std::string pasted = ctx_.clipboard_text();
          type(pasted);
          // Done for plain fields too, since the clipboard may hold a password wherever it is
          // pasted.
          wipe_memory(pasted.data(), pasted.capacity());
          return true;
        }
        // Ctrl+Shift+Z redoes, as Ctrl+Y does.
        case Key::Z: undo(shift); return true;
        case Key::Y: undo(true); return true;
        default: break;
      }
    }
    switch (k.key) {
      case Key::Left: case Key::Right: {
        // Logical moves, cluster by cluster; in a right-to-left paragraph
        // Left goes on in the text and Right back, as on screen.
        const bool back = (k.key == Key::Left) != layout().right_to_left_at(st_.caret);
        // Without Shift a selection collapses to its near end: with 2 to 5 selected, going back
        // lands on 2 and going on lands on 5, even with Ctrl held. Word moves count code points,
        // so their result is rounded to a cluster boundary in the direction of travel.
        if (st_.has_selection() && !shift) move(back ? st_.sel_from() : st_.sel_to());
        else if (back) move(ctrl ? layout().boundary_at_or_before(previous_word_start(t, st_.caret))
                                 : layout().previous_boundary(st_.caret));
        else move(ctrl ? boundary_at_or_after(next_word_end(t, st_.caret)) : layout().next_boundary(st_.caret));
        return true;
      }
      case Key::Home:
        // In a multi-line edit the target is the start of the visual line, so in a wrapped
        // paragraph Home does not leave the row the caret is on.
        move(ctrl || !options_.multiline ? 0 : layout().line_start_byte(layout().caret(st_.caret).line));
        return true;
      case Key::End:
        move(ctrl || !options_.multiline ? t.size() : layout().line_end_byte(layout().caret(st_.caret).line));
        return true;
      case Key::Up: case Key::Down: case Key::PageUp: case Key::PageDown: {
        if (!options_.multiline) return true;
        const EditLayout& l = layout();
        const EditLayout::Caret c = l.caret(st_.caret);
        // Set by the first vertical move and kept by the following ones, so a caret passing
        // through a short line returns to its old x on the next long one.
        if (!st_.column) st_.column = c.x;
        // Whole rows that fit the view, at least one: a view of 100 with rows of 18 gives 5.
        const auto page = static_cast<std::ptrdiff_t>(std::max(1.0f, std::floor(view_height_ / line_step())));
        const std::ptrdiff_t step = k.key == Key::Up ? -1 : k.key == Key::Down ? 1 : k.key == Key::PageUp ? -page : page;
        const std::ptrdiff_t target = static_cast<std::ptrdiff_t>(c.line) + step;
        // Beyond the first or last line the caret goes to the very start or end of the text, still
        // keeping the column.
        if (target < 0) move(0, true);
        else if (target >= static_cast<std::ptrdiff_t>(l.lines.size())) move(t.size(), true);
        else move(l.byte_at(static_cast<std::size_t>(target), *st_.column), true);
        return true;
      }
      // Takes back one code point, whereas Delete removes a whole cluster. With "e" and a
      // combining acute accent (3 bytes) Backspace at the end removes the 2 bytes of the accent
      // and leaves the letter; Delete in front removes all 3.
      case Key::Backspace:
        if (st_.has_selection()) replace_selection({});
        else if (st_.caret > 0) erase(ctrl ? previous_word_start(t, st_.caret) : previous_char(t, st_.caret), st_.caret);
        st_.column.reset();
        return true;
      case Key::Delete:
        if (st_.has_selection()) replace_selection({});
        else if (st_.caret < t.size())
          erase(st_.caret,
                ctrl ? boundary_at_or_after(next_word_end(t, st_.caret)) : layout().next_boundary(st_.caret));
        st_.column.reset();
        return true;
      case Key::Enter:
        if (options_.multiline) {
          replace_selection("\n");
          return true;
        }
        submitted_ = true;
        // Returning false makes show() release the focus; submitted_ is what tells Enter from
        // Escape.
        return false;
      case Key::Escape: return false;
      default: return true;
    }
  }

  bool changed() const { return changed_; }
  bool moved() const { return moved_; }
  // Rounds up where boundary_at_or_before rounds down; a byte already on a boundary is returned
  // unchanged.
  std::size_t boundary_at_or_after(std::size_t byte) {
    const std::size_t before = layout().boundary_at_or_before(byte);
    return before == byte ? byte : layout().next_boundary(byte);
  }
  bool submitted() const { return submitted_; }
  void set_view_height(float h) { view_height_ = h; }

 private:
  // Either source is enough: a text that declares itself secret is treated as masked even if the
  // options forget to say so. The clipboard, undo, wiping and layout code all ask here.
  bool masked() const { return options_.masked || text_.secret(); }
  void remember_for_undo() {
    if (masked()) return;
    // Later changes in a frame join its first snapshot, so one undo takes back everything typed in
    // that frame.
    if (st_.undo_frame == ctx_.frame_number() && !st_.undo.empty()) return;
    st_.undo_frame = ctx_.frame_number();
    // A new change leaves the undone states without a text to follow from.
    st_.redo.clear();
    st_.undo.push_back({std::string(text_.view()), st_.caret, st_.anchor});
    std::size_t bytes = 0;
    for (const auto& s : st_.undo) bytes += s.text.size();
    // Drops the oldest steps first. Three snapshots of 3 MiB make 9, over the 8 allowed, so one
    // goes and 6 remain. The newest is kept even if it alone exceeds the byte limit.
    while (st_.undo.size() > kUndoSteps || (bytes > kUndoBytes && st_.undo.size() > 1)) {
      bytes -= st_.undo.front().text.size();
      st_.undo.erase(st_.undo.begin());
    }
  }

  void ensure_layout() {
    const std::string_view t = text_.view();
    const float ppp = ctx_.pixels_per_point();
    const std::uint64_t fonts = ctx_.font_set().generation();
    // Lines shaped with an earlier set of fonts must not be reused.
    if (fonts != st_.laid_fonts) st_.hard_lines.clear();
    // A masked text never takes this exit and is laid out on each call; its line of bullets then
    // comes from the line cache.
    if (st_.laid && !masked() && st_.laid_text == t && st_.laid_width == wrap_width_ && st_.laid_ppp == ppp &&
        st_.laid_font == options_.font && st_.laid_fonts == fonts)
      return;
    st_.hard_lines_used.clear();
    LayoutLine line = [&](std::string_view display, std::optional<TextDirection> direction) -> SharedTextLayout {
      std::string key(display);
      // The same bytes can lay out differently when a direction is forced, so the mark keeps a
      // paragraph and an identical wrapped piece apart.
      key += !direction ? '\0' : *direction == TextDirection::RightToLeft ? '\1' : '\2';
      // A hit is carried over to the used map; otherwise the swap after the layout would throw it
      // away.
      if (auto it = st_.hard_lines.find(key); it != st_.hard_lines.end()) {
        st_.hard_lines_used.emplace(key, it->second);
        return it->second;
      }
      SharedTextLayout made = ctx_.font_set().layout_text_line(display, options_.font, ppp, {direction, 0});
      st_.hard_lines_used.emplace(std::move(key), made);
      return made;
    };
    st_.layout = layout_edit_text(t, masked(), wrap_width_, ppp, line);
    // Keep only the lines this text uses: an edited paragraph lays out anew,
    // the others come from here.
    st_.hard_lines.swap(st_.hard_lines_used);
    st_.hard_lines_used.clear();
    // Replaces the height taken from the first line, so rows and caret keep one height whatever
    // the text holds, or if it is empty.
    if (SharedTextLayout probe = line("Ag", std::nullopt)) st_.layout.line_height = probe->size.y;
    st_.laid = true;
    // An ordinary string here would keep a copy of the password in the heap.
    st_.laid_text = masked() ? std::string() : std::string(t);
    st_.laid_width = wrap_width_;
    st_.laid_ppp = ppp;
    st_.laid_font = options_.font;
    st_.laid_fonts = fonts;
  }

  ToolkitContext& ctx_;
  TextEdits::State& st_;
  EditableText& text_;
  const TextEditOptions& options_;
  float wrap_width_;
  float view_height_ = 0;
  bool changed_ = false, moved_ = false, submitted_ = false;
};

}  // namespace

TextEditResponse TextEdits::show(ToolkitContext& ctx, Painter& painter, TextEditFocus& focus, std::string_view id,
                                 const Rect& rect, EditableText& text, const TextEditOptions& options) {
  auto& slot = states_[std::string(id)];
  if (!slot) {
    slot = std::make_unique<State>();
    slot->drawn_last = false;
  }
  State& st = *slot;
  st.seen = true;
  st.multiline = options.multiline;
  const Visuals& visuals = ctx.visuals();
  const PointerInput& pointer = ctx.input().pointer;
  TextEditResponse out;

  // Noted before anything below changes the focus; focus_lost is worked out from it at the end.
  const bool focused_before = focus.id && *focus.id == id;
  const Rect visible = intersect(rect, painter.clip());
  const Rect inner{{rect.min.x + options.padding.left, rect.min.y + options.padding.top},
                   {rect.max.x - options.padding.right, rect.max.y - options.padding.bottom}};
  // The scroll bar's width is set aside even when the text is short. The floor of 1 matters
  // because the layout reads 0 as no wrapping at all, which is what a one-line edit asks for.
  const float wrap = options.multiline ? std::max(1.0f, inner.width() - kScrollBarWidth) : 0;
  EditFrame edit(ctx, st, text, options, wrap);
  // The owner may have replaced the text since the last frame, leaving caret and anchor beyond its
  // end or inside a cluster.
  edit.clamp_caret();
  // Page Up and Page Down need it, so it is set before any key is handled.
  edit.set_view_height(inner.height());

  // The scroll area of a multi-line edit goes first, so that the edit's own
  // area, registered after it, takes the pointer everywhere but on the bar.
  ScrollView view;
  view.viewport = rect;
  const std::string scroll_id = std::string(id) + "#text-scroll";
  auto content_height = [&] {
    return static_cast<float>(edit.layout().lines.size()) * edit.line_step() + options.padding.top +
           options.padding.bottom;
  };
  if (options.multiline) {
    view = ctx.scroll_area(scroll_id, rect, content_height(), painter);
    st.scroll_y = view.offset;
  }
  out.response = ctx.interact(id, intersect(view.viewport, visible), Sense::ClickAndDrag);

  // Where the text's top left corner is on screen. A function, not a value, because the scroll
  // offsets change between the pointer handling and the drawing.
  auto origin = [&] {
    const EditLayout& l = edit.layout();
    if (options.multiline) return Vec2{inner.min.x, inner.min.y - st.scroll_y};
    return Vec2{inner.min.x - st.scroll_x, std::round((rect.min.y + rect.max.y) / 2 - l.line_height / 2)};
  };
  auto byte_at_point = [&](Vec2 p) {
    const EditLayout& l = edit.layout();
    const Vec2 o = origin();
    std::size_t line = 0;
    if (options.multiline) {
      const float row = std::floor((p.y - o.y) / edit.line_step());
      // A point above the text is caught before the conversion, since turning a negative float
      // into an unsigned number is undefined. With rows of 18, a point 40 below the origin is on
      // row 2.
      line = row < 0 ? 0 : std::min(static_cast<std::size_t>(row), l.lines.size() - 1);
    }
    return l.byte_at(line, p.x - o.x);
  };

  if (!options.enabled) {
    // An edit disabled while being edited gives up the focus, and reports that as focus_lost.
    if (focused_before) focus.id.reset();
    st.dragging = false;
  } else {
    const bool inside = pointer.position && visible.contains(*pointer.position);
    if (out.response.hovered && pointer.primary_pressed && inside && pointer.position) {
      if (!focus.id || *focus.id != id) focus = {std::string(id), false};
      const std::size_t at = byte_at_point(*pointer.position);
      st.caret = at;
      // Shift keeps the old anchor, so a Shift+click extends the selection to the point clicked.
      if (!ctx.input().modifiers.shift) st.anchor = at;
      st.column.reset();
      st.dragging = true;
    } else if (out.response.hovered && pointer.primary_double_click && inside && pointer.position &&
               focus.id && *focus.id == id) {
      // The second click of a double click selects the word under it.
      ByteRange word = word_around(text.view(), byte_at_point(*pointer.position));
      // On a space or punctuation the range is empty, which just places the caret there.
      st.anchor = word.from;
      st.caret = word.to;
      st.column.reset();
      st.dragging = false;
    } else if (out.response.clicked && (!focus.id || *focus.id != id)) {
      // A click whose press this edit did not see (it came with the frame
      // that showed the edit): the caret goes to the end.
      focus = {std::string(id), false};
      st.caret = st.anchor = text.view().size();
    } else if (focused_before && pointer.primary_pressed && !inside) {
      focus.id.reset();
    }
    if (st.dragging) {
      // The frame of the press has already placed the caret. In later frames only the caret
      // follows the pointer, outside the field too, and the anchor marks where the drag began.
      if (pointer.primary_down && pointer.position && !pointer.primary_pressed)
        st.caret = byte_at_point(*pointer.position);
      else if (!pointer.primary_down)
        st.dragging = false;
    }
  }

  // Read anew, as the pointer handling may have given or taken the focus.
  bool focused = focus.id && *focus.id == id && options.enabled;
  if (focused && focus.select_all) {
    st.anchor = 0;
    st.caret = text.view().size();
    // The request counts once; left set, it would select everything again each frame.
    focus.select_all = false;
  }

  // Keys and typed text, in the order they came.
  if (focused) {
    const FrameInput& in = ctx.input();
    const std::string_view typed = in.typed_text;
    std::size_t done = 0;
    bool editing = true;
    for (const KeyPress& k : in.keys) {
      // typed_before says how much of the frame's text came ahead of the key. For "ab" with a
      // Backspace after 1 byte, "a" is typed, erased, and then "b" typed, leaving "b".
      const std::size_t upto = std::min<std::size_t>(k.typed_before, typed.size());
      if (upto > done) {
        edit.type(typed.substr(done, upto - done));
        done = upto;
      }
      if (!edit.press(k)) {
        editing = false;
        // Text that arrived after Enter or Escape is not put into the field.
        break;
      }
    }
    if (editing && done < typed.size()) edit.type(typed.substr(done));
    if (!editing) {
      focus.id.reset();
      focused = false;
    }
  }
  // An edit can merge clusters: a letter typed in front of a combining mark joins it, and the
  // caret between them must move.
  edit.clamp_caret();
  out.changed = edit.changed();
  out.submitted = edit.submitted();
  out.has_focus = focused;
  out.focus_lost = focused_before && !focused;

  const EditLayout& layout = edit.layout();
  const EditLayout::Caret caret = layout.caret(st.caret);
  const float step = edit.line_step();

  // The caret stays in view.
  if (focused && (edit.changed() || edit.moved() || st.dragging || !focused_before)) {
    if (options.multiline) {
      const float view_h = std::max(0.0f, rect.height() - options.padding.top - options.padding.bottom);
      const float top = static_cast<float>(caret.line) * step;
      float offset = st.scroll_y;
      if (top < offset) offset = top;
      if (top + step > offset + view_h) offset = top + step - view_h;
      offset = clamp_scroll_offset(offset, rect.height(), content_height());
      if (offset != st.scroll_y) {
        st.scroll_y = offset;
        // The scroll area has already run this frame, so it has to be told the offset as well;
        // st.scroll_y alone would be overwritten from it in the next.
        ctx.scroll_to(scroll_id, offset);
        ctx.request_repaint();  // the bar shows the new offset next frame
      }
    } else {
      const float w = std::max(1.0f, inner.width());
      if (caret.x < st.scroll_x) st.scroll_x = caret.x;
      if (caret.x > st.scroll_x + w) st.scroll_x = caret.x - w;
    }
  }
  if (!options.multiline) {
    const float text_w = layout.lines.front().width;
    // Pulls the text back when it has become shorter, so that no empty room is left at its right
    // while part of it is hidden on the left.
    st.scroll_x = std::clamp(st.scroll_x, 0.0f, std::max(0.0f, text_w + 2 - inner.width()));
    // A field at rest shows the beginning of its text.
    if (!focused) st.scroll_x = 0;
  }

  // ---- Drawing.
  if (options.frame) painter.fill_rounded_rect(rect, options.frame_radius, visuals.extreme_bg);
  // The edit's own colour comes first, then the override of the visuals, then white or black by
  // the theme.
  Rgba8 colour = options.text_colour ? *options.text_colour
                 : visuals.override_text_colour ? *visuals.override_text_colour
                 : visuals.dark_mode ? Rgba8{255, 255, 255, 255} : Rgba8{0, 0, 0, 255};
  if (!options.enabled) colour = scaled(colour, 0.5f);
  ClipScope clip(painter, intersect(view.viewport, rect));
  const Vec2 o = origin();

  // Focus plays no part: the hint stays until there is text.
  const bool empty = text.view().empty();
  if (empty && !options.hint.empty())
    if (SharedTextLayout h = fitted_hint(ctx, options.hint, options.font, options.multiline ? wrap : inner.width()))
      painter.text(*h, o, scaled(colour, 0.45f));

  // Every line is drawn from its layout, focused or not, so that a field
  // being edited looks as it does at rest.
  const Rect clip_now = painter.clip();
  std::size_t first = 0, last = layout.lines.size();
  if (options.multiline) {
    const float top = (clip_now.min.y - o.y) / step, bottom = (clip_now.max.y - o.y) / step;
    // Only rows within the clip are drawn. With rows of 18, a clip 90 high and a scroll of 36, top
    // is 2 and bottom 7, so rows 2 to 7 are painted. Clamping happens before the conversion
    // because a negative float must not become an unsigned index.
    first = static_cast<std::size_t>(std::clamp(std::floor(top), 0.0f, static_cast<float>(last)));
    last = static_cast<std::size_t>(std::clamp(std::ceil(bottom) + 1, 0.0f, static_cast<float>(last)));
  }
  const std::size_t sel_from = st.sel_from(), sel_to = st.sel_to();
  // The State keeps its selection without focus, but it is not shown.
  const bool selecting = focused && st.has_selection();
  for (std::size_t n = first; n < last; ++n) {
    const VisualLine& line = layout.lines[n];
    const float y = o.y + static_cast<float>(n) * step;
    const std::size_t line_from = layout.line_start_byte(n), line_to = layout.line_end_byte(n);
    // Equality at line_to lets in a selection of the break alone: in "ab\ncd" bytes 2 to 3 cover
    // no letter of the first line, yet the sliver below must appear.
    if (selecting && sel_from <= line_to && sel_to > line_from) {
      auto pieces = layout.selection(n, sel_from, sel_to);
      // A selected line break shows as a sliver at the paragraph's end.
      if (sel_to > line_to && line.ends_hard_line) {
        // A right-to-left paragraph ends at its left edge.
        if (line.right_to_left) pieces.push_back({line.x - kSelectedBreakWidth, line.x});
        else pieces.push_back({line.x + line.width, line.x + line.width + kSelectedBreakWidth});
      }
      for (const auto& [x0, x1] : pieces)
        if (x1 > x0)
          painter.fill_rounded_rect({{o.x + x0, y}, {o.x + x1, y + layout.line_height}}, 0, visuals.selection_fill);
    }
    // Comes after the selection, so that an empty line still shows its selected break.
    if (!line.layout || line.layout->empty()) continue;
    // A line is painted in one colour, so the selection's text colour is used only when the line
    // is selected from end to end.
    const bool all_selected = selecting && sel_from <= line_from && sel_to >= line_to;
    painter.text(*line.layout, {o.x + line.x, y}, all_selected ? visuals.selection_stroke.colour : colour);
  }
  if (focused) {
    // Rounds to whole pixels so that the caret is equally sharp at every position: at 1.5 pixels
    // per point, x 10.5 is pixel 15.75 and moves to 16.
    const float x = std::round((o.x + caret.x) * ctx.pixels_per_point()) / ctx.pixels_per_point();
    const float y = o.y + static_cast<float>(caret.line) * step;
    painter.line_segment({x, y}, {x, y + layout.line_height}, visuals.text_cursor);
  }
  return out;
}

}  // namespace quobra::toolkit
