#pragma once
// The extractor's side of the file-manager batches: the processes a file
// manager starts for one "Extract", "Extract here" or "Extract to" on several
// archives meet in the shell spool, and only the leader opens a window, on the
// whole selection. The spool protocol itself is the archiver's
// (gather_shell_batch); only the mode words and what the leader does differ.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/shell_batching.h"
#include "oxtel/state/extractor_launch.h"

namespace quobra {

// "extract", "extract-here", "extract-to": the spool folder's mode words.
std::string_view shell_batch_mode_word(ShellBatchMode mode);

// A selection to work through: existing regular files, each once, the
// leader's own first.
struct ShellBatch {
  ShellBatchMode mode = ShellBatchMode::Extract;
  std::vector<std::filesystem::path> paths;
};

// What the window is started with; the entry never sets more than one.
struct GuiStart {
  std::optional<std::filesystem::path> file;
  std::optional<ShellBatch> batch;
  std::optional<std::filesystem::path> sfx_program;
};

// Opens the window and runs it until it closes; the failure text when it
// cannot be opened.
using GuiRunner = std::function<std::expected<void, std::string>(GuiStart)>;

// Starts one more extractor process on one archive, without waiting; failures
// are ignored.
using ExtractProcessStarter = std::function<void(const std::filesystem::path& archive)>;

// The real starter: the running program with "--extract" and the path.
void start_extractor_on(const std::filesystem::path& archive);

struct BatchHost {
  GuiRunner run_gui;
  ExtractProcessStarter start_extract_process = start_extractor_on;
  ShellBatchOptions spool;
};

// Batches this process's absolute paths with the other processes of the same
// selection. A follower, an empty list, and a selection without one regular
// file end at once with success and no window. In mode Extract each archive
// gets a window of its own: the leader starts one more extractor per further
// archive (each of which batches again) and keeps the first.
std::expected<void, std::string> run_extract_shell_batch(ShellBatchMode mode,
                                                         std::vector<std::filesystem::path> paths,
                                                         const BatchHost& host);

}  // namespace quobra
