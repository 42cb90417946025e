#pragma once
// What the browser's actions reach beyond the model: interface sounds, the
// clipboard, the window itself, the file chooser, opening a file in the
// window, the desktop opener and starting the archiver. The window implements
// it over the toolkit; tests record the calls. Called on the window thread.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/file_chooser.h"

namespace quobra {

// The interface sounds the actions play (their numbers in the sound set).
enum class BrowserSound : std::uint8_t { Click = 0, Pop = 3, Start = 4, Error = 7 };

struct ProgramStart {
  std::string program;      // absolute path
  std::string working_dir;  // the folder the child starts in
  std::vector<std::pair<std::string, std::string>> extra_environment;  // added to this process's
};

class BrowserHost {
 public:
  virtual ~BrowserHost() = default;
  virtual void play_sound(BrowserSound sound) = 0;
  virtual void copy_text(std::string_view text) = 0;
  virtual void close_window() = 0;
  // Fits the window's interface scale; `large` for the browser's layout.
  virtual void update_ui_scale(bool large) = 0;
  // The native single-file chooser: the chosen path, nothing when cancelled,
  // or why no chooser could be shown. The window does not draw meanwhile.
  virtual ChooserAnswer choose_file(std::string_view title, std::string_view filter_name,
                                    std::string_view extension) = 0;
  // Probes and lists a file in this window (no password).
  virtual void open_file_in_window(const std::string& path) = 0;
  // The archiver beside this program, or none.
  virtual std::optional<std::string> find_archiver_program() = 0;
  // Starts a program without waiting for it; the system's reason on failure.
  virtual std::expected<void, std::string> start_program(const ProgramStart& start) = 0;
  // Hands a path to the desktop's opener without waiting; failures are ignored.
  virtual void open_with_desktop(std::string_view path) = 0;
};

}  // namespace quobra
