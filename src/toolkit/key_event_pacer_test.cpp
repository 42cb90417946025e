#include "toolkit/key_event_pacer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quobra::toolkit {
namespace {

SDL_Event key(Uint32 type, SDL_Scancode code) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  return e;
}

SDL_Event text(const char* typed) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  std::strncpy(e.text.text, typed, sizeof e.text.text - 1);
  return e;
}

// What each frame hands on, as "+A" (down), "-A" (up) and typed text.
std::string describe(const SDL_Event& e) {
  if (e.type == SDL_TEXTINPUT) return e.text.text;
  const std::string name = e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE ? "BS" : "A";
  return (e.type == SDL_KEYDOWN ? "+" : "-") + name;
}

std::vector<std::vector<std::string>> frames_for(std::vector<SDL_Event> events) {
  KeyEventPacer pacer;
  std::vector<std::vector<std::string>> frames(1);
  for (SDL_Event& e : events)
    if (pacer.admit(e)) frames.back().push_back(describe(e));
  while (pacer.holds_events()) {
    pacer.frame_taken();
    frames.emplace_back();
    pacer.replay([&](SDL_Event& e) {
      if (pacer.admit(e)) frames.back().push_back(describe(e));
    });
  }
  return frames;
}

TEST(KeyEventPacer, EachKeyChangesOncePerFrameAndOrderIsKept) {
  using Frames = std::vector<std::vector<std::string>>;
  // Two Backspaces between two frames: each press and each release gets a
  // frame of its own, so the library sees two presses.
  EXPECT_EQ(frames_for({key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE),
                        key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE)}),
            (Frames{{"+BS"}, {"-BS"}, {"+BS"}, {"-BS"}}));
  // Text typed after a held key waits behind it: "x" is never typed before
  // the Backspace that came first.
  EXPECT_EQ(frames_for({text("a"), key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE),
                        text("x")}),
            (Frames{{"a", "+BS"}, {"-BS", "x"}}));
  // Different keys may change in the same frame (a modifier and its letter).
  EXPECT_EQ(frames_for({key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), key(SDL_KEYDOWN, SDL_SCANCODE_A)}),
            (Frames{{"+BS", "+A"}}));
  // Auto-repeat of a held key changes nothing and is never held.
  EXPECT_EQ(frames_for({key(SDL_KEYDOWN, SDL_SCANCODE_A), key(SDL_KEYDOWN, SDL_SCANCODE_A),
                        key(SDL_KEYDOWN, SDL_SCANCODE_A)}),
            (Frames{{"+A", "+A", "+A"}}));
}

TEST(KeyEventPacer, HeldTextIsWipedFromTheCallersEvent) {
  KeyEventPacer pacer;
  SDL_Event down = key(SDL_KEYDOWN, SDL_SCANCODE_A), up = key(SDL_KEYUP, SDL_SCANCODE_A), typed = text("secret");
  ASSERT_TRUE(pacer.admit(down));
  ASSERT_FALSE(pacer.admit(up));
  ASSERT_FALSE(pacer.admit(typed));
  EXPECT_EQ(std::string(typed.text.text), "");
  std::string replayed;
  pacer.frame_taken();
  pacer.replay([&](SDL_Event& e) {
    if (pacer.admit(e) && e.type == SDL_TEXTINPUT) replayed = e.text.text;
  });
  EXPECT_EQ(replayed, "secret");
}

}  // namespace
}  // namespace quobra::toolkit
