#pragma once
// Pieces of the "pattaya" scene that its tests look at.

#include <array>
#include <string_view>

namespace quobra::scenes {

// The texts the three signs show, in drawing order.
std::array<std::string_view, 3> pattaya_sign_texts();

}  // namespace quobra::scenes
