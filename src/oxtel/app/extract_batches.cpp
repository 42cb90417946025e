#include "oxtel/app/extract_batches.h"

#include <system_error>

#include "launch/program_location.h"
#include "util/child_process.h"

namespace quobra {

namespace fs = std::filesystem;

std::string_view shell_batch_mode_word(ShellBatchMode mode) {
  switch (mode) {
    case ShellBatchMode::ExtractHere: return "extract-here";
    case ShellBatchMode::ExtractTo: return "extract-to";
    case ShellBatchMode::Extract: break;
  }
  return "extract";
}

void start_extractor_on(const fs::path& archive) {
  auto self = running_program_path();
  if (!self) return;
  ChildSpec spec;
  spec.program = self->string();
  spec.arguments = {"--extract", archive.string()};
  spec.environment = environment_snapshot();
  spec.errors = ChildStream::Inherit;
  // The child outlives this call by design; a window that stays open reaps
  // nothing, so the pid is left to the system when this process ends.
  (void)start_child(spec);
}

std::expected<void, std::string> run_extract_shell_batch(ShellBatchMode mode, std::vector<fs::path> paths,
                                                         const BatchHost& host) {
  if (paths.empty()) return {};
  auto gathered = gather_shell_batch(shell_batch_mode_word(mode), std::move(paths), host.spool);
  if (!gathered) return {};  // handed over to the leader

  ShellBatch batch{mode, {}};
  for (auto& path : *gathered) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) batch.paths.push_back(std::move(path));
  }
  if (batch.paths.empty()) return {};

  if (mode == ShellBatchMode::Extract) {
    for (std::size_t i = 1; i < batch.paths.size(); ++i) host.start_extract_process(batch.paths[i]);
    batch.paths.resize(1);
  }
  return host.run_gui(GuiStart{.file = std::nullopt, .batch = std::move(batch), .sfx_program = std::nullopt});
}

}  // namespace quobra
