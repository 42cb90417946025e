#pragma once
// Keys as screens see them: the toolkit's own key codes (the widget library's
// set lacks letters, F-keys and several editing keys), the modifiers held
// with a press, and which presses a focused one-line text edit keeps for
// itself, so that typing into a field never triggers a window shortcut.

#include <cstdint>
#include <string_view>

namespace quobra::toolkit {

enum class Key : std::uint8_t {
  Unknown,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Escape, Enter, Tab, Backspace, Delete, Insert, Space,
  Left, Right, Up, Down, Home, End, PageUp, PageDown,
};

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  // The platform's command modifier: Ctrl on Linux.
  constexpr bool command() const { return ctrl; }
  friend constexpr bool operator==(const Modifiers&, const Modifiers&) = default;
};

// Where a press stands among the frame's typed text: this many bytes of it
// were typed before the press. The default puts it after all of them.
inline constexpr std::uint32_t kAfterTypedText = 0xFFFFFFFF;

// One press of a key in this frame; a key held down repeats as further presses.
struct KeyPress {
  Key key = Key::Unknown;
  Modifiers modifiers;
  bool repeat = false;
  std::uint32_t typed_before = kAfterTypedText;
  friend constexpr bool operator==(const KeyPress&, const KeyPress&) = default;
};

// A stable English name ("Escape", "F3", "A"), for logs and test messages.
std::string_view key_name(Key key);

// True when a focused one-line text edit uses the press itself: characters,
// editing and caret keys, its clipboard and undo shortcuts, and Enter (which
// it reports as submitted). Escape, Tab, Up and Down, the page keys, F-keys
// and the other command shortcuts stay with the window.
// A multi-line edit also keeps Up, Down and the page keys.
bool taken_by_text_edit(const KeyPress& press, bool multiline = false);

}  // namespace quobra::toolkit
