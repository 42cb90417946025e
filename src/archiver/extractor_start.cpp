/*
 * Starts the extractor as a child process and reports the outcome in words the window can show.
 * The overload without an ExtractorStart fills one from the live process and passes it on to the
 * other, which checks that a program was found, spawns it and asks the window to close only after
 * that worked.
 */
#include "archiver/extractor_start.h"

#include "i18n/translate.h"
#include "launch/program_location.h"
#include "util/child_process.h"

namespace quobra {

namespace {

constexpr std::string_view kSwitchedMark = "QUOBRA_SFX_SWITCHED";

// Earlier entries for the mark go out before the new one is appended, so the child sees it once:
// QUOBRA_SFX_SWITCHED=0 is replaced by QUOBRA_SFX_SWITCHED=1.
std::vector<std::string> switched_environment(std::vector<std::string> environment) {
  std::erase_if(environment, [](const std::string& entry) {
    // The '=' keeps variables whose names merely begin with the mark, and the size test before it
    // keeps the index in range.
    return entry.starts_with(kSwitchedMark) && entry.size() > kSwitchedMark.size() &&
           entry[kSwitchedMark.size()] == '=';
  });
  environment.push_back(std::string(kSwitchedMark) + "=1");
  return environment;
}

// The spawn helper's message names the program itself; the window's message
// wants only the system's reason after it.
std::string system_reason(const ChildError& error, const std::string& program) {
  std::string prefix = "Cannot start '" + program + "': ";
  if (error.message.starts_with(prefix)) return error.message.substr(prefix.size());
  return error.message;
}

}  // namespace

std::optional<std::string> launch_extractor(const ExtractorStart& start, const std::string& text, bool pass_path) {
  if (!start.program) return tr("Cannot find {} next to this program.", "Oxtel");
  std::string program = start.program->string();
  ChildSpec spec;
  spec.program = program;
  if (pass_path) spec.arguments.push_back(text);
  spec.environment = switched_environment(start.environment);
  spec.working_folder = start.program->parent_path().string();
  spec.output = ChildStream::Inherit;
  spec.errors = ChildStream::Inherit;
  auto child = start_child(spec);
  if (!child) return tr("Cannot start {}: {}", program, system_reason(child.error(), program));
  // The extractor lives on after this process; the system collects it then.
  if (start.close_window) start.close_window();
  return std::nullopt;
}

std::optional<std::string> launch_extractor(std::function<void()> close_window, const std::string& text,
                                            bool pass_path) {
  return launch_extractor(ExtractorStart{find_extractor_program(), environment_snapshot(), std::move(close_window)},
                          text, pass_path);
}

}  // namespace quobra
