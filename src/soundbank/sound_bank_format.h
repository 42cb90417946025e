#pragma once
// The signatures that open the maker's sound banks: an Orsolent sound bank
// and a Tresolo impulse library, each followed by a readable header line.

#include <string_view>

namespace quobra {

inline constexpr std::string_view kOrsolentSignature = "QUOBRAX1";
inline constexpr std::string_view kTresoloSignature = "TRESOLO1";

}  // namespace quobra
