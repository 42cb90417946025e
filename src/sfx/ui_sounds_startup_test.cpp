// The process-wide start-up, once per process: the switch variable is taken
// out of the environment, and the sound thread and the players work from the
// snapshot while the main thread goes on changing the environment. Runs under
// ThreadSanitizer in scripts/test.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "util/path_parts.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing::wait_until;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(UiSoundStartup, SwitchSoundPlaysFromTheSnapshotWhileTheEnvironmentChanges) {
  testing_support::TempFolder dir;
  testing_support::ScopedEnv env;
  const fs::path bin = dir.path() / "bin", log = dir.path() / "log";
  fs::create_directories(bin);
  fs::create_directories(dir.path() / "tmp");
  {
    std::ofstream player(bin / "paplay");
    player << "#!/bin/sh\n"
              "printf '%s %s switched=%s\\n' \"$(basename \"$0\")\" \"$1\" \"${QUOBRA_SFX_SWITCHED-unset}\" "
              ">> \"$SFX_LOG\"\n";
  }
  fs::permissions(bin / "paplay", fs::perms::owner_all);
  std::ofstream(dir.path() / "settings.txt") << "sounds=Off\n";
  env.set("QUOBRA_GUI_SETTINGS", (dir.path() / "settings.txt").string());
  env.set("HOME", dir.path().string());
  env.set("XDG_CONFIG_HOME", (dir.path() / "config").string());
  env.set("TMPDIR", (dir.path() / "tmp").string());
  env.set("PATH", bin.string() + ":/usr/bin:/bin");
  env.set("SFX_LOG", log.string());
  env.unset("QUOBRA_GUI_MUTE");
  env.set("QUOBRA_SFX_SWITCHED", "1");

  start_ui_sounds();
  EXPECT_EQ(std::getenv("QUOBRA_SFX_SWITCHED"), nullptr);
  EXPECT_EQ(SOUNDS_ENABLED.load(), 1);  // "Off" is not "off"
  // The main thread owns the environment and keeps changing it; the sound
  // thread must not be reading it meanwhile.
  for (int i = 0; i < 2000; ++i) {
    env.set("PATH", i % 2 ? "/nowhere" : bin.string());
    env.set("TMPDIR", "/nowhere/" + std::to_string(i));
    env.unset("SFX_LOG");
  }
  play_ui_sound(UiSound::Click);

  std::string recorded;
  wait_until([&] {
    recorded = slurp(log);
    return std::count(recorded.begin(), recorded.end(), '\n') >= 2;
  });
  // Both plays used the snapshot's PATH, TMPDIR and player environment; the
  // player never saw the switch variable.
  // The two players run concurrently, so their lines may come in either order.
  const std::string folder = (dir.path() / "tmp").string() + "/quobra-sfx-";
  std::istringstream lines(recorded);
  std::vector<std::string> played;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("paplay " + folder)) << line;
    EXPECT_TRUE(line.ends_with(" switched=unset")) << line;
    played.push_back(std::string(path_last_component(line)));
  }
  std::sort(played.begin(), played.end());
  EXPECT_EQ(played, (std::vector<std::string>{"click.wav switched=unset", "switch.wav switched=unset"}))
      << recorded;

  std::ofstream(dir.path() / "settings.txt") << "sounds=off\n";
  start_ui_sounds();
  EXPECT_EQ(SOUNDS_ENABLED.load(), 0);
  SOUNDS_ENABLED.store(1);
}

}  // namespace
}  // namespace quobra
