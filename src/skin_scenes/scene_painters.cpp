/*
 * Maps skin ids to painters and runs a painter so that it can be abandoned midway. ScenePaintStop
 * sets the flag watched on the thread; scene_stop_point throws once it is set, and paint_scene
 * turns that exception into false.
 */
#include "skin_scenes/scene_painters.h"

#include <array>

namespace quobra::scenes {

namespace {

struct PainterEntry {
  std::string_view id;
  ScenePainter painter;
};

// scene_ids() reports this order and the table test expects it, so both change together.
constexpr std::array kPainters = {
    PainterEntry{"cs", paint_cs_scene},
    PainterEntry{"lightning", paint_lightning_scene},
    PainterEntry{"rockies", paint_rockies_scene},
    PainterEntry{"moon", paint_moon_scene},
    PainterEntry{"america", paint_america_scene},
    PainterEntry{"pattaya", paint_pattaya_scene},
    PainterEntry{"burgers", paint_burgers_scene},
    PainterEntry{"sushi", paint_sushi_scene},
    PainterEntry{"amiga", paint_amiga_scene},
    PainterEntry{"msx", paint_msx_scene},
    PainterEntry{"colecovision", paint_colecovision_scene},
    PainterEntry{"zx-spectrum", paint_zx_spectrum_scene},
    PainterEntry{"catlife", paint_catlife_scene},
    PainterEntry{"doglife", paint_doglife_scene},
    PainterEntry{"mario", paint_mario_scene},
    PainterEntry{"chess", paint_chess_scene},
};

// Static storage keeps the span returned by scene_ids() valid.
constexpr auto kIds = [] {
  std::array<std::string_view, kPainters.size()> ids{};
  for (std::size_t i = 0; i < kPainters.size(); ++i) ids[i] = kPainters[i].id;
  return ids;
}();

}  // namespace

// The flag watched before is kept and put back on destruction, so nested watches work when they
// end in reverse order.
ScenePaintStop::ScenePaintStop(const std::atomic<bool>& stop) : outer_(watched_scene_stop()) {
  watch_scene_stop(&stop);
}
ScenePaintStop::~ScenePaintStop() { watch_scene_stop(outer_); }

bool paint_scene(ScenePainter painter, SceneCanvas& canvas) {
  // A null painter, as find_scene_painter returns for an unknown id, also gives false, with the
  // canvas untouched.
  if (!painter) return false;
  try {
    scene_stop_point();  // a scene that makes no masks is looked at once
    painter(canvas);
  } catch (const ScenePaintStopped&) {
    return false;
  }
  return true;
}

ScenePainter find_scene_painter(std::string_view skin_id) {
  for (const PainterEntry& entry : kPainters) {
    if (entry.id == skin_id) return entry.painter;
  }
  return nullptr;
}

std::span<const std::string_view> scene_ids() { return kIds; }

}  // namespace quobra::scenes
