/*
 * Checks the widgets in two layers. The WidgetMetrics tests call the plain measuring and colour
 * functions with numbers at and beyond their limits, without a frame or a painter. The fixtures
 * then run the widgets themselves in toolkit frames and read the recorded paint calls, often by
 * index, so the order in which a widget paints is part of what is tested. Language, sounds and
 * skin are global, and tests set them before drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "oxtel/kit/file_icon.h"
#include "oxtel/kit/kit_fixture_for_tests.h"
#include "oxtel/kit/kit_sounds_for_tests.h"
#include "oxtel/kit/skinned_widgets.h"
#include "oxtel/kit/widget_metrics.h"
#include "skin/skin_registry.h"
#include "window_kit/skinned_primitives.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;
using toolkit::Rgba8;
using toolkit::Vec2;

// Label plus 52, held between 84 and 190. The labels 32 and 138 land exactly on the two limits, 40
// gives 92 in between, and a width that is not a number falls back to the minimum.
TEST(WidgetMetrics, LabelledButtonsAreEightyFourToOneNinetyWide) {
  struct Case {
    float label, width;
  } cases[] = {{10, 84}, {32, 84}, {40, 92}, {138, 190}, {200, 190}, {0, 84}, {std::nanf(""), 84}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(labelled_width_for(c.label), c.width) << c.label;
}

// The 86 points are an 18-point icon slot, a gap of 8 and the label of 60, centred on 200 and so
// starting at 157. Left to right the icon's centre is 157 + 9 = 166 and the label starts at 157 +
// 26 = 183. Mirrored, the label starts at 157 and the icon's centre is 157 + 60 + 8 + 9 = 234.
TEST(WidgetMetrics, IconStandsLeftOfTheLabelExceptRightToLeft) {
  const Rect button{{100, 0}, {300, 36}};  // centre x 200
  // A 60-point label: the block is 86 wide, from 157.
  const auto ltr = place_icon_and_label(button, 60, false);
  EXPECT_FLOAT_EQ(ltr.icon_centre_x, 166);
  EXPECT_FLOAT_EQ(ltr.label_x, 183);
  const auto rtl = place_icon_and_label(button, 60, true);
  EXPECT_FLOAT_EQ(rtl.label_x, 157);
  EXPECT_FLOAT_EQ(rtl.icon_centre_x, 234);
  EXPECT_GT(rtl.icon_centre_x, rtl.label_x + 60);
}

TEST(WidgetMetrics, ButtonCornersAndRoundedBytes) {
  EXPECT_EQ(icon_text_button_radius(36, 1), 11);
  // A low button is limited to half its height: 16 gives 8. The limit acts before the skin's
  // scale, since at scale 100 the 36-point button below gives 255 and not 18.
  EXPECT_EQ(icon_text_button_radius(16, 1), 8);
  EXPECT_EQ(icon_text_button_radius(36, 10.0f / 14.0f), 7);  // 7.86 truncated
  EXPECT_EQ(icon_text_button_radius(36, 100), 255);
  EXPECT_EQ(icon_text_button_radius(36, -1), 0);
  // This one rounds where the button radius above truncates. Both are kept within a byte, and a
  // value that is not a number becomes 0.
  EXPECT_EQ(rounded_corner(2.5f), 3);
  EXPECT_EQ(rounded_corner(1e9f), 255);
  EXPECT_EQ(rounded_corner(std::nanf("")), 0);
}

TEST(WidgetMetrics, ScrollRailOnlyWhenTheContentOverflows) {
  const Rect view{{0, 0}, {200, 300}};
  // Content exactly as tall as the view already fits, so there is no rail at 300 in 300.
  EXPECT_FALSE(scroll_rail_geometry(view, 300, 0));
  EXPECT_FALSE(scroll_rail_geometry(view, 10, 50));
  EXPECT_FALSE(scroll_rail_geometry(view, std::nanf(""), 0));
  EXPECT_EQ(clamp_scroll_offset(50, 300, 100), 0);
  EXPECT_EQ(clamp_scroll_offset(-5, 300, 1000), 0);
  // The largest offset is content minus view, 1000 − 300 = 700. Content shorter than the view
  // leaves 0 as the one valid offset.
  EXPECT_EQ(clamp_scroll_offset(900, 300, 1000), 700);
  EXPECT_EQ(clamp_scroll_offset(std::nanf(""), 300, 1000), 0);

  // The thumb is track × view ÷ content, 294 × 300 ÷ 600 = 147. Its top is 3 + offset ÷ max ×
  // (track − thumb), which at the end is 3 + 147 = 150. With a million points of content the thumb
  // would be under a tenth of a point, so it is raised to 30 and ends at 297 − 30 = 267.
  struct Case {
    float content, offset, thumb, thumb_top;
  } cases[] = {
      {600, 0, 147, 3},           // half the content shown: half the 294-point track
      {600, 300, 147, 150},       // at the end: the thumb's bottom on the track's
      {1e6f, 0, 30, 3},           // never shorter than 30
      {1e6f, 1e9f, 30, 267},      // offset clamped to the end
  };
  for (const Case& c : cases) {
    const auto g = scroll_rail_geometry(view, c.content, c.offset);
    // The result is dereferenced below, so a missing rail has to stop the test here.
    ASSERT_TRUE(g) << c.content;
    // The track is 6 points wide and stands 3 inside the view's right, top and bottom edges.
    EXPECT_EQ(g->track, (Rect{{191, 3}, {197, 297}}));
    EXPECT_NEAR(g->thumb.height(), c.thumb, 1e-3) << c.content;
    EXPECT_NEAR(g->thumb.min.y, c.thumb_top, 1e-3) << c.content;
    // The strip that takes the pointer is 4 points wider than the track on both sides, which makes
    // the thin rail easier to hit and carries it 1 point past the view.
    EXPECT_EQ(g->strip, (Rect{{187, 3}, {201, 297}}));
  }
  // A short view: the 30-point floor gives way to the 24-point track.
  const auto short_view = scroll_rail_geometry({{0, 0}, {200, 30}}, 1000, 0);
  // A view 30 high leaves a track of 30 − 6 = 24, and a thumb of 30 would stick out of it.
  ASSERT_TRUE(short_view);
  EXPECT_FLOAT_EQ(short_view->thumb.height(), 24);
  // A drag of the pointer moves the offset by dy × max ÷ (track − thumb).
  const auto g = scroll_rail_geometry(view, 600, 0);
  EXPECT_NEAR(scroll_offset_for_drag(*g, 10), 10 * 300 / 147.0f, 1e-3);
  // Here thumb and track are equally long, so the divisor would be 0 and is raised to 1: 10 points
  // of pointer ask for 10 × 970 of offset, which the clamp then has to bring back into range.
  EXPECT_NEAR(scroll_offset_for_drag(*short_view, 10), 10 * 970.0f, 1e-2);  // the divisor is at least 1
}

// The limit of four counts characters, not bytes, and a replaced byte takes one of the four
// places, which is why just "AB" remains of "abc" after two bad bytes. The split literals are
// needed because a hex escape swallows every hex digit after it, so \xfe followed directly by abc
// would be read as one escape.
TEST(WidgetMetrics, ExtensionLettersAtMostFourUpperCased) {
  struct Case {
    const char* extension;
    const char* letters;
  } cases[] = {
      {"txt", "TXT"}, {"jpeg", "JPEG"}, {"markdown", "MARK"}, {"c", "C"}, {"", ""},
      {"\xc3\xa9t\xc3\xa9s", "\xc3\x89T\xc3\x89S"},       // é is one character
      {"\xff\xfe" "abc", "\xef\xbf\xbd\xef\xbf\xbd" "AB"},  // bytes that are not UTF-8 show as U+FFFD
      {"a\nb\x1b", "A\xef\xbf\xbd" "B\xef\xbf\xbd"},           // and so do control characters
  };
  for (const Case& c : cases) EXPECT_EQ(extension_band_letters(c.extension), c.letters) << c.extension;
  // Three letters get 6 points per unit, 2 × 6 = 12, and four letters 5.2, 2 × 5.2 = 10.4. At half
  // a unit the result would be 3 and is raised to 5.
  EXPECT_FLOAT_EQ(extension_band_font_size(2, 3), 12);
  EXPECT_FLOAT_EQ(extension_band_font_size(2, 4), 10.4f);
  EXPECT_FLOAT_EQ(extension_band_font_size(0.5f, 3), 5);
}

// The palette is filled by hand, so the expected colours do not depend on which skins are
// installed.
TEST(WidgetMetrics, KindColoursAndTheirInk) {
  skin::Palette p;
  p.is_default = true;
  p.icon_file = {1, 2, 3, 255};
  // The default skin's fixed colours, whatever the palette holds.
  EXPECT_EQ(file_kind_colour(FileKind::Text, p), toolkit::opaque_rgb(0x9AB4D6));
  EXPECT_EQ(file_kind_colour(FileKind::Other, p), toolkit::opaque_rgb(0x7E93B8));
  EXPECT_EQ(file_kind_colour(FileKind::Archive, p), (Rgba8{255, 169, 61, 255}));
  EXPECT_EQ(band_text_colour(toolkit::kOpaqueWhite, p), toolkit::opaque_rgb(0x050C24));
  // From here on the same palette counts as an ordinary skin: text files take icon_file, code
  // icon_code and programs accent_soft.
  p.is_default = false;
  p.icon_code = {9, 9, 9, 255};
  p.accent_soft = {8, 8, 8, 255};
  EXPECT_EQ(file_kind_colour(FileKind::Text, p), (Rgba8{1, 2, 3, 255}));
  EXPECT_EQ(file_kind_colour(FileKind::Code, p), (Rgba8{9, 9, 9, 255}));
  EXPECT_EQ(file_kind_colour(FileKind::Program, p), (Rgba8{8, 8, 8, 255}));
  // Luminance above 150 takes dark ink; 150 itself and below take white.
  EXPECT_EQ(band_text_colour({200, 200, 200, 255}, p), toolkit::opaque_rgb(0x081020));
  // The weights add up to 1, so a grey's luminance is its own value and 150 sits exactly on the
  // threshold. Green at 220 reaches 220 × 0.7152 = 157.3 and passes it.
  EXPECT_EQ(band_text_colour({150, 150, 150, 255}, p), toolkit::kOpaqueWhite);
  EXPECT_EQ(band_text_colour({0, 220, 0, 255}, p), toolkit::opaque_rgb(0x081020));  // green is bright
  EXPECT_EQ(band_text_colour({255, 0, 255, 255}, p), toolkit::kOpaqueWhite);       // 72.6
}

// Draws one 120 × 36 button under a fixed id, so that hover and click carry over from one frame to
// the next as they do for a real widget.
class Widgets : public testing_support::KitTest {
 protected:
  const Rect button_{{100, 100}, {220, 136}};
  toolkit::Response button(bool enabled, bool selected, std::optional<std::string_view> label = "Extract all") {
    return skin_icon_text_button(ctx(), painter, button_, IconKind::Extract, label, enabled, selected, "a-all");
  }
  // Accepts an image as well as text, as a label may be recorded as either. The pointer leads into
  // the painter's own list, so it is good only until the painter is cleared or painted on again;
  // null means no label was drawn.
  const PaintCall* first_text() const {
    for (const auto& c : painter.calls())
      if (c.kind == PaintKind::Text || c.kind == PaintKind::Image) return &c;
    return nullptr;
  }
};

TEST_F(Widgets, DisabledButtonNeverClicksSoundsOrPoints) {
  auto& sounds = testing_support::SoundLog::instance();
  const auto mark = sounds.mark();
  SOUNDS_ENABLED = 1;
  toolkit::Response r;
  hover_then(at(150, 118, true), [&] { r = button(false, false); });
  EXPECT_TRUE(r.hovered);
  EXPECT_FALSE(r.clicked);
  EXPECT_EQ(ctx().cursor(), toolkit::CursorShape::Default);
  // Selected or not, a disabled button looks the same.
  const auto plain = painter.calls();
  // `plain` is a copy, so it survives the clearing and can be compared with the second drawing,
  // made in the same frame under the same pointer.
  painter.clear();
  button(false, true);
  // The sizes must agree before the loop indexes both lists together.
  ASSERT_EQ(painter.calls().size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(painter.calls()[i].colour, plain[i].colour);
    EXPECT_EQ(painter.calls()[i].stroke, plain[i].stroke);
  }
  const auto p = skin::current_palette();
  // The pointer is over the button, yet the fill keeps its resting strength of 16 instead of the
  // 52 of an enabled one.
  EXPECT_EQ(plain[0].colour, with_alpha(p.accent, 16));
  EXPECT_EQ(plain[1].stroke.colour, with_alpha(p.accent_soft, 30));
  EXPECT_EQ(first_text()->colour, with_alpha(p.fg_dim, 110));

  // Enabled, the same click sounds once and shows the hand.
  hover_then(at(150, 118, true), [&] { r = button(true, false); });
  EXPECT_TRUE(r.clicked);
  EXPECT_EQ(ctx().cursor(), toolkit::CursorShape::PointingHand);
  SOUNDS_ENABLED = 0;
  // The log covers both clicks since the mark, so a single entry also proves that the disabled one
  // was silent.
  EXPECT_EQ(sounds.since(mark, 1), (std::vector<std::string>{"click"}));
}

TEST_F(Widgets, ButtonColoursByState) {
  const auto p = skin::current_palette();
  hover_then(away(), [&] { button(true, false); });
  // The order of an unselected button is fill, border, then icon and label, which is what the
  // indexes here rely on.
  EXPECT_EQ(painter.calls()[0].colour, with_alpha(p.accent, 16));
  EXPECT_EQ(painter.calls()[1].stroke.colour, with_alpha(p.accent_soft, 70));
  EXPECT_EQ(first_text()->colour, with_alpha(p.fg, 225));
  hover_then(at(150, 118), [&] { button(true, false); });
  EXPECT_EQ(painter.calls()[0].colour, with_alpha(p.accent, 52));
  EXPECT_EQ(painter.calls()[1].stroke.colour, with_alpha(p.accent_soft, 170));
  EXPECT_EQ(first_text()->colour, contrast_ink(p, 255));
  // Selected: the darkened accent, no border, accent-fg content.
  hover_then(away(), [&] { button(true, true); });
  // Holds because the pointer is away: a hovered selected button paints its glow first, and the
  // fill would no longer be call 0.
  ASSERT_EQ(painter.calls()[0].kind, PaintKind::FillRoundedRect);
  EXPECT_EQ(painter.calls()[0].colour.r, static_cast<int>(std::lround(p.accent.r * 0.62f)));
  EXPECT_EQ(painter.calls()[0].colour.a, 255);
  EXPECT_NE(painter.calls()[1].kind, PaintKind::StrokeRoundedRect);
  EXPECT_EQ(first_text()->colour, toolkit_colour(p.accent_fg));
}

TEST_F(Widgets, LabelsShrinkToFitButNeverBelowEightPoints) {
  // One label that fits, one far too long for its button, and one in a button so narrow that just
  // 50 − 44 = 6 points are left for it.
  struct Case {
    const char* label;
    float width;
  } cases[] = {{"View", 120}, {"Extract everything you have selected in the list", 120}, {"Extract", 50}};
  for (const Case& c : cases) {
    painter.clear();
    ctx().begin_frame(away());
    skin_icon_text_button(ctx(), painter, {{0, 0}, {c.width, 36}}, IconKind::View, c.label, true, false, "b");
    const PaintCall* text = first_text();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, c.label);  // never cut
    EXPECT_LE(text->font.size, 13);
    EXPECT_GE(text->font.size, 8);
    // A size above 8 means the shrinking succeeded, so the label must fit. At 8 it may overflow,
    // since it is not made smaller or cut.
    if (text->font.size > 8) {
      EXPECT_LE(text->rect.width(), c.width - 44 + 0.5f) << c.label;
    }
  }
}

// The label is the same English text in both rounds, so the side of the icon depends on the
// interface language and not on the script of the label.
TEST_F(Widgets, ArabicPutsTheIconRightOfTheLabel) {
  for (std::uint8_t language : {0, 4}) {
    CURRENT_LANGUAGE = language;
    painter.clear();
    ctx().begin_frame(away());
    button(true, false, "Extract all");
    const PaintCall* text = first_text();
    ASSERT_NE(text, nullptr);
    // Ends up as the x of the last segment painted, and stays 0 if there was none.
    float icon_x = 0;
    for (const auto& c : painter.calls())
      if (c.kind == PaintKind::Segment) icon_x = c.points[0].x;  // the arrow's shaft is at the icon's centre
    if (language == 4) EXPECT_GT(icon_x, text->rect.max.x);
    else EXPECT_LT(icon_x, text->rect.min.x);
  }
}

TEST_F(Widgets, ToolbarButtonsRunRightToLeft) {
  testing_support::ScopedEnv env;
  ctx().begin_frame(away());
  // A painter of its own, so that call 0 is sure to be the first button's fill.
  toolkit::RecordingPainter p;
  ToolbarPlacement place{ctx(), p, 800, 40};
  toolbar_button(place, IconKind::Copy, std::nullopt, false, true, "v-copy", "Copy");
  EXPECT_FLOAT_EQ(place.right, 800 - 36 - 8);
  ASSERT_FALSE(p.calls().empty());
  // 36 wide, ending at 800, and from 40 + 16 = 56 to 92 in height.
  EXPECT_EQ(p.calls()[0].rect, (Rect{{764, 56}, {800, 92}}));
  const float width = labelled_button_width(ctx(), "Wrap");
  toolbar_button(place, IconKind::Wrap, "Wrap", false, true, "v-wrap", "Wrap");
  // The second button starts from the 756 the first one left and moves `right` on by its own width
  // and the gap of 8.
  EXPECT_FLOAT_EQ(place.right, 756 - width - 8);
  EXPECT_GE(width, 84);
  EXPECT_LE(labelled_button_width(ctx(), "A very long label that never fits in any tool bar"), 190);
}

TEST_F(Widgets, OptionRowFlipsItsValueWithASound) {
  auto& sounds = testing_support::SoundLog::instance();
  const auto mark = sounds.mark();
  SOUNDS_ENABLED = 1;
  bool value = false;
  ctx().begin_frame(at(50, 12));
  skin_option_row(ctx(), painter, value, "Keep folders", "x-keep", 10, 0, 300);
  ctx().begin_frame(at(50, 12, true));
  // Cleared between the two frames, so the calls read below come from the click's frame and show
  // that the box is painted after the flip.
  painter.clear();
  skin_option_row(ctx(), painter, value, "Keep folders", "x-keep", 10, 0, 300);
  EXPECT_TRUE(value);
  EXPECT_EQ(ctx().cursor(), toolkit::CursorShape::PointingHand);
  // Drawn checked: a filled box at (19, 12), the tick, the label at 36.
  const auto p = skin::current_palette();
  ASSERT_GE(painter.calls().size(), 3u);
  // The row starts at 10, so the centre is at 10 + 9 = 19, with 7.5 points to either side. The
  // label starts at 10 + 26 = 36.
  EXPECT_EQ(painter.calls()[0].rect, (Rect{{11.5f, 4.5f}, {26.5f, 19.5f}}));
  EXPECT_EQ(painter.calls()[0].colour, toolkit_colour(p.accent));
  EXPECT_EQ(painter.calls()[1].stroke, (toolkit::Stroke{1.8f, toolkit_colour(p.accent_fg)}));
  EXPECT_FLOAT_EQ(painter.calls()[2].rect.min.x, 36);
  SOUNDS_ENABLED = 0;
  EXPECT_EQ(sounds.since(mark, 1), (std::vector<std::string>{"click"}));

  // Unchecked: only an outline, brighter when hovered.
  painter.clear();
  // Two outlines without clearing in between: call 0 is the hovered one and call 1 the other.
  paint_check_box(painter, false, true, {0, 0});
  paint_check_box(painter, false, false, {0, 0});
  EXPECT_EQ(painter.calls()[0].stroke, (toolkit::Stroke{1.2f, with_alpha(p.accent_soft, 200)}));
  EXPECT_EQ(painter.calls()[1].stroke, (toolkit::Stroke{1.2f, with_alpha(p.accent_soft, 90)}));
}

TEST_F(Widgets, ScrollRailDrawsOnlyWhenNeededAndKeepsTheOffset) {
  const Rect view{{0, 0}, {200, 300}};
  float offset = 40;
  ctx().begin_frame(away());
  scroll_rail(ctx(), painter, view, offset, "list-rail", 250, true);
  // 250 points of content fit into 300, so the stale offset of 40 is reset even though no rail is
  // drawn.
  EXPECT_EQ(offset, 0);
  EXPECT_TRUE(painter.calls().empty());
  offset = 5000;
  scroll_rail(ctx(), painter, view, offset, "list-rail", 1000, true);
  EXPECT_EQ(offset, 700);
  // The track and then the thumb, nothing else.
  ASSERT_EQ(painter.calls().size(), 2u);
  EXPECT_NEAR(painter.calls()[1].rect.max.y, 297, 1e-3);  // the thumb at the track's end
}

TEST_F(Widgets, TextFieldBorderFollowsTheFocusAndTypingReachesTheText) {
  const auto p = skin::current_palette();
  const Rect field{{10, 10}, {310, 44}};
  std::string text;
  // Runs one whole frame of the field with the given typing. `text` lives outside it, so what was
  // typed stays from frame to frame.
  auto frame = [&](std::string typed = "") {
    toolkit::FrameInput input;
    input.typed_text = std::move(typed);
    painter.clear();
    ctx().begin_frame(input);
    return skin_text_field(ctx(), painter, field, text, "Search in the whole archive (Ctrl+F)", "search", false);
  };
  ctx().clear_focus();
  frame();
  ASSERT_GE(painter.calls().size(), 2u);
  EXPECT_EQ(painter.calls()[0].colour, with_alpha(p.shade, 190));
  EXPECT_EQ(painter.calls()[1].stroke.colour, with_alpha(p.accent_soft, 70));
  // Uses the same id as the field, which is how both the editor and the border find out that it
  // has the focus.
  ctx().request_focus("search");
  frame();
  const auto typed = frame("r\xc3\xa9sum\xc3\xa9");
  EXPECT_TRUE(typed.changed);
  // Accented letters are two bytes each in UTF-8 and must arrive whole.
  EXPECT_EQ(text, "r\xc3\xa9sum\xc3\xa9");
  EXPECT_EQ(painter.calls()[1].stroke.colour, with_alpha(p.accent_soft, 170));
  ctx().clear_focus();
}

TEST_F(Widgets, ToolbarTooltipsAreTranslatedInEveryScript) {
  ctx().set_input_time(100);
  auto draw = [&] {
    // A fresh placement for every drawing: toolbar_button moves `right`, and a reused one would
    // shift the second button away from the pointer at (780, 70).
    ToolbarPlacement place{ctx(), painter, 800, 40};
    toolbar_button(place, IconKind::Copy, std::nullopt, false, true, "v-copy", "Cancel");
  };
  // French, Arabic and Hindi: the tooltip is laid out like any label, so a
  // script that needs shaping gets its translation too.
  for (std::uint8_t language : {5, 4, 2}) {
    CURRENT_LANGUAGE = language;
    hover_then(at(780, 70), draw);
    // Lets the toolkit's clock run on by 10 while the pointer rests, so that the tooltip is due in
    // the second frame.
    ctx().set_input_time(ctx().input_time() + 10);
    ctx().begin_frame(at(780, 70));
    draw();
    ASSERT_EQ(ctx().tooltips().size(), 1u);
    EXPECT_EQ(ctx().tooltips()[0].second, lookup_translation("Cancel")) << int(language);
    // Without this check a lookup that handed back the English key would satisfy the comparison
    // above and the test would prove nothing.
    EXPECT_NE(ctx().tooltips()[0].second, "Cancel") << int(language);
  }
}

TEST_F(Widgets, ScrollRailTakesTheWheelTheTrackAndTheThumb) {
  const Rect view{{0, 0}, {200, 300}};
  float offset = 0;
  // Offset and id stay the same across calls, so a drag begun in one frame goes on in the next.
  auto frame = [&](toolkit::PointerInput pointer) {
    painter.clear();
    ctx().begin_frame(pointer);
    scroll_rail(ctx(), painter, view, offset, "list-rail", 600, true);
  };
  toolkit::PointerInput wheel = at(100, 100);
  // A negative y scrolls down, so the offset grows by 40.
  wheel.wheel = {0, -40};
  frame(wheel);
  EXPECT_FLOAT_EQ(offset, 40);
  wheel.position = Vec2{500, 100};  // outside the view: the wheel is not ours
  frame(wheel);
  EXPECT_FLOAT_EQ(offset, 40);

  // A press on the track below the thumb moves a page, then the end holds it.
  toolkit::PointerInput press = at(194, 280);
  // Both flags are set for the frame of the press; while the button is merely held, primary_down
  // alone stays true.
  press.primary_down = press.primary_pressed = true;
  press.press_origin = Vec2{194, 280};
  frame(at(194, 280));
  frame(press);
  // With the offset at 40 the thumb ends at about 170, so 280 is below it. A page of 300 would
  // lead to 340 and is held at 600 − 300 = 300.
  EXPECT_FLOAT_EQ(offset, 300);

  // Grabbing the thumb (now at the bottom) and moving up by 49 points moves
  // the offset by 49 × 300 ÷ 147.
  const float thumb_y = painter.calls()[1].rect.centre().y;
  // At the end the thumb covers 150 to 297, so its centre is at 223.5.
  toolkit::PointerInput grab = at(194, thumb_y);
  grab.primary_down = grab.primary_pressed = true;
  grab.press_origin = Vec2{194, thumb_y};
  frame(at(194, thumb_y));
  frame(grab);
  // Grabbing alone moves nothing: the first frame just notes the pointer's height.
  EXPECT_FLOAT_EQ(offset, 300);
  toolkit::PointerInput move = grab;
  move.primary_pressed = false;
  move.position = Vec2{194, thumb_y - 49};
  frame(move);
  // 49 × 300 ÷ 147 is exactly 100, so 300 becomes 200.
  EXPECT_NEAR(offset, 200, 1e-3);
  EXPECT_EQ(painter.calls()[1].colour, with_alpha(skin::current_palette().accent_soft, 170));
  // Released: further pointer moves do nothing.
  frame(at(194, 10));
  // The pointer jumped far up the rail with the button released, which ended the drag before any
  // movement was counted.
  EXPECT_NEAR(offset, 200, 1e-3);
}

class FileIcons : public testing_support::KitTest {
 protected:
  // Collects text calls alone, and its pointers go stale once the painter is cleared.
  std::vector<const PaintCall*> texts() const {
    std::vector<const PaintCall*> out;
    for (const auto& c : painter.calls())
      if (c.kind == PaintKind::Text) out.push_back(&c);
    return out;
  }
};

// The size limit is inclusive: 20 shows its letters and 19.9 does not. An empty extension shows
// none at any size.
TEST_F(FileIcons, LettersOnlyFromTwentyPointsAndAtMostFour) {
  struct Case {
    float side;
    const char* extension;
    const char* shown;  // nullptr: no text
  } cases[] = {
      {24, "txt", "TXT"}, {24, "markdown", "MARK"}, {20, "pdf", "PDF"}, {19.9f, "pdf", nullptr},
      {16, "zip", nullptr}, {24, "", nullptr},
  };
  for (const Case& c : cases) {
    painter.clear();
    paint_file_icon(ctx(), painter, {{0, 0}, {c.side, c.side}}, false, c.extension);
    const auto t = texts();
    if (!c.shown) {
      EXPECT_TRUE(t.empty()) << c.side << " " << c.extension;
      // Rows without text have nothing more to measure, and t[0] below would not exist.
      continue;
    }
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0]->text, c.shown);
    // Centred on the band: 3.5 units in from each side, 8.5 to 2.5 units from the bottom.
    const float u = c.side / 24;
    EXPECT_NEAR(t[0]->rect.centre().x, c.side / 2, 0.01);
    // The middle of 8.5 and 2.5 is 5.5 units, plus a fixed 0.3 downwards that does not scale: at
    // 24 points the centre is at 24 − 5.5 + 0.3 = 18.8.
    EXPECT_NEAR(t[0]->rect.centre().y, c.side - 5.5f * u + 0.3f, 0.01);
  }
}

TEST_F(FileIcons, DefaultSkinKeepsItsKindColours) {
  env_.set("QUOBRA_GUI_SKIN", "felmora");
  skin::ensure_skins_loaded();
  skin::apply_skin("felmora");
  const auto p = skin::current_palette();
  // The fixed colours belong to whichever skin is marked as default, so the test has nothing to
  // check if "felmora" is not.
  if (!p.is_default) GTEST_SKIP() << "felmora is not the default skin here";
  painter.clear();
  paint_file_icon(ctx(), painter, {{0, 0}, {24, 24}}, false, "txt");
  ASSERT_GE(painter.calls().size(), 4u);
  EXPECT_EQ(painter.calls()[0].colour, toolkit::opaque_rgb(0x1A2C52));  // the page
  // The band is the fourth call, which the size check above makes certain to exist.
  EXPECT_EQ(painter.calls()[3].colour, toolkit::opaque_rgb(0x9AB4D6));  // the band
  EXPECT_EQ(texts()[0]->colour, toolkit::opaque_rgb(0x050C24));
  painter.clear();
  paint_file_icon(ctx(), painter, {{0, 0}, {24, 24}}, true, "");
  // With the flag set and no extension the drawing is exactly three calls, so no letters can be
  // among them.
  ASSERT_EQ(painter.calls().size(), 3u);
  EXPECT_EQ(painter.calls()[0].colour, toolkit::opaque_rgb(0xD99526));
  EXPECT_EQ(painter.calls()[1].colour, toolkit::opaque_rgb(0xF6BE4F));
  // At a side of 24 one unit is one point, so the rectangle reads directly in the icon's own
  // units.
  EXPECT_EQ(painter.calls()[1].rect, (Rect{{1, 6}, {23, 21}}));
}

}  // namespace
}  // namespace quobra
