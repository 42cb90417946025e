#pragma once
// The scene painters and the table that picks one by skin id.
//
// A painter takes a fresh black canvas (1 ... 1400 pixels a side) and paints
// the complete still picture of its scene into it: it reads nothing but the
// canvas size and its own constants and seeds, keeps no state, takes no lock
// and cannot fail. Painters run one at a time on a thread.

#include <atomic>
#include <span>
#include <string_view>

#include "skin_scenes/scene_canvas.h"

namespace quobra::scenes {

using ScenePainter = void (*)(SceneCanvas&);

// While alive, scenes painted on this thread with paint_scene are given up
// once `stop` is set (from any thread): at the next mask they make or
// blend, so within a shape's time. `stop` must outlive it.
class ScenePaintStop {
 public:
  explicit ScenePaintStop(const std::atomic<bool>& stop);
  ~ScenePaintStop();
  ScenePaintStop(const ScenePaintStop&) = delete;
  ScenePaintStop& operator=(const ScenePaintStop&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

// Paints the scene into the canvas; false when it was given up (the canvas
// is then partly painted and should be dropped).
bool paint_scene(ScenePainter painter, SceneCanvas& canvas);

// The painter of a skin id (compared byte for byte), or nullptr: a scene
// skin without a painter is drawn from its CSS layers.
ScenePainter find_scene_painter(std::string_view skin_id);

// Every id that has a painter, in table order.
std::span<const std::string_view> scene_ids();

void paint_cs_scene(SceneCanvas& canvas);
void paint_lightning_scene(SceneCanvas& canvas);
void paint_rockies_scene(SceneCanvas& canvas);
void paint_moon_scene(SceneCanvas& canvas);
void paint_america_scene(SceneCanvas& canvas);
void paint_pattaya_scene(SceneCanvas& canvas);
void paint_burgers_scene(SceneCanvas& canvas);
void paint_sushi_scene(SceneCanvas& canvas);
void paint_amiga_scene(SceneCanvas& canvas);
void paint_msx_scene(SceneCanvas& canvas);
void paint_colecovision_scene(SceneCanvas& canvas);
void paint_zx_spectrum_scene(SceneCanvas& canvas);
void paint_catlife_scene(SceneCanvas& canvas);
void paint_doglife_scene(SceneCanvas& canvas);
void paint_mario_scene(SceneCanvas& canvas);
void paint_chess_scene(SceneCanvas& canvas);

}  // namespace quobra::scenes
