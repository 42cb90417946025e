/*
 * Stands in for the archiver's surroundings in tests. The port answers the window's questions from
 * public fields the test sets and records the commands it gets, without carrying any out. The
 * world points the settings at a file in a temporary folder and clears four interface variables,
 * so the machine's own choices do not leak in. A world must exist before the app under test is
 * built.
 */
#pragma once
// Test support: a recording window port and an ArchiverApp built against the
// recording toolkit with a private settings file and no update check.

#include <fstream>
#include <optional>
#include <vector>

#include "archiver/archiver_app.h"
#include "settings/test_environment.h"
#include "toolkit/recording_toolkit.h"

namespace quobra::testing_support {

class RecordingWindowPort final : public ArchiverWindowPort {
 public:
  std::optional<toolkit::Vec2> monitor;
  std::optional<toolkit::Vec2> position;
  // Stays as the test set it: set_zoom only fills zoom_set, which keeps the last request, whereas
  // sizes, moves and resizable calls are kept in order.
  float current_zoom = 1;
  std::optional<float> zoom_set;
  std::vector<toolkit::Vec2> inner_sizes;
  std::vector<bool> resizable;
  std::vector<toolkit::Vec2> moves;
  int closes = 0;
  std::vector<std::filesystem::path> drops;
  bool hovering = false;

  std::optional<toolkit::Vec2> monitor_size() const override { return monitor; }
  std::optional<toolkit::Vec2> outer_position() const override { return position; }
  float zoom() const override { return current_zoom; }
  void set_zoom(float z) override { zoom_set = z; }
  void set_resizable(bool r) override { resizable.push_back(r); }
  void set_inner_size(toolkit::Vec2 s) override { inner_sizes.push_back(s); }
  void move_outer(toolkit::Vec2 p) override { moves.push_back(p); }
  void close() override { ++closes; }
  int minimises = 0;
  int system_moves = 0;
  void minimise() override { ++minimises; }
  void start_system_move() override { ++system_moves; }

  // Empties the queue, so a drop is delivered once and a second call returns nothing.
  std::vector<std::filesystem::path> dropped_files() override { return std::exchange(drops, {}); }
  bool files_hovering() const override { return hovering; }
};

// One test's world: a settings file of its own, sounds muted, no players.
class ArchiverWorld {
 public:
  ArchiverWorld() {
    env.set("QUOBRA_GUI_SETTINGS", (folder.path() / "settings.txt").string());
    env.set("QUOBRA_GUI_MUTE", "1");
    for (const char* name : {"QUOBRA_GUI_SKIN", "QUOBRA_GUI_LANG", "QUOBRA_GUI_HOVER", "QUOBRA_GUI_ICON_HOVER"})
      env.unset(name);
    write_settings("sounds=off\n");
    reset_settings_tick();
  }
  // Replaces the whole file; the temporary stream closes at the end of the statement, so the text
  // can be read back at once.
  void write_settings(const std::string& text) const { std::ofstream(settings_file()) << text; }
  std::filesystem::path settings_file() const { return folder.path() / "settings.txt"; }

  TempFolder folder;
  ScopedEnv env;
};

}  // namespace quobra::testing_support
