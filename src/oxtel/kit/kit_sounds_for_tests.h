#pragma once
// Test support: the interface sounds played by this test process, recorded by
// a stand-in "paplay" put first on PATH before the sound service takes its
// one snapshot of the environment. Call played_sounds_since() with the mark
// of an earlier call; it waits (bounded) for a closing marker sound so that
// the players started before it have written their names.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sfx/ui_sounds.h"

namespace quobra::testing_support {

class SoundLog {
 public:
  static SoundLog& instance() {
    static SoundLog log;
    return log;
  }
  // Every sound name recorded so far, in order.
  std::vector<std::string> names() const {
    std::ifstream in(log_);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(std::filesystem::path(line).stem().string());
    return out;
  }
  // The sounds played since `mark` (a size of names()), sorted: players run
  // side by side, so the order they write in is not the order they started.
  // Waits (bounded) for `expected` names and a closing marker sound, which
  // is left out.
  std::vector<std::string> since(std::size_t mark, std::size_t expected) {
    const std::uint8_t was = SOUNDS_ENABLED.exchange(1);
    play_ui_sound(UiSound::Switch);
    SOUNDS_ENABLED = was;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> out;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto all = names();
      out.assign(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
      const bool marker = std::find(out.begin(), out.end(), "switch") != out.end();
      if (marker && out.size() >= expected + 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (auto m = std::find(out.begin(), out.end(), "switch"); m != out.end()) out.erase(m);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::size_t mark() const { return names().size(); }

 private:
  SoundLog() {
    char pattern[] = "/tmp/quobra-sound-log-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    log_ = folder_ / "played";
    std::filesystem::create_directories(folder_ / "bin");
    std::ofstream(folder_ / "bin" / "paplay") << "#!/bin/sh\necho \"$1\" >> \"$QUOBRA_TEST_SOUND_LOG\"\n";
    std::filesystem::permissions(folder_ / "bin" / "paplay", std::filesystem::perms::owner_all);
    ::setenv("QUOBRA_TEST_SOUND_LOG", log_.c_str(), 1);
    const char* path = std::getenv("PATH");
    ::setenv("PATH", ((folder_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    ::unsetenv("QUOBRA_GUI_MUTE");
  }
  ~SoundLog() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::filesystem::path folder_, log_;
};

}  // namespace quobra::testing_support
