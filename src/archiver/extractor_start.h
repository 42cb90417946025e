#pragma once
// Handing work to the extractor: the switch button, "open in the extractor"
// and a dropped sound bank all start the extractor found beside this program
// as an independent process, marked as opened by a switch, and then close
// this window. The extractor is never waited for.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quobra {

struct ExtractorStart {
  // The extractor's executable, as find_extractor_program() gives it.
  std::optional<std::filesystem::path> program;
  // This process's environment; QUOBRA_SFX_SWITCHED=1 is added to it.
  std::vector<std::string> environment;
  // Asks the window to close; called only after the extractor runs.
  std::function<void()> close_window;
};

// Starts the extractor, with `text` as its one argument when pass_path is
// set. Nothing when it runs and the window was asked to close; otherwise the
// translated message for the failed job slot, and the window stays open.
std::optional<std::string> launch_extractor(const ExtractorStart& start, const std::string& text, bool pass_path);

// The same with the program beside this one and the live environment.
std::optional<std::string> launch_extractor(std::function<void()> close_window, const std::string& text,
                                            bool pass_path);

}  // namespace quobra
