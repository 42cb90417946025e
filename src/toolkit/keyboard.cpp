/*
 * Names the key codes and decides which presses a focused text edit keeps from the window's
 * shortcuts.
 */
#include "toolkit/keyboard.h"

#include <iterator>

namespace quobra::toolkit {

std::string_view key_name(Key key) {
  static constexpr std::string_view kNames[] = {
      "Unknown", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
      "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "F1", "F2", "F3",
      "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "Escape", "Enter", "Tab", "Backspace", "Delete",
      "Insert", "Space", "Left", "Right", "Up", "Down", "Home", "End", "PageUp", "PageDown"};
  // Catches a missing or extra name, but not two names in the wrong order.
  static_assert(std::size(kNames) == static_cast<std::size_t>(Key::PageDown) + 1);
  auto index = static_cast<std::size_t>(key);
  return index < std::size(kNames) ? kNames[index] : kNames[0];
}

bool taken_by_text_edit(const KeyPress& press, bool multiline) {
  const Key k = press.key;
  // Tested before the modifiers, so Ctrl+Up also stays with a multi-line edit.
  if (multiline && (k == Key::Up || k == Key::Down || k == Key::PageUp || k == Key::PageDown)) return true;
  const bool letter = k >= Key::A && k <= Key::Z;
  const bool digit = k >= Key::Num0 && k <= Key::Num9;
  switch (k) {
    // Taken whatever the modifiers, Ctrl+Left and Alt+Enter included.
    case Key::Backspace: case Key::Delete: case Key::Left: case Key::Right: case Key::Home: case Key::End:
    case Key::Enter:
      return true;
    default:
      break;
  }
  // Ctrl is looked at before Alt, so Ctrl+Alt+C is taken while Ctrl+Alt+B and Ctrl+1 are left to
  // the window.
  if (press.modifiers.ctrl) {
    // The edit's own shortcuts: select all, copy, cut, paste, undo, redo.
    switch (k) {
      case Key::A: case Key::C: case Key::X: case Key::V: case Key::Z: case Key::Y: return true;
      default: return false;
    }
  }
  if (press.modifiers.alt) return false;
  return letter || digit || k == Key::Space;
}

}  // namespace quobra::toolkit
