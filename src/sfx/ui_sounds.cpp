#include "sfx/ui_sounds.h"

#include <cstdlib>
#include <thread>

#include "settings/settings_file.h"
#include "sfx/ui_sound_synthesis.h"
#include "util/user_folders.h"

namespace quobra {

std::atomic<std::uint8_t> SOUNDS_ENABLED{1};

SoundEnvironment snapshot_sound_environment() {
  SoundEnvironment environment;
  if (const char* path = std::getenv("PATH")) environment.path = path;
  environment.temp_root = temporary_folder();
  environment.muted = std::getenv("QUOBRA_GUI_MUTE") != nullptr;
  environment.player_environment = environment_snapshot();
  return environment;
}

bool sounds_setting_allows(const std::optional<std::string>& value) { return !(value && *value == "off"); }

std::optional<std::string> choose_sound_player(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  for (const char* name : {"afplay", "paplay", "aplay"})
    if (find_regular_file_on_path(name, *path)) return std::string(name);
  return std::nullopt;
}

std::vector<std::string> player_arguments(std::string_view player, const std::string& wav_path) {
  if (player == "aplay") return {"-q", wav_path};
  return {wav_path};
}

UiSoundService::UiSoundService(SoundEnvironment environment) : environment_(std::move(environment)) {}

UiSoundService::~UiSoundService() { remove_private_folder(); }

const SoundPlayerSetup& UiSoundService::setup() {
  std::call_once(setup_once_, [this] {
    // A muted process never plays, so it writes nothing either.
    if (environment_.muted) return;
    std::optional<std::string> player = choose_sound_player(environment_.path);
    if (!player) return;  // nothing to play with, so nothing is written
    auto files = write_sound_files(environment_.temp_root, synthesize_ui_sounds());
    if (!files) return;  // sounds stay silent; the program goes on
    setup_.files = std::move(*files);
    setup_.player = std::move(player);
    setup_done_.store(true, std::memory_order_release);
  });
  return setup_;
}

void UiSoundService::remove_private_folder() {
  if (!setup_done_.load(std::memory_order_acquire)) return;
  if (folder_removed_.exchange(true)) return;
  remove_private_sound_folder(setup_.files);
}

std::optional<pid_t> UiSoundService::play(UiSound sound) {
  if (environment_.muted) return std::nullopt;
  const SoundPlayerSetup& ready = setup();
  if (!ready.player || folder_removed_.load()) return std::nullopt;
  players_.reap_finished();
  const auto index = static_cast<std::size_t>(sound) % kUiSoundCount;
  // The file is checked again right before its player is started.
  if (!ensure_sound_file(ready.files, index, synthesize_ui_sounds()[index])) return std::nullopt;
  ChildSpec spec;
  spec.program = *ready.player;
  spec.arguments = player_arguments(*ready.player, ready.files.paths[index]);
  spec.environment = environment_.player_environment;
  spec.search_path = environment_.path.value_or("");
  auto child = start_child(spec);
  if (!child) return std::nullopt;  // a player that cannot start is silence
  players_.adopt(child->pid);
  return child->pid;
}

std::size_t UiSoundService::reap_finished() { return players_.reap_finished(); }

namespace {

// The process's one service; the first caller's thread takes the snapshot,
// which start_ui_sounds makes sure is the main thread. Never destroyed, since
// the detached set-up thread may still use it while the process exits.
UiSoundService& process_sounds() {
  static UiSoundService* const service = [] {
    auto* made = new UiSoundService(snapshot_sound_environment());
    // A folder this run had to make for itself goes when the run ends.
    std::atexit([] { process_sounds().remove_private_folder(); });
    return made;
  }();
  return *service;
}

}  // namespace

void force_ui_sound_setup() {
  synthesize_ui_sounds();
  process_sounds().setup();
}

void start_ui_sounds() {
  SOUNDS_ENABLED.store(sounds_setting_allows(settings_get("sounds")) ? 1 : 0, std::memory_order_relaxed);
  const bool switched = std::getenv("QUOBRA_SFX_SWITCHED") != nullptr;
  if (switched) ::unsetenv("QUOBRA_SFX_SWITCHED");  // programs started later must not inherit it
  process_sounds();  // the snapshot, before any other thread may read it
  std::thread(force_ui_sound_setup).detach();
  if (switched) play_ui_sound(UiSound::Switch);
}

void play_ui_sound(UiSound sound) {
  if (SOUNDS_ENABLED.load(std::memory_order_relaxed) == 0) return;
  process_sounds().play(sound);
}

}  // namespace quobra
