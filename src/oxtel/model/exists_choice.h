#pragma once
// What an extraction from the window does with a file that already exists:
// the EXTRACT TO dialog's three chips, the word the settings file keeps for
// them under oxtel_exists, and the core's mode each one runs with. The
// words are stored, so they never change: "overwrite", "rename", "skip".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "job/job_options.h"

namespace quobra {

enum class ExistsChoice : std::uint8_t { Replace, KeepBoth, Skip };

// The dialog's chips, left to right.
inline constexpr std::array kExistsChoiceChips{ExistsChoice::Replace, ExistsChoice::KeepBoth, ExistsChoice::Skip};

// The chip's label (untranslated), the settings word, the core's mode.
std::string_view exists_choice_label(ExistsChoice choice);
std::string_view exists_choice_setting(ExistsChoice choice);
OverwriteMode exists_choice_mode(ExistsChoice choice);

// The choice the oxtel_exists setting stands for: "overwrite" replaces,
// "skip" skips, anything else (also no setting) keeps both.
ExistsChoice exists_choice_of_setting(const std::optional<std::string>& text);

}  // namespace quobra
