#pragma once
// The row under the title: the level presets Fast, Medium and Best on one
// side and the option pills Legal, Cover, Package and Split on the other,
// centred together (mirrored as a whole in Arabic). Level pills choose what
// the next compression uses; option pills show whether their option is in
// effect and open the dialog that edits it. Nothing here is saved.
//
// Window thread; the layout and the texts are plain functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/geometry.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

struct ArchiverApp;
struct LevelPreset;

struct LevelPresetRow {
  std::string_view label;  // English key
  int level_mode;
  int zstd_level;
};
inline constexpr std::array<LevelPresetRow, 3> kLevelPresets{{{"Fast", 1, 1}, {"Medium", 1, 6}, {"Best", 2, 0}}};

// Fast and Medium need their level too; Best is chosen by its mode alone.
bool level_preset_selected(const LevelPreset& level, std::size_t index);

struct OptionPill {
  std::string label;
  std::string_view id;
  bool on = false;
};
// Legal, Cover, Package, Split, with the window's options.
std::array<OptionPill, 4> option_pills(const ArchiverApp& app);
// "EXE 734 MB", "EXE", "734 MB" or the translation of "Split".
std::string split_pill_label(bool split_on, bool sfx_on, std::uint64_t volume_size);

struct PresetRowLayout {
  std::array<toolkit::Rect, 3> level;   // by preset index
  std::array<toolkit::Rect, 4> option;  // in the option order
};
// Pills are 20 points wider than their labels and 18 high, 6 apart within a
// group and 12 between the groups; the row is centred on cx.
PresetRowLayout layout_preset_row(const std::array<float, 3>& level_label_widths,
                                  const std::array<float, 4>& option_label_widths, float cx, float top, bool arabic);
// Narrows every label width by one factor when the whole row would be wider
// than `room`, so that a long translation (the French row needs some 560
// points) keeps its outer pills inside the window; the labels are then
// painted fitted to their pills, as every fitted label is.
void fit_preset_row_to(std::array<float, 3>& level_label_widths, std::array<float, 4>& option_label_widths,
                       float room);

// What the Split dialog starts with: the volume size in whole MiB when
// splitting is on, and the preset of 100, 700, 1024, 2048 or 4700 MiB it
// matches (none: -1).
struct SplitDialogStart {
  std::string size_text;
  std::int64_t preset_index = -1;
  bool unit_gb = false;
  bool sfx = false;
};
SplitDialogStart split_dialog_start(std::uint64_t volume_size, bool split_on, bool sfx_on);

// The attach flags the Legal and Cover dialogs open with: on when the option
// is on, or when there is nothing to attach yet.
bool legal_dialog_attach_start(const ArchiverApp& app);
bool cover_dialog_attach_start(const ArchiverApp& app);

// Paints the row under the title's rectangle and handles its clicks.
void draw_preset_row(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                     const toolkit::Rect& title_rect, float cx);

}  // namespace quobra
