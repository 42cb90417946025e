#include "oxtel/app/extractor_entry.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "desktop/panic_report.h"
#include "desktop/path_registration.h"
#include "i18n/translate.h"
#include "launch/program_location.h"
#include "split/sfx_format.h"
#include "util/ascii_case.h"
#include "util/child_process.h"
#include "util/display_text.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

// Without arguments: the self-extractor screen when this program file carries
// an archive and the switch that turns that off is absent (also when empty).
std::expected<void, std::string> open_without_arguments(const ExtractorHost& host) {
  if (std::getenv("QUOBRA_GUI_NO_SFX") != nullptr) return host.batch.run_gui(GuiStart{});
  auto self = host.program_path();
  if (!self || !probe_sfx_trailer(self->string())) return host.batch.run_gui(GuiStart{});
  auto again = host.program_path();
  if (!again) return std::unexpected(again.error());
  return host.batch.run_gui(GuiStart{.file = std::nullopt, .batch = std::nullopt, .sfx_program = *again});
}

std::expected<void, std::string> run_road(std::span<const std::string> args, const ExtractorHost& host) {
  if (args.empty()) return open_without_arguments(host);
  // Only the comparison sees the lower-cased text; the word goes on as typed.
  const std::string word = ascii_lower(display_text(args[0]));
  if (word == "--add" || word == "--add-here") return host.forward(args);
  const auto rest = args.subspan(1);
  if (word == "--extract") return run_extract_shell_batch(ShellBatchMode::Extract, absolute_batch_paths(rest), host.batch);
  if (word == "--extract-here")
    return run_extract_shell_batch(ShellBatchMode::ExtractHere, absolute_batch_paths(rest), host.batch);
  if (word == "--extract-to")
    return run_extract_shell_batch(ShellBatchMode::ExtractTo, absolute_batch_paths(rest), host.batch);
  // Any other first argument is a file, byte for byte and as given.
  return host.batch.run_gui(GuiStart{.file = fs::path(args[0]), .batch = std::nullopt, .sfx_program = std::nullopt});
}

}  // namespace

std::vector<fs::path> absolute_batch_paths(std::span<const std::string> args) {
  return collect_absolute_paths(args);
}

std::expected<void, std::string> forward_to_archiver(std::span<const std::string> args) {
  auto archiver = find_archiver_program();
  if (!archiver) return std::unexpected(tr("Cannot find {} next to this program.", kArchiverProgramName));
  ChildSpec spec;
  spec.program = archiver->string();
  spec.arguments.assign(args.begin(), args.end());
  spec.environment = environment_snapshot();
  spec.output = ChildStream::Inherit;
  spec.errors = ChildStream::Inherit;
  auto started = start_child(spec);
  if (!started) return std::unexpected(started.error().message);
  // The archiver runs on after this process ends; nobody waits for it.
  return {};
}

int extractor_main(std::span<const std::string> args, const ExtractorHost& host) {
  install_quiet_panic_report();
  register_shell_path();
  auto outcome = run_road(args, host);
  if (outcome) return 0;
  std::fputs(fmt::format("Oxtel needs a graphical display: {}\n", outcome.error()).c_str(), stderr);
  return 2;
}

}  // namespace quobra
