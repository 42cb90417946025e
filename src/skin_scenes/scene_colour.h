#pragma once
// Scene colours: float RGB in 0 ... 1, written in the scenes as #rrggbb.

#include <string_view>

namespace quobra::scenes {

struct SceneColour {
  float r = 0;
  float g = 0;
  float b = 0;
  friend bool operator==(const SceneColour&, const SceneColour&) = default;
};

// Reads "#rrggbb" (the number sign optional): each pair of hex digits is a
// byte / 255; a character that is not a hex digit counts as 0 and a channel
// whose pair is incomplete is 0. Never fails; there is no short form, so
// "#0A1" is red 10/255 and nothing else.
SceneColour parse_scene_colour(std::string_view text);

// Each channel moved the share k of the way to white.
SceneColour toward_white(SceneColour colour, float k);

}  // namespace quobra::scenes
