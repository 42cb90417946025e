#pragma once
// SDL's key symbols and modifier bits in the toolkit's terms.

#include <SDL.h>

#include "toolkit/keyboard.h"

namespace quobra::toolkit {

Key key_from_sdl(SDL_Keycode key);
Modifiers modifiers_from_sdl(Uint16 mod);

}  // namespace quobra::toolkit
