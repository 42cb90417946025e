/*
 * Holds back keyboard events that would change one key twice in a frame: admit passes or queues
 * them, frame_taken opens the next frame, and replay sends the queue through admit again.
 */
#include "toolkit/key_event_pacer.h"

#include "util/secret_string.h"

namespace quobra::toolkit {

KeyEventPacer::~KeyEventPacer() {
  for (SDL_Event& event : held_) wipe(event);
}

void KeyEventPacer::wipe(SDL_Event& event) {
  if (event.type == SDL_TEXTINPUT) wipe_memory(event.text.text, sizeof event.text.text);
}

bool KeyEventPacer::admit(SDL_Event& event) {
  const bool is_key = event.type == SDL_KEYDOWN || event.type == SDL_KEYUP;
  if (!is_key && event.type != SDL_TEXTINPUT) return true;
  bool wait = !held_.empty();
  if (is_key && !wait) {
    const auto code = static_cast<std::size_t>(event.key.keysym.scancode);
    if (code >= SDL_NUM_SCANCODES) return true;
    const bool down = event.type == SDL_KEYDOWN;
    if (down != down_[code]) {
      if (changed_[code]) {
        // down_ is left as it was, so the replayed event still counts as a change next frame.
        wait = true;
      } else {
        changed_[code] = true;
        down_[code] = down;
      }
    }
  }
  if (!wait) return true;
  held_.push_back(event);
  wipe(event);
  return false;
}

}  // namespace quobra::toolkit
