/*
 * Checks the interface sounds from the synthesized samples to the child process that plays them.
 * The sample tests read the WAV images directly or hand them to a Python script. The playing tests
 * mostly put shell scripts named like real players in a temporary folder, point a SoundEnvironment
 * at it and read the log those scripts append to; a player runs beside the test, so it has to be
 * reaped before its log is read. The folder tests plant or spoil entries on disk and compare what
 * the service leaves there with the synthesized images.
 */
#include "sfx/ui_sounds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "settings/test_environment.h"
#include "sfx/ui_sound_synthesis.h"
#include "sfx/wav_format.h"
#include "util/le_bytes.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing::wait_until;

// A file that cannot be opened gives an empty string, not an error. The scan of /proc below relies
// on this for entries that have no stat file or whose process has just ended.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream is a temporary, so the file is closed and complete when the caller goes on, for
// instance to run it as a script.
void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A stand-in player that appends its name and arguments to $SFX_LOG.
void install_player(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  // The name is printed without a newline, each argument follows after a space, and the closing
  // echo ends the line. Players running at once can mix their pieces, but each adds exactly one
  // newline, so a count of lines still holds.
  write_text(folder / name, "#!/bin/sh\nprintf '%s' \"$(basename \"$0\")\" >> \"$SFX_LOG\"\n"
                            "for a in \"$@\"; do printf ' %s' \"$a\" >> \"$SFX_LOG\"; done\n"
                            "echo >> \"$SFX_LOG\"\n");
  fs::permissions(folder / name, fs::perms::owner_all);
}

// The newline at the end of the text adds no empty last line, and an empty text gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits (bounded) for the players started so far to end.
void wait_for_players(UiSoundService& service) {
  // The wait itself may run out without an error; the check after it turns that into a failure.
  // ASSERT_EQ leaves only this helper, so the calling test still goes on.
  wait_until([&] { return service.reap_finished() == 0; });
  ASSERT_EQ(service.reap_finished(), 0u);
}

// The path given here is where the service looks for players; the PATH in player_environment is
// for the script itself, which needs it to find basename. The tmp folder is named but not created,
// so a test can tell from its absence that nothing was written.
SoundEnvironment environment_for(const TempFolder& dir, std::optional<std::string> path) {
  SoundEnvironment env;
  env.path = std::move(path);
  env.temp_root = (dir.path() / "tmp").string();
  env.player_environment = {"SFX_LOG=" + (dir.path() / "log").string(), "PATH=/usr/bin:/bin"};
  return env;
}

// The expected sizes come from the image's own length: n samples make 44 + 2n bytes, so the size
// at offset 4 has to be 36 + 2n and the one at offset 40 has to be 2n.
TEST(UiSoundSynthesis, EveryImageHasAConsistentPcmHeader) {
  const auto& images = synthesize_ui_sounds();
  for (std::size_t i = 0; i < kUiSoundCount; ++i) {
    SCOPED_TRACE(std::string(kUiSoundNames[i]));
    std::span<const std::uint8_t> wav = images[i];
    ASSERT_GT(wav.size(), kWavHeaderSize);
    ASSERT_EQ(wav.size() % 2, 0u);
    auto tag = [&](std::size_t at) { return std::string(wav.begin() + at, wav.begin() + at + 4); };
    auto u32 = [&](std::size_t at) { return get_le<std::uint32_t>(wav.subspan(at)); };
    auto u16 = [&](std::size_t at) { return get_le<std::uint16_t>(wav.subspan(at)); };
    const std::size_t n = (wav.size() - kWavHeaderSize) / 2;
    EXPECT_EQ(tag(0), "RIFF");
    EXPECT_EQ(u32(4), wav.size() - 8);
    EXPECT_EQ(tag(8), "WAVE");
    EXPECT_EQ(tag(12), "fmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), 1u);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 88200u);
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(tag(36), "data");
    EXPECT_EQ(u32(40), 2 * n);
    // The fade always ends on silence.
    EXPECT_EQ(get_le<std::uint16_t>(wav.subspan(wav.size() - 2)), 0u);
  }
}

// Synthesizes the click twice, once with its noise removed, so that every sample in which the two
// lists differ shows where the noise reaches.
TEST(UiSoundSynthesis, ClickCarriesItsNoiseBurstOnlyAtTheStart) {
  const SoundRecipe& click = ui_sound_recipe(UiSound::Click);
  std::vector<std::int16_t> with_noise = synthesize_sound(click);
  SoundRecipe tone_only = click;
  tone_only.noise.reset();
  std::vector<std::int16_t> without = synthesize_sound(tone_only);
  ASSERT_EQ(with_noise.size(), 2425u);  // trunc((0.035 + 0.02) * 44100)
  // The loop below indexes both lists up to the length of the first, so the lengths have to agree
  // before it runs. 0.055 s gives 2425.5 samples, cut to 2425.
  ASSERT_EQ(without.size(), 2425u);
  std::size_t last_difference = 0, differences = 0;
  for (std::size_t i = 0; i < with_noise.size(); ++i) {
    if (with_noise[i] != without[i]) {
      last_difference = i;
      ++differences;
    }
  }
  // 529 samples of noise have the indexes 0 to 528, so 528 is the last that can differ.
  EXPECT_EQ(last_difference, 528u);  // trunc(0.012 * 44100) = 529 samples of noise
  // The count has some slack, because a noise value close to zero can round away and leave a
  // sample unchanged.
  EXPECT_GT(differences, 400u);
  EXPECT_EQ(with_noise.back(), 0);
  // Not silence, and below its amplitude of 0.16 (5120 of 32000) once the
  // envelope has fallen during the 4 ms attack.
  auto peak = *std::max_element(without.begin(), without.end());
  EXPECT_GT(peak, 2000);
  EXPECT_LT(peak, 5120);
}

// The script makes the comparison; the test supplies one file per sound and judges the exit
// status. It also wants one output line per sound, so a script that passed over a file would fail
// too.
TEST(UiSoundSynthesis, AgreesWithAFloat32OracleWithinOneStep) {
  TempFolder dir;
  const auto& images = synthesize_ui_sounds();
  for (std::size_t i = 0; i < kUiSoundCount; ++i) {
    const auto& wav = images[i];
    std::ofstream(dir.path() / (std::string(kUiSoundNames[i]) + ".wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  }
  auto run = testing_support::run_program(
      {"/usr/bin/python3", QUOBRA_SOURCE_DIR "/src/sfx/ui_sound_oracle.py", dir.path().string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(lines_of(run.out).size(), kUiSoundCount) << run.out << run.err;
}

// The order of preference among players outweighs the order of folders: with aplay in a and paplay
// in b, paplay is chosen although a is searched first.
TEST(UiSoundPlayers, FirstPlayerOnPathWinsWithItsArguments) {
  struct Case {
    std::string label;
    std::vector<std::string> installed;  // in folder "a", or "cwd" for the current folder
    std::string path_tail;              // appended to the folder list
    std::string expected;               // the recorded name and first argument; "" for silence
  } cases[] = {
      {"only aplay", {"a/aplay"}, "", "aplay -q"},
      {"paplay before aplay", {"a/aplay", "b/paplay"}, "", "paplay"},
      {"afplay before paplay", {"b/paplay", "b/afplay"}, "", "afplay"},
      {"empty entry is the current folder", {"cwd/paplay"}, ":", "paplay"},
      {"no player", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    fs::create_directories(dir.path() / "cwd");
    for (const std::string& where : c.installed) {
      fs::path p = dir.path() / where;
      install_player(p.parent_path(), p.filename().string());
    }
    // With the tail ":" the list ends in an empty entry, which stands for the current folder; that
    // is why the case runs from inside cwd.
    std::string path = (dir.path() / "a").string() + ":" + (dir.path() / "b").string() + c.path_tail;
    fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path() / "cwd");
    UiSoundService service(environment_for(dir, path));
    std::optional<pid_t> pid = service.play(UiSound::Error);
    if (pid) wait_for_players(service);
    // The current folder belongs to the whole process. It is put back before the checks, since a
    // failing ASSERT leaves the test at once and the folder is deleted with dir.
    fs::current_path(old_cwd);

    if (c.expected.empty()) {
      EXPECT_FALSE(pid.has_value());
      EXPECT_FALSE(service.setup().player.has_value());
      EXPECT_FALSE(fs::exists(dir.path() / "tmp"));  // nothing written without a player
      continue;
    }
    ASSERT_TRUE(pid.has_value());
    // Index 7 is the error sound's place, which the next check confirms by the file name.
    const std::string wav = service.setup().files.paths[7];
    EXPECT_EQ(fs::path(wav).filename(), "error.wav");
    // Comparing the whole log also proves that only one player was started; for aplay the single
    // line is "aplay -q" and the path of error.wav.
    EXPECT_EQ(lines_of(slurp(dir.path() / "log")), std::vector<std::string>{c.expected + " " + wav});
  }
}

// The first half shows that the variable mutes by being set at all, whatever its value. The second
// sets the flag by hand with a player installed, so the silence can come only from the flag.
TEST(UiSoundPlayers, MuteSilencesEvenWhenEmpty) {
  TempFolder dir;
  ScopedEnv env;
  env.set("QUOBRA_GUI_MUTE", "");
  SoundEnvironment muted = snapshot_sound_environment();
  EXPECT_TRUE(muted.muted);
  env.unset("QUOBRA_GUI_MUTE");
  EXPECT_FALSE(snapshot_sound_environment().muted);

  install_player(dir.path() / "bin", "paplay");
  SoundEnvironment sounds = environment_for(dir, (dir.path() / "bin").string());
  sounds.muted = true;
  UiSoundService service(std::move(sounds));
  EXPECT_FALSE(service.play(UiSound::Click).has_value());
  EXPECT_FALSE(fs::exists(dir.path() / "log"));
}

// The setting is compared exactly: another case or a blank on either side leaves the sounds on, as
// does an empty or missing value.
TEST(UiSoundPlayers, OnlyTheExactOffSettingSilences) {
  struct Case {
    std::optional<std::string> value;
    bool allowed;
  } cases[] = {{"off", false}, {"Off", true}, {" off", true}, {"off ", true},
               {"on", true},   {"", true},     {std::nullopt, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(missing)"));
    EXPECT_EQ(sounds_setting_allows(c.value), c.allowed);
  }
}

TEST(UiSoundPlayers, FiftyPlaysLeaveNoZombie) {
  TempFolder dir;
  install_player(dir.path() / "bin", "aplay");
  UiSoundService service(environment_for(dir, (dir.path() / "bin").string()));
  // The remainder walks through all twelve sounds, four times over and then two more.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(service.play(static_cast<UiSound>(i % 12)).has_value());
  wait_for_players(service);
  EXPECT_EQ(lines_of(slurp(dir.path() / "log")).size(), 50u);
  // No child of this process is left unreaped.
  const std::string me = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string stat = slurp(entry.path() / "stat");
    // The process name stands in parentheses and may contain ")" itself, so the last one is
    // sought. From "12 (a) b) Z 7" the text after it is "Z 7": the state, then the parent's id.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    EXPECT_FALSE(ppid == me && state == "Z") << entry.path();
  }
}

// Every folder in tmp whose name starts as the sounds folders' do.
std::vector<fs::path> sound_folders_in(const fs::path& tmp) {
  // The folder must exist, since the iterator throws otherwise. Entries are chosen by name alone,
  // so a file or a link with such a name is listed too.
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(tmp))
    if (entry.path().filename().string().starts_with("quobra-sfx-")) found.push_back(entry.path());
  return found;
}

// The folder is private to the user, and holds the twelve images and nothing else.
void expect_private_sound_files(const SoundFiles& files) {
  struct stat st {};
  // lstat does not follow links, so a link standing in the folder's place fails the directory
  // check even when it leads to a proper folder.
  ASSERT_EQ(::lstat(files.folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask takes in the set-id and sticky bits as well, so the mode has to be exactly 0700.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(files.folder)) names.insert(entry.path().filename().string());
  // The count leaves no room for strangers: the loop below finds each of the expected files, and
  // together they already make up the whole number.
  EXPECT_EQ(names.size(), kUiSoundCount);
  for (std::size_t i = 0; i < kUiSoundCount; ++i) {
    EXPECT_EQ(files.paths[i], files.folder + "/" + std::string(kUiSoundNames[i]) + ".wav");
    ASSERT_EQ(::lstat(files.paths[i].c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u);
    const auto& image = synthesize_ui_sounds()[i];
    EXPECT_EQ(slurp(files.paths[i]), std::string(image.begin(), image.end())) << files.paths[i];
  }
}

TEST(UiSoundFolder, TwentyStartsShareOneFolderWhoseFilesAreCheckedBeforeEachPlay) {
  TempFolder dir;
  install_player(dir.path() / "bin", "paplay");
  const fs::path tmp = dir.path() / "tmp";
  for (int start = 0; start < 20; ++start) {
    // The service ends with each turn, like one run of the program, while the shared folder has to
    // outlast it for the next.
    UiSoundService service(environment_for(dir, (dir.path() / "bin").string()));
    ASSERT_TRUE(service.play(static_cast<UiSound>(start % 12)).has_value());
    wait_for_players(service);
  }
  ASSERT_EQ(sound_folders_in(tmp), std::vector<fs::path>{fs::path(user_sound_folder(tmp.string()))});

  UiSoundService service(environment_for(dir, (dir.path() / "bin").string()));
  const SoundFiles& files = service.setup().files;
  expect_private_sound_files(files);
  // Files spoiled between plays (by this user: nobody else can enter the
  // folder) are written again before their player starts, and a link in a
  // file's place is replaced, never written through.
  write_text(dir.path() / "victim", "keep me");
  // Three kinds of damage, one file each: wrong content, a link that leads out of the folder, and
  // a missing file.
  write_text(files.paths[0], "not a sound");
  fs::remove(files.paths[11]);
  fs::create_symlink(dir.path() / "victim", files.paths[11]);
  fs::remove(files.paths[7]);
  for (UiSound sound : {UiSound::Click, UiSound::Hover, UiSound::Error})
    ASSERT_TRUE(service.play(sound).has_value());
  wait_for_players(service);
  // Had the image been written through the link, this file would now hold sound data.
  EXPECT_EQ(slurp(dir.path() / "victim"), "keep me");
  expect_private_sound_files(files);
}

// Something unsuitable is planted under the shared folder's name before the service looks for it.
// The service has to leave that entry alone, work in a folder whose name continues the planted one
// with "-", and remove that folder when it is destroyed.
TEST(UiSoundFolder, AFolderThatIsNotPrivatelyTheUsersGivesAFreshOneForThisRunAlone) {
  struct Case {
    std::string label;
    std::function<void(const fs::path& name, const fs::path& victim)> plant;
  } cases[] = {
      {"a link to another folder", [](const fs::path& name, const fs::path& victim) { fs::create_symlink(victim, name); }},
      {"a folder others may enter",
       [](const fs::path& name, const fs::path&) {
         fs::create_directory(name);
         // Set apart from the creation, because the process's file mode mask could take these
         // rights away from a new folder.
         fs::permissions(name, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
       }},
      {"a file", [](const fs::path& name, const fs::path&) { write_text(name, "keep me"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir;
    const fs::path tmp = dir.path() / "tmp";
    fs::create_directories(tmp);
    fs::create_directories(dir.path() / "victim");
    const fs::path planted = user_sound_folder(tmp.string());
    c.plant(planted, dir.path() / "victim");
    install_player(dir.path() / "bin", "paplay");
    std::string private_folder;
    {
      UiSoundService service(environment_for(dir, (dir.path() / "bin").string()));
      const SoundFiles& files = service.setup().files;
      ASSERT_TRUE(service.play(UiSound::Click).has_value());
      wait_for_players(service);
      // Copied out because files refers into the service, which is gone after this block, when the
      // path is still needed.
      private_folder = files.folder;
      EXPECT_TRUE(files.private_to_this_run);
      EXPECT_TRUE(private_folder.starts_with(planted.string() + "-")) << private_folder;
      expect_private_sound_files(files);
    }
    // symlink_status looks at the entry itself, so even a dangling link left behind would count as
    // existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(private_folder))) << "removed when the run ends";
    EXPECT_TRUE(fs::is_empty(dir.path() / "victim"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(planted))) << "what this run did not make stays";
    EXPECT_EQ(sound_folders_in(tmp), std::vector<fs::path>{planted});
  }
}

// A player is installed in both halves, so the missing player in the setup comes from the mute
// flag or from the temporary folder, not from the search.
TEST(UiSoundFolder, MutedOrUnusableTempWritesNothingAndIsSilent) {
  TempFolder dir;
  install_player(dir.path() / "bin", "paplay");
  SoundEnvironment muted = environment_for(dir, (dir.path() / "bin").string());
  muted.muted = true;
  UiSoundService quiet(std::move(muted));
  EXPECT_FALSE(quiet.setup().player.has_value());
  EXPECT_FALSE(fs::exists(dir.path() / "tmp"));

  write_text(dir.path() / "not-a-folder", "");
  SoundEnvironment broken = environment_for(dir, (dir.path() / "bin").string());
  // No folder can be created below a regular file, so the sound files have nowhere to go.
  broken.temp_root = (dir.path() / "not-a-folder").string();
  UiSoundService silent(std::move(broken));
  EXPECT_FALSE(silent.setup().player.has_value());
  EXPECT_FALSE(silent.play(UiSound::Click).has_value());
}

TEST(UiSoundPlayers, RealAplayPlaysEveryFileOnTheNullDevice) {
  // A missing aplay fails the test instead of skipping it, and the macro returns from the test at
  // once.
  if (!fs::exists("/usr/bin/aplay")) GTEST_FAIL() << "aplay (alsa-utils) is not installed";
  TempFolder dir;
  fs::create_directories(dir.path() / "home");
  // aplay reads this file from HOME. The null device discards the samples, so no sound card is
  // needed.
  write_text(dir.path() / "home/.asoundrc", "pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
  fs::create_directories(dir.path() / "bin");
  fs::create_symlink("/usr/bin/aplay", dir.path() / "bin/aplay");
  SoundEnvironment env = environment_for(dir, (dir.path() / "bin").string());
  env.player_environment = {"HOME=" + (dir.path() / "home").string()};
  UiSoundService service(std::move(env));
  const SoundPlayerSetup& setup = service.setup();
  ASSERT_EQ(setup.player, "aplay");
  for (const std::string& wav : setup.files.paths) {
    SCOPED_TRACE(wav);
    // play gives back only a process id, so the test starts aplay itself, with the arguments the
    // service would use, to see how each run ends.
    ChildSpec spec;
    spec.program = *setup.player;
    spec.arguments = player_arguments(*setup.player, wav);
    spec.environment = {"HOME=" + (dir.path() / "home").string()};
    spec.search_path = (dir.path() / "bin").string();
    auto child = start_child(spec);
    ASSERT_TRUE(child.has_value()) << child.error().message;
    ChildPoll done = wait_for_child(child->pid);
    EXPECT_EQ(done.state, ChildState::Finished);
    EXPECT_EQ(done.exit_status, 0);
  }
}

}  // namespace
}  // namespace quobra
