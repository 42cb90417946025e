#pragma once
// Interface sounds: synthesised once, written to the user's sounds folder
// (sfx/sound_folder.h) unless the process is muted, checked again before
// each play, and played by starting the first audio player found on PATH
// (afplay, paplay, aplay) without waiting for it.
//
// The environment is read once, on the thread that owns it, before the sound
// thread starts; set-up and player starts read only that snapshot, since
// nothing serialises getenv against setenv. Finished players are reaped by
// pid on later plays; SIGCHLD keeps its default disposition.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sfx/sound_folder.h"
#include "sfx/ui_sound.h"
#include "util/child_process.h"

namespace quobra {

// 1 while sounds are on; written by start-up and the windows' sounds switch,
// read by every play. No ordering with anything else.
extern std::atomic<std::uint8_t> SOUNDS_ENABLED;

// What the sound set-up and the players need of the environment.
struct SoundEnvironment {
  std::optional<std::string> path;            // PATH; no player without it
  std::string temp_root;                      // temporary_folder(); empty for /tmp
  std::vector<std::string> player_environment;  // passed to every player
  bool muted = false;                         // QUOBRA_GUI_MUTE present, any value
};

// Reads the live environment; call it on the thread that owns it.
SoundEnvironment snapshot_sound_environment();

// Sounds stay on unless the setting is exactly "off".
bool sounds_setting_allows(const std::optional<std::string>& value);

// The first of "afplay", "paplay", "aplay" that some entry of the path holds
// as a regular file; nothing without a path or a match.
std::optional<std::string> choose_sound_player(const std::optional<std::string>& path);

// The arguments a player gets after its name: aplay is told to be quiet.
std::vector<std::string> player_arguments(std::string_view player, const std::string& wav_path);

struct SoundPlayerSetup {
  std::optional<std::string> player;  // bare name; nothing means silence
  SoundFiles files;
};

// One set of sounds over one environment snapshot. The set-up runs once, on
// the first thread that asks; others wait for it. Thread-safe.
class UiSoundService {
 public:
  explicit UiSoundService(SoundEnvironment environment);
  // Removes a private folder of this service's, as remove_private_folder.
  ~UiSoundService();
  UiSoundService(const UiSoundService&) = delete;
  UiSoundService& operator=(const UiSoundService&) = delete;

  // The player and the written files; runs the set-up on first use.
  const SoundPlayerSetup& setup();

  // Starts the player on one sound unless muted or without a player, and
  // collects players that have finished. The started pid, for tests.
  std::optional<pid_t> play(UiSound sound);

  // Collects finished players; how many still run.
  std::size_t reap_finished();

  // Removes the sounds folder when the set-up had to make one private to
  // this run (the user's shared one stays); once, from any thread, after
  // which no sound plays.
  void remove_private_folder();

 private:
  SoundEnvironment environment_;
  std::once_flag setup_once_;
  SoundPlayerSetup setup_;
  std::atomic<bool> setup_done_{false};
  std::atomic<bool> folder_removed_{false};
  ChildReaper players_;
};

// Start-up of either program, before the window opens: reads the "sounds"
// setting, removes QUOBRA_SFX_SWITCHED from the environment, snapshots the
// environment, starts the detached set-up thread, and plays the switch sound
// when the variable was there.
void start_ui_sounds();

// Plays one sound and returns at once; nothing while SOUNDS_ENABLED is 0.
void play_ui_sound(UiSound sound);

// The body of the set-up thread: synthesis, then the player set-up.
void force_ui_sound_setup();

}  // namespace quobra
