// "mario": a platform game level under a blue sky: clouds, hills, brick
// blocks, a bonus block, a pipe, coins and a brick ground.
#include "skin_scenes/scene_backdrop.h"
#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_painters.h"

namespace quobra::scenes {

namespace {

// Four overlapping white ellipses make the puffs, then a white and a bluish one are added along
// the underside. Every offset and radius scales with s, and the puffs reach 1.4 * s to either
// side: s = 0.075 at x = 0.2 spans 0.095 to 0.305.
void paint_cloud(SceneCanvas& c, float x, float y, float s) {
  const SceneColour white = hex("#FFFFFF");
  paint_ellipse(c, x - 0.9f * s, y + 0.15f * s, 0.5f * s, 0.375f * s, 0.9f, white);
  paint_ellipse(c, x - 0.35f * s, y - 0.15f * s, 0.7f * s, 0.525f * s, 0.9f, white);
  paint_ellipse(c, x + 0.35f * s, y - 0.1f * s, 0.65f * s, 0.4875f * s, 0.9f, white);
  paint_ellipse(c, x + 0.9f * s, y + 0.15f * s, 0.5f * s, 0.375f * s, 0.9f, white);
  add_ellipse(c, x, y + 0.35f * s, 1.3f * s, 0.3f * s, 1.0f, white, 0.6f);
  add_ellipse(c, x, y + 0.55f * s, 1.4f * s, 0.18f * s, 1.0f, hex("#BFD8FF"), 0.25f);
}

void paint_brick_block(SceneCanvas& c, float x0) {
  const float x1 = x0 + 0.14f;
  const SceneColour brick = hex("#A93A08");
  paint_box(c, x0, 0.68f, x1, 0.755f, 0.7f, hex("#C84C0C"));
  // The last lower brick runs past the block; the next block's base covers
  // what reaches into it.
  const float uppers[] = {x0 + 0.008f, x0 + 0.074f};
  // The lower row is shifted by 0.033, half the brick pitch of 0.066, to give a running bond.
  const float lowers[] = {x0 + 0.041f, x0 + 0.107f};
  for (float bx : uppers) paint_box(c, bx, 0.686f, bx + 0.058f, 0.712f, 0.3f, brick);
  for (float bx : lowers) paint_box(c, bx, 0.721f, bx + 0.058f, 0.747f, 0.3f, brick);
  add_box(c, x0, 0.68f, x1, 0.686f, 0.4f, hex("#F08A4A"), 0.6f);
}

}  // namespace

void paint_mario_scene(SceneCanvas& c) {
  const GradientStop stops[] = {{0.0f, "#5C94FC"}, {0.55f, "#6FA6FF"}, {0.8f, "#8FC0FF"}, {1.0f, "#B7D8FF"}};
  fill_vertical_gradient(c, stops);
  paint_cloud(c, 0.2f, 0.2f, 0.075f);
  paint_cloud(c, 0.72f, 0.3f, 0.065f);
  paint_cloud(c, 0.48f, 0.1f, 0.05f);
  const float hills[3][2] = {{0.08f, 0.9f}, {0.3f, 0.7f}, {0.86f, 0.8f}};
  for (const auto& hill : hills) {
    const float x = hill[0];
    const float s = hill[1];
    paint_ellipse(c, x, 0.86f, 0.14f * s, 0.08f * s, 1.0f, hex("#2E9B3C"));
    paint_ellipse(c, x - 0.08f * s, 0.87f, 0.09f * s, 0.06f * s, 1.0f, hex("#3DB24D"));
    paint_ellipse(c, x + 0.09f * s, 0.87f, 0.08f * s, 0.055f * s, 1.0f, hex("#3DB24D"));
  }
  // A step of 0.155 leaves a gap of 0.015 between blocks 0.14 wide. The order must stay left to
  // right, because each base covers the overhang of the block before it; the last base ends at
  // 0.685, short of the bonus block at 0.7.
  for (int i = 0; i < 4; ++i) paint_brick_block(c, 0.08f + 0.155f * static_cast<float>(i));
  paint_box(c, 0.7f, 0.6f, 0.81f, 0.71f, 0.7f, hex("#E8A020"));
  // Inset by 0.01 on every side, so the darker box beneath remains as a frame.
  paint_box(c, 0.71f, 0.61f, 0.8f, 0.7f, 0.5f, hex("#F7C948"));
  const float dot_rows[] = {0.62f, 0.643f, 0.666f, 0.689f};
  // A grid of four by four dots, 0.023 apart both ways, which stays inside the inner box.
  for (int i = 0; i < 4; ++i) {
    const float x = 0.72f + 0.023f * static_cast<float>(i);
    for (float y : dot_rows) add_ellipse(c, x, y, 0.004f, 0.004f, 0.5f, hex("#FFF0A8"), 0.6f);
  }
  // The body runs to the bottom of the canvas, and the ground painted later covers its foot.
  paint_box(c, 0.84f, 0.78f, 1.0f, 1.0f, 0.7f, hex("#1F9B2E"));
  // The rim overlaps the top of the body and must follow it; its right end lies beyond the canvas
  // edge.
  paint_box(c, 0.825f, 0.75f, 1.015f, 0.8f, 0.7f, hex("#2DBE3E"));
  add_box(c, 0.855f, 0.78f, 0.885f, 1.0f, 0.5f, hex("#7FE08A"), 0.5f);
  add_box(c, 0.835f, 0.752f, 0.86f, 0.798f, 0.4f, hex("#9FF0A8"), 0.6f);
  for (float x : {0.32f, 0.58f}) {
    // The glow is slightly larger than the coin and goes first, so it shows as a fringe around the
    // gold.
    add_ellipse(c, x, 0.34f, 0.03f, 0.038f, 0.7f, hex("#FFD54A"), 0.35f);
    paint_ellipse(c, x, 0.34f, 0.026f, 0.034f, 0.6f, hex("#F2B31C"));
    paint_box(c, x - 0.004f, 0.318f, x + 0.004f, 0.362f, 0.4f, hex("#FFE9A0"));
  }
  paint_box(c, 0.0f, 0.92f, 1.0f, 1.0f, 0.8f, hex("#C86428"));
  // Bricks 0.08 wide at steps of 1/12, about 0.0833, leave thin joints where the ground colour
  // shows.
  for (int i = 0; i < 12; ++i) {
    const float x = static_cast<float>(i) / 12.0f;
    paint_box(c, x, 0.92f, x + 0.08f, 0.945f, 0.4f, hex("#A94E1C"));
  }
  // The light strip follows the bricks so that it brightens their upper edge as well as the
  // joints.
  add_box(c, 0.0f, 0.92f, 1.0f, 0.928f, 0.4f, hex("#F2A05A"), 0.5f);
  add_vignette(c, 0.12f);
  add_grain(c, 0.008f);
}

}  // namespace quobra::scenes
