#pragma once
// Dear ImGui 1.86 reads the keyboard as one state per frame, so a key pressed
// and released between two frames never reaches a text field: fast typing,
// xdotool, or one slow frame lost Backspaces, Enter and Ctrl+A. The pacer
// lets each key change its state at most once per frame; a second change,
// and every key or text event after it, waits for the next frame, so the
// order of keys and typed text is kept. Held text is wiped when it leaves.
//
// Window thread only.

#include <SDL.h>

#include <bitset>
#include <deque>

namespace quobra::toolkit {

class KeyEventPacer {
 public:
  KeyEventPacer() = default;
  KeyEventPacer(const KeyEventPacer&) = delete;
  KeyEventPacer& operator=(const KeyEventPacer&) = delete;
  ~KeyEventPacer();

  // True when the event may be handled now. Otherwise the pacer keeps a copy
  // for a later frame (the text of a typed-text event is wiped in `event`).
  bool admit(SDL_Event& event);

  // The frame has read its input: every key may change again.
  void frame_taken() { changed_.reset(); }

  bool holds_events() const { return !held_.empty(); }

  // Hands each held event, in order, to `handle`, which calls admit() again,
  // then wipes the pacer's copy.
  template <class Handle>
  void replay(Handle&& handle) {
    std::deque<SDL_Event> waiting;
    waiting.swap(held_);
    for (SDL_Event& event : waiting) {
      handle(event);
      wipe(event);
    }
  }

 private:
  static void wipe(SDL_Event& event);
  std::deque<SDL_Event> held_;
  std::bitset<SDL_NUM_SCANCODES> down_;
  std::bitset<SDL_NUM_SCANCODES> changed_;
};

}  // namespace quobra::toolkit
