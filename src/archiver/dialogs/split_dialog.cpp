/*
 * Turns the text of the size box into bytes and back, decides what Save may do, and paints the
 * dialog. open_split_dialog or first_split_dialog fills a SplitDialogState; the chips, the box and
 * the switch change that state alone, and the window's options are written after decide_split_save
 * has accepted it. read_volume_size holds the size rules: volume_size_text tries its candidates on
 * it and Save goes through it, so a change to its rounding also changes the text a stored size
 * opens with.
 */
#include "archiver/dialogs/split_dialog.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "archiver/dialogs/dialog_host.h"
#include "archiver/dialogs/dialog_parts.h"
#include "i18n/translate.h"
#include "launch/program_location.h"
#include "sfx/ui_sounds.h"
#include "skin/skin_registry.h"
#include "window_kit/label_painting.h"
#include "window_kit/painted_widgets.h"
#include "window_kit/skin_buttons.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"
#include "window_kit/window_utilities.h"

namespace quobra {

namespace {

// ASCII white space, spelled out so that the answer does not depend on the locale. A no-break
// space is not among it, so it stays in the text and makes the parse fail.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text and lives no longer than it. Text of nothing but
// white space gives an empty view, which read_volume_size takes as Off.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// The whole text as a decimal number: an optional sign, digits with an
// optional point, an optional exponent, or the words for infinity and NaN.
// No hexadecimal, no locale.
std::optional<double> parse_decimal(std::string_view text) {
  bool negative = false;
  // from_chars takes a minus but no plus, so the sign is removed here and put back at the end.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A second sign is refused here, since from_chars would accept the minus left over from "+-5".
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // A number followed by anything else is refused: "7 00" stops at the space and "0x10" at the x.
  if (ec != std::errc() || end != text.data() + text.size()) {
    // from_chars reports a value out of range rather than giving infinity.
    if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
      // The infinity then fails the isfinite test in read_volume_size, so "1e400" is refused like
      // any unusable text.
      value = std::numeric_limits<double>::infinity();
    } else {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

// Needs a positive finite value, which read_volume_size has checked. The product is cut toward
// zero and then raised to the smallest volume: 0.05 MB is 52,428.8 bytes, cut to 52,428 and raised
// to 65,536.
std::uint64_t bytes_of(double value, bool unit_gb) {
  const double bytes = value * static_cast<double>(unit_gb ? kGigabyte : kMegabyte);
  // The literal is 2^64. A double that large does not fit the integer and casting it would be
  // undefined, so it becomes the largest value, which read_volume_size refuses as above
  // kLargestVolume.
  std::uint64_t whole = bytes >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                                                         : static_cast<std::uint64_t>(bytes);
  return std::max(whole, kSmallestVolume);
}

// The exact decimal of bytes / 2^20, which always ends.
std::string exact_megabytes(std::uint64_t bytes) {
  std::string text = std::to_string(bytes / kMegabyte);
  std::uint64_t rest = bytes % kMegabyte;
  if (rest == 0) return text;
  text.push_back('.');
  // Long division, one digit a turn. kMegabyte is 2^20 and each multiplication by ten brings in a
  // factor of two, so the rest reaches zero after at most 20 digits. For 65,536 bytes the digits
  // are 0, 6, 2 and 5, which gives "0.0625".
  while (rest != 0) {
    rest *= 10;
    text.push_back(static_cast<char>('0' + rest / kMegabyte));
    rest %= kMegabyte;
  }
  return text;
}

}  // namespace

// Tries a whole number, then one to seven decimals, then the shortest text of the double, then the
// exact digits. The two middle forms are returned once read_volume_size has given the same bytes
// back. A size such as 1,000 bytes cannot pass that test, because reading raises it to the
// smallest volume, so it ends as exact digits.
std::string volume_size_text(std::uint64_t volume_size) {
  const std::uint64_t whole = volume_size / kMegabyte, rest = volume_size % kMegabyte;
  if (rest == 0) return std::to_string(whole);
  // Save cuts toward zero, so every number from bytes / 2^20 up to (but not
  // reaching) (bytes + 1) / 2^20 saves these bytes again: the one with the
  // fewest decimals is what the user typed, or as short as it. Seven
  // decimals always find one (10^-7 is less than 2^-20).
  std::uint64_t scale = 1;
  for (int decimals = 1; decimals <= 7; ++decimals) {
    scale *= 10;
    // For 104,857 bytes and one decimal, 1,048,570 / 1,048,576 rounds up to 1, and 1,048,576 is
    // below the bound of 1,048,580, so "0.1" is tried. The products stay near 10^13, well inside
    // 64 bits.
    const std::uint64_t fraction = (rest * scale + kMegabyte - 1) / kMegabyte;  // the least at or above
    // This also rules out a carry into the whole part: a fraction equal to scale, such as 10 for a
    // rest of 1,048,575 at one decimal, meets the bound and is skipped.
    if (fraction * kMegabyte >= (rest + 1) * scale) continue;
    // The padding zeros matter: 1,048,577 bytes has the fraction 1 at six decimals and must read
    // "1.000001", not "1.1".
    std::string text = fmt::format("{}.{:0{}}", whole, fraction, decimals);
    // The parse rounds to a double, which may fall short of a bound for the
    // largest sizes.
    VolumeSizeReading back = read_volume_size(text, false);
    if (back.kind == VolumeSizeReading::Kind::Size && back.bytes == volume_size) return text;
  }
  char buffer[64];
  // Without a format, to_chars writes the shortest text that parses to the same double. If it
  // chooses an exponent, parse_decimal takes that too.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer,
                                 static_cast<double>(volume_size) / static_cast<double>(kMegabyte));
  if (ec == std::errc()) {
    std::string shortest(buffer, end);
    VolumeSizeReading back = read_volume_size(shortest, false);
    // A double holds 53 bits, so a larger size may already have been rounded before the division;
    // the text counts only if the bytes match.
    if (back.kind == VolumeSizeReading::Kind::Size && back.bytes == volume_size) return shortest;
  }
  return exact_megabytes(volume_size);
}

// The unit stays MB, the one volume_size_text writes in. With split_on false the size is ignored
// and the box opens blank, which Save reads as Off. A preset is chosen on an exact match in bytes:
// 734,003,200 chooses "700 MB", one byte more chooses none.
std::unique_ptr<SplitDialogState> open_split_dialog(bool split_on, std::uint64_t volume_size, bool sfx_on) {
  auto state = std::make_unique<SplitDialogState>();
  if (split_on) {
    state->size_text = volume_size_text(volume_size);
    for (std::size_t i = 0; i < kSplitPresets.size(); ++i)
      if (volume_size == kSplitPresets[i].megabytes * kMegabyte) state->chosen_preset = static_cast<std::int64_t>(i);
  }
  state->sfx_on = sfx_on;
  return state;
}

std::unique_ptr<SplitDialogState> first_split_dialog() {
  constexpr std::size_t kFirstPreset = 1;  // 700 MB
  auto state = std::make_unique<SplitDialogState>();
  state->size_text = std::to_string(kSplitPresets[kFirstPreset].megabytes);
  state->chosen_preset = static_cast<std::int64_t>(kFirstPreset);
  return state;
}

VolumeSizeReading read_volume_size(std::string_view size_text, bool unit_gb) {
  std::string_view text = trimmed(size_text);
  if (text.empty()) return {};
  // Commas become points, so "1,5" is 1.5 and "1,234" is 1.234, not over a thousand; "1,234,567"
  // ends up with two points and is refused.
  std::string dotted(text);
  for (char& c : dotted)
    if (c == ',') c = '.';
  std::optional<double> value = parse_decimal(dotted);
  // Infinity and NaN can arrive here as numbers, since the parse takes their words.
  if (!value || !std::isfinite(*value) || !(*value > 0)) return {VolumeSizeReading::Kind::Invalid, 0};
  std::uint64_t bytes = bytes_of(*value, unit_gb);
  // Too large is refused, not lowered, unlike a size that is too small, which bytes_of raises.
  if (bytes > kLargestVolume) return {VolumeSizeReading::Kind::Invalid, 0};
  return {VolumeSizeReading::Kind::Size, bytes};
}

// The chip must be negative or an index into kSplitPresets. A chosen preset lights its chip
// whatever the text and unit say; draw_size_box drops the choice when the text is edited.
// Otherwise the typed number decides, in MB: "1024" lights "1 GB".
bool split_chip_lit(const SplitDialogState& state, int chip) {
  std::string_view text = trimmed(state.size_text);
  if (chip < 0) return text.empty();
  if (state.chosen_preset == chip) return true;
  if (state.unit_gb || text.empty()) return false;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  // The presets lie hundreds of MB apart, so a typed number comes this close to one of them at
  // most.
  return std::abs(value - static_cast<double>(kSplitPresets[static_cast<std::size_t>(chip)].megabytes)) < 0.5;
}

// The caller must look at refused first: a refusal leaves the other fields at their defaults, and
// split_on false does not mean Off then.
SplitSaveDecision decide_split_save(const SplitDialogState& state, bool extractor_found) {
  SplitSaveDecision decision;
  VolumeSizeReading reading = read_volume_size(state.size_text, state.unit_gb);
  if (reading.kind == VolumeSizeReading::Kind::Invalid) {
    decision.refused = tr("Enter the size of a volume, or click Off.");
    return decision;
  }
  if (state.sfx_on && !extractor_found) {
    decision.refused = tr("Oxtel must be next to quobra to make a .exe archive.");
    return decision;
  }
  decision.split_on = reading.kind == VolumeSizeReading::Kind::Size;
  if (decision.split_on) decision.volume_size = reading.bytes;
  decision.sfx_on = state.sfx_on;
  return decision;
}

}  // namespace quobra

namespace quobra {

namespace {

using toolkit::Rect;
using toolkit::Vec2;

constexpr float kSplitPanelWidth = 420;
constexpr float kSplitPanelHeight = 452;
// The paragraphs keep the 28-point margin on both sides, so they stand
// centred on the panel like the chip row above them.
constexpr float kSplitParagraphWidth = kSplitPanelWidth - 2 * 28;

std::string chip_label(int chip) {
  return chip < 0 ? tr("Off") : std::string(kSplitPresets[static_cast<std::size_t>(chip)].label);
}

// A lit chip has no outline and does not react to hovering. The corner of 13 is half the row's
// height of 26, which makes round ends before the skin scales it.
void paint_chip(DialogFrame& frame, const Rect& rect, std::string_view label, bool lit, bool hovered,
                const skin::Palette& p) {
  const std::uint8_t radius = skinned_corner(13, p.radius_scale);
  if (lit) {
    frame.painter.fill_rounded_rect(rect, radius, darkened_accent(p));
  } else {
    frame.painter.fill_rounded_rect(rect, radius, with_alpha(p.shade, 170));
    frame.painter.stroke_rounded_rect(rect, radius, {1, with_alpha(p.accent_soft, hovered ? 150 : 60)},
                                      toolkit::StrokeSide::Inside);
  }
  const Vec2 c = rect.centre();
  paint_fitted_text(frame.ctx, frame.painter, true, label, {"ui", 12}, c.x, c.y, rect.width() - 12,
                    toolkit_colour(lit ? p.accent_fg : p.fg));
}

// Two passes, because the row is centred and the widths must all be known before the first chip is
// placed. Off is chip -1 and uses slot 0; preset n uses slot n + 1.
void draw_chip_row(DialogFrame& frame, SplitDialogState& state, float top, const skin::Palette& p) {
  std::array<std::string, 6> labels;
  std::array<float, 6> widths{};
  float sum = 0;
  for (int chip = -1; chip < 5; ++chip) {
    auto i = static_cast<std::size_t>(chip + 1);
    labels[i] = chip_label(chip);
    LabelLayout layout = layout_label(frame.ctx, labels[i], {"ui", 12});
    widths[i] = label_size(layout).x + 22;
    release_label_layout(layout);
    sum += widths[i];
  }
  // The 30 is the five gaps of 6 points between six chips. Another preset changes it, along with
  // the array sizes and the loop ends.
  float x = frame.centre_x - (sum + 30) / 2;
  for (int chip = -1; chip < 5; ++chip) {
    auto i = static_cast<std::size_t>(chip + 1);
    const Rect rect{{x, top}, {x + widths[i], top + 26}};
    x += widths[i] + 6;
    // The id is built from the chip's number, not its label, so it does not change with the
    // language.
    toolkit::Response r = frame.ctx.interact(fmt::format("split-chip{}", chip), rect, toolkit::Sense::Click);
    if (r.hovered) frame.ctx.set_cursor(toolkit::CursorShape::PointingHand);
    // Painted before its own click is handled, so a clicked chip takes its new look on the next
    // frame, while the chips after it already see the new state in this one.
    paint_chip(frame, rect, labels[i], split_chip_lit(state, chip), r.hovered, p);
    if (!r.clicked) continue;
    play_ui_sound(UiSound::Click);
    if (chip < 0) {
      state.size_text.clear();
      state.chosen_preset = -1;
    } else {
      state.size_text = std::to_string(kSplitPresets[i - 1].megabytes);
      // The preset numbers are MB: "1 GB" writes 1024, which would mean 1,024 GB if the unit
      // stayed at GB.
      state.unit_gb = false;
      state.chosen_preset = chip;
    }
  }
}

void draw_size_box(DialogFrame& frame, SplitDialogState& state, float y0, const skin::Palette& p, float left) {
  const Rect box{{left + 28, y0 + 52}, {left + 208, y0 + 86}};
  const std::uint8_t radius = skinned_corner(10, p.radius_scale);
  frame.painter.fill_rounded_rect(box, radius, with_alpha(p.shade, 190));
  frame.painter.stroke_rounded_rect(box, radius, {1, with_alpha(p.accent_soft, 70)}, toolkit::StrokeSide::Inside);
  const std::string hint = tr("Size of each volume");
  toolkit::TextEditOptions options;
  options.hint = hint;
  toolkit::TextEditResponse edit =
      frame.ctx.text_edit("split-size", box, state.size_text, options);
  // A typed size is no longer the preset's. Without this the old chip would stay lit, since
  // split_chip_lit puts the choice before the text.
  if (edit.changed) state.chosen_preset = -1;

  for (int unit = 0; unit < 2; ++unit) {
    const float x = left + (unit == 0 ? 216.0f : 268.0f);
    const Rect chip{{x, box.min.y}, {x + 48, box.max.y}};
    const bool lit = state.unit_gb == (unit == 1);
    toolkit::Response r = frame.ctx.interact(fmt::format("split-unit{}", unit), chip, toolkit::Sense::Click);
    if (r.hovered) frame.ctx.set_cursor(toolkit::CursorShape::PointingHand);
    frame.painter.fill_rounded_rect(chip, radius, lit ? darkened_accent(p) : with_alpha(p.shade, 150));
    frame.painter.stroke_rounded_rect(chip, radius, {1, with_alpha(p.accent_soft, lit ? 200 : 60)},
                                      toolkit::StrokeSide::Inside);
    const Vec2 c = chip.centre();
    paint_fitted_text(frame.ctx, frame.painter, true, unit == 0 ? "MB" : "GB", {"ui", 12}, c.x, c.y, 40,
                      toolkit_colour(lit ? p.accent_fg : p.fg));
    if (r.clicked) {
      play_ui_sound(UiSound::Click);
      // The number is not converted: "700" in MB becomes 700 GB, and a chosen preset stays chosen.
      state.unit_gb = unit == 1;
    }
  }
}

}  // namespace

// Paints the dialog and handles its input in one call. The upper part flows down from the top
// edge, while the message and the buttons are measured from the bottom edge. Until Save is
// accepted, clicks and typing change the state and leave the app's options alone.
void draw_split_dialog(DialogFrame& frame, SplitDialogState& state) {
  const skin::Palette p = skin::current_palette();
  const Rect panel = frame.panel(kSplitPanelWidth, kSplitPanelHeight);
  const float l = panel.min.x, t = panel.min.y, r = panel.max.x, b = panel.max.y, cx = frame.centre_x;
  paint_modal_panel(frame.painter, panel);
  paint_dialog_title(frame, tr("SPLIT AND EXE"), t + 32);
  paint_dialog_headline(frame, tr("Split into volumes"), t + 64);
  const float h = paint_paragraph(
      frame.ctx, frame.painter,
      tr("A volume is a part of the archive. To unpack, extract the first one: the others are read by themselves."),
      toolkit_colour(p.fg_dim), l + 28, t + 84, kSplitParagraphWidth, 12.5f);
  // h is the height of the wrapped paragraph and varies with the translation; everything down to
  // the second paragraph moves with it.
  const float y0 = t + 84 + h + 14;
  draw_chip_row(frame, state, y0, p);
  paint_text_anchored(frame.ctx, frame.painter, false, tr("SIZE OF EACH VOLUME"), {"ui", 10}, l + 28, y0 + 42,
                      toolkit_colour(p.fg_dim));
  draw_size_box(frame, state, y0, p, l);
  frame.painter.line_segment({l + 28, y0 + 102}, {r - 28, y0 + 102}, {1, with_alpha(p.accent_soft, 40)});
  const float s = y0 + 114;
  if (draw_switch_row(frame, "split-sfx", l + 28, r - 38, s, state.sfx_on, tr("Create a self-extracting .exe"),
                      kSplitPanelWidth - 110)) {
    play_ui_sound(UiSound::Click);
    state.sfx_on = !state.sfx_on;
  }
  paint_paragraph(
      frame.ctx, frame.painter,
      tr("The .exe carries Oxtel inside it: whoever runs it can unpack the files without installing Quobra."),
      toolkit_colour(p.fg_dim), l + 28, s + 30, kSplitParagraphWidth, 12.5f);
  // Set by an earlier Save, as the button is handled further down. It stays until another refusal
  // replaces it or the dialog closes.
  if (state.message)
    paint_fitted_text(frame.ctx, frame.painter, true, *state.message, {"ui-light", 11.5f}, cx, b - 70, kSplitPanelWidth - 40,
                      toolkit_colour(p.danger_text));

  const bool cancel =
      skin_pill_button(frame.ctx, frame.painter, {{l + 28, b - 64}, {l + 198, b - 20}}, tr("Cancel"), false, "split-cancel");
  // Returns before Save is handled, so Cancel or Escape wins within a frame and no option is
  // written.
  if (cancel || frame.escape_pressed) {
    frame.close();
    return;
  }
  if (!skin_pill_button(frame.ctx, frame.painter, {{r - 198, b - 64}, {r - 28, b - 20}}, tr("Save"), true, "split-save"))
    return;
  const bool needs_extractor = state.sfx_on;
  // The extractor is looked for when the switch is on; otherwise true is passed, so that its
  // absence cannot refuse a plain save.
  SplitSaveDecision decision = decide_split_save(state, !needs_extractor || find_extractor_program().has_value());
  if (decision.refused) {
    state.message = std::move(decision.refused);
    return;
  }
  play_ui_sound(UiSound::Click);
  ArchiverApp& app = frame.app;
  app.split_on = decision.split_on;
  if (decision.volume_size) app.volume_size = *decision.volume_size;
  app.sfx_on = decision.sfx_on;
  // The app's options are set first because they are what gets stored: with Off, app.volume_size
  // still holds the earlier size.
  save_split_settings(app.split_on, app.volume_size, app.sfx_on);
  frame.close();
}

}  // namespace quobra
