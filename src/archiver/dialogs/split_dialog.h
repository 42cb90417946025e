#pragma once
// The SPLIT AND EXE dialog: whether new archives are split into volumes and
// how large each volume is, and whether a self-extracting file is written
// beside them. Its state is built from the window's options when it opens;
// Save validates, then writes the window's options and the settings "split"
// and "sfx". The size rules are plain functions so that they can be tested
// without a window. Window thread only.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archiver/dialogs/dialog_state.h"

namespace quobra {

struct DialogFrame;

struct SplitPreset {
  std::string_view label;  // shown as it stands
  std::uint64_t megabytes;
};
// "4.7 GB" is 4,700 MB of 1,048,576 bytes, a little more than a disc holds;
// archives made with it have been written with that size, so it stays.
inline constexpr std::array<SplitPreset, 5> kSplitPresets{
    {{"100 MB", 100}, {"700 MB", 700}, {"1 GB", 1024}, {"2 GB", 2048}, {"4.7 GB", 4700}}};

inline constexpr std::uint64_t kMegabyte = 1'048'576;
inline constexpr std::uint64_t kGigabyte = 1'073'741'824;
inline constexpr std::uint64_t kSmallestVolume = 65'536;
// The start-up reader of the "split" setting accepts no more than this, so a
// larger size would be forgotten at the next start.
inline constexpr std::uint64_t kLargestVolume = 1ull << 63;

struct SplitDialogState final : DialogState {
  std::string size_text;
  std::optional<std::string> message;
  std::int64_t chosen_preset = -1;
  bool unit_gb = false;
  bool sfx_on = false;
};

// The state the dialog opens with. A size that is not a whole number of MB
// opens as the shortest decimal that saves the same bytes again.
std::unique_ptr<SplitDialogState> open_split_dialog(bool split_on, std::uint64_t volume_size, bool sfx_on);

// The state of a first opening: "700" with its preset chosen, in MB, no
// self-extractor; the start-up switch opens the dialog so.
std::unique_ptr<SplitDialogState> first_split_dialog();

// The shortest text of a volume size in MB that saves exactly these bytes
// again: what was typed, unless something shorter saves the same.
std::string volume_size_text(std::uint64_t volume_size);

// What the size box says: no volumes (blank), a size in bytes, or nothing usable.
struct VolumeSizeReading {
  enum class Kind : std::uint8_t { Off, Size, Invalid };
  Kind kind = Kind::Off;
  std::uint64_t bytes = 0;
};
VolumeSizeReading read_volume_size(std::string_view size_text, bool unit_gb);

// Whether the chip is lit: -1 is "Off", 0..4 the presets.
bool split_chip_lit(const SplitDialogState& state, int chip);

// Save's checks and results, in order: the size, then the extractor beside
// the program when a self-extractor is asked for.
struct SplitSaveDecision {
  std::optional<std::string> refused;  // the translated message
  bool split_on = false;
  std::optional<std::uint64_t> volume_size;  // unchanged when absent
  bool sfx_on = false;
};
SplitSaveDecision decide_split_save(const SplitDialogState& state, bool extractor_found);

void draw_split_dialog(DialogFrame& frame, SplitDialogState& state);

}  // namespace quobra
