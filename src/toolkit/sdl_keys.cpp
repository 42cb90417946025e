/*
 * Translates SDL key symbols and modifier masks into toolkit values by range arithmetic and a
 * switch, keeping no state; a symbol with no counterpart becomes Key::Unknown.
 */
#include "toolkit/sdl_keys.h"

namespace quobra::toolkit {

Key key_from_sdl(SDL_Keycode key) {
  // The range shortcuts need Key's letters, digits and function keys declared consecutively:
  // SDLK_c is SDLK_a + 2, so it gives Key::A + 2.
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (key - SDLK_0));
  // SDL numbers keypad 0 after keypad 9, so this range starts at 1 and the switch handles zero.
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return static_cast<Key>(static_cast<int>(Key::Num1) + (key - SDLK_KP_1));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (key - SDLK_F1));
  switch (key) {
    case SDLK_KP_0: return Key::Num0;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN: case SDLK_RETURN2: case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_DELETE: return Key::Delete;
    case SDLK_INSERT: return Key::Insert;
    case SDLK_SPACE: return Key::Space;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    case SDLK_HOME: return Key::Home;
    case SDLK_END: return Key::End;
    case SDLK_PAGEUP: return Key::PageUp;
    case SDLK_PAGEDOWN: return Key::PageDown;
    default: return Key::Unknown;
  }
}

Modifiers modifiers_from_sdl(Uint16 mod) {
  Modifiers m;
  // Each KMOD mask joins the left and right bits, so either key counts.
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  return m;
}

}  // namespace quobra::toolkit
