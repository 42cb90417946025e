/*
 * Filters a frame's presses once as the frame starts, then answers queries from that list;
 * consuming marks an entry rather than erasing it, so the order and later presses of the same key
 * survive.
 */
#include "toolkit/frame_keys.h"

#include "util/secret_string.h"

namespace quobra::toolkit {

void FrameKeys::frame_started(const std::vector<KeyPress>& presses, bool text_edit_focused, bool multiline_edit) {
  entries_.clear();
  for (const auto& press : presses)
    if (!text_edit_focused || !taken_by_text_edit(press, multiline_edit)) entries_.push_back({press});
}

std::vector<KeyPress> FrameKeys::presses() const {
  std::vector<KeyPress> out;
  for (const auto& e : entries_)
    if (!e.gone) out.push_back(e.press);
  return out;
}

bool FrameKeys::pressed(Key key) const {
  for (const auto& e : entries_)
    if (!e.gone && e.press.key == key) return true;
  return false;
}

void FrameKeys::clear() {
  // Covers the capacity, not just the size: presses of earlier, longer frames can linger past the
  // end.
  wipe_memory(entries_.data(), entries_.capacity() * sizeof(Entry));
  entries_.clear();
}

bool FrameKeys::consume(Key key) {
  for (auto& e : entries_)
    if (!e.gone && e.press.key == key) {
      e.gone = true;
      return true;
    }
  return false;
}

}  // namespace quobra::toolkit
