// "chess": a chessboard in perspective under a warm overhead light, with
// three dark pieces and a small light pawn. The scene has no shadow layers.
#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"

namespace quobra::scenes {

namespace {

// Every part is an offset from the foot at (x, y) times s, and Y grows downwards. A plain piece
// ends at y - 1.02 * s, a crowned one at y - 1.34 * s: with y = 0.815 and s = 0.115 that is about
// 0.661.
void paint_chess_piece(SceneCanvas& c, bool crowned, float x, float y, float s) {
  const SceneColour dark = hex("#120D09");
  paint(c, polygon(c, {{x - 0.55f * s, y}, {x + 0.55f * s, y}, {x + 0.34f * s, y - 0.18f * s},
                       {x - 0.34f * s, y - 0.18f * s}}, 0.7f), dark);
  paint(c, polygon(c, {{x - 0.34f * s, y - 0.18f * s}, {x + 0.34f * s, y - 0.18f * s},
                       {x + 0.2f * s, y - 0.55f * s}, {x - 0.2f * s, y - 0.55f * s}}, 0.7f), dark);
  paint_box(c, x - 0.3f * s, y - 0.62f * s, x + 0.3f * s, y - 0.55f * s, 0.7f, dark);
  paint_ellipse(c, x, y - 0.78f * s, 0.26f * s, 0.24f * s, 0.7f, dark);
  if (crowned) {
    paint_box(c, x - 0.22f * s, y - 1.02f * s, x + 0.22f * s, y - 0.94f * s, 0.5f, dark);
    for (float cx : {x - 0.2f * s, x, x + 0.2f * s}) {
      paint(c, polygon(c, {{cx - 0.08f * s, y - 1.02f * s}, {cx, y - 1.22f * s}, {cx + 0.08f * s, y - 1.02f * s}},
                       0.4f), dark);
    }
    paint_box(c, x - 0.035f * s, y - 1.34f * s, x + 0.035f * s, y - 1.1f * s, 0.4f, dark);
    paint_box(c, x - 0.1f * s, y - 1.25f * s, x + 0.1f * s, y - 1.19f * s, 0.4f, dark);
  }
  // The light strokes follow the left side only and come last, since the dark parts would cover
  // them.
  const SceneColour rim = hex("#E3B778");
  add_segment(c, x - 0.2f * s, y - 0.55f * s, x - 0.33f * s, y - 0.05f * s, 0.022f * s, 0.7f, rim, 0.55f);
  add_segment(c, x - 0.26f * s, y - 0.78f * s, x - 0.1f * s, y - 0.92f * s, 0.02f * s, 0.7f, rim, 0.55f);
  // This stroke lies along the crown, so on a plain piece it would hang in the air beside the
  // head.
  if (crowned) {
    add_segment(c, x - 0.21f * s, y - 0.96f * s, x - 0.21f * s, y - 1.16f * s, 0.016f * s, 0.6f, rim, 0.55f);
  }
}

struct BoardRow {
  float top, half_width, left;
};

// Gives edge line r of the board, 0 (far) to 8 (near), so eight rows need nine lines. The exponent
// makes near rows deeper: the first is about 0.027 high, the last about 0.128. Top and width are
// both linear in t, which keeps the board's sides straight. A negative r would give NaN from powf.
BoardRow board_row(int r) {
  const float t = powf(static_cast<float>(r) / 8.0f, 1.55f);
  const float w = 0.115f + 0.62f * t;
  return {0.335f + 0.685f * t, w, 0.5f - w};
}

void paint_board(SceneCanvas& c) {
  for (int r = 0; r < 8; ++r) {
    const BoardRow upper = board_row(r);
    const BoardRow lower = board_row(r + 1);
    // The sheen fades towards the viewer, from 0.05 in the farthest row to about 0.005 in the
    // nearest.
    const float sheen = (1.0f - powf(static_cast<float>(r) / 8.0f, 0.8f)) * 0.05f;
    for (int q = 0; q < 8; ++q) {
      const float a = static_cast<float>(q) / 8.0f;
      const float b = static_cast<float>(q + 1) / 8.0f;
      // Corners are fractions of each edge line's own width, so squares in a column line up from
      // row to row and neighbours share their corners.
      const CoverageMask square =
          polygon(c, {{upper.left + 2.0f * upper.half_width * a, upper.top},
                      {upper.left + 2.0f * upper.half_width * b, upper.top},
                      {lower.left + 2.0f * lower.half_width * b, lower.top},
                      {lower.left + 2.0f * lower.half_width * a, lower.top}}, 0.45f);
      paint(c, square, hex((r + q) % 2 == 0 ? "#DCC49E" : "#4E3120"));
      add(c, square, hex("#FFF0D2"), sheen);
    }
  }
}

}  // namespace

void paint_chess_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#160F0A"}, {0.4f, "#241811"}, {0.75f, "#180F0A"}, {1.0f, "#0A0604"}};
  fill_vertical_gradient(c, stops);
  {
    // The centre lies above the picture, at Y = -0.1, so the peak of 0.16 is not reached: the top
    // edge gets about 0.156 at most.
    const ValueField wide = pixel_field(c, [](float X, float Y) {
      const float dx = (X - 0.52f) / 0.55f;
      const float dy = (Y + 0.1f) / 0.62f;
      return 0.16f * expf(-(dx * dx + dy * dy));
    });
    add(c, wide, hex("#FFD9A0"), 1.0f);
  }
  {
    const ValueField lamp = pixel_field(c, [](float X, float Y) {
      const float dx = (X - 0.52f) / 0.2f;
      const float dy = (Y - 0.02f) / 0.16f;
      return 0.1f * expf(-(dx * dx + dy * dy));
    });
    add(c, lamp, hex("#FFE9C8"), 1.0f);
  }
  // The board is opaque and covers the two lights where it lies; the light on it comes from its
  // own sheen.
  paint_board(c);
  paint_chess_piece(c, true, 0.34f, 0.815f, 0.115f);
  paint_chess_piece(c, false, 0.7f, 0.875f, 0.075f);
  paint_chess_piece(c, false, 0.545f, 0.735f, 0.048f);
  paint_ellipse(c, 0.865f, 0.92f, 0.03f, 0.032f, 0.7f, hex("#E8D6B8"));
  paint_box(c, 0.833f, 0.926f, 0.897f, 0.944f, 0.7f, hex("#E8D6B8"));
  add_ellipse(c, 0.855f, 0.91f, 0.012f, 0.01f, 0.7f, hex("#FFFFFF"), 0.35f);
  add_vignette(c, 0.34f);
  add_grain(c, 0.012f);
}

}  // namespace quobra::scenes
