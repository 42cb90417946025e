#pragma once
// The archiver window's extraction: the Extract dialog hands an
// ExtractRequest to a worker of the window's registry, which runs the extract
// executor with the window's fixed options and hands back an ExtractOutcome.
//
// A legal statement passes only when the user approved it in the dialog (the
// request carries it) or it was accepted before in this process: the job
// never accepts one on its own and never asks on a terminal, so an archive
// that gained a statement after the dialog opened is refused, not extracted
// unseen.
//
// spawn_extract_thread and take_finished_extraction run on the window's
// thread; the job's body shares only the progress counters, the cancel flag,
// the warning list, the accepted statements and the repaint handle with it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "job/job_options.h"
#include "toolkit/toolkit_context.h"
#include "util/background_job.h"
#include "util/secret_string.h"
#include "util/window_workers.h"

namespace quobra {

// What the dialog hands over; the job owns it once started.
struct ExtractRequest {
  std::string archive_path;  // the first volume, or the self-extracting file
  SecretString password;     // empty when none was typed
  std::string destination;   // as the dialog trimmed it; empty is passed on as empty
  std::optional<std::string> approved_statement;  // the statement the user approved in the dialog
  toolkit::RepaintHandle repaint;
};

struct ExtractSucceeded {
  std::string destination;
  std::uint64_t files = 0;            // files written
  std::vector<std::string> warnings;  // this extraction's only
};
struct ExtractFailed {
  std::string message;  // "Cancelled." after a cancel, whatever the executor said
};
using ExtractOutcome = std::variant<ExtractSucceeded, ExtractFailed>;

// A running extraction: the dialog keeps it and looks at it every frame.
struct RunningExtraction {
  std::shared_ptr<BackgroundJob<ExtractOutcome>> thread;
  WindowWorkers::WorkerId worker = 0;
  std::chrono::steady_clock::time_point started{};
};

// The extract command the window runs: every entry with its folders, into
// the destination (even an empty one), existing files kept and the new ones
// renamed, the given password (even empty), quiet, no statement accepted on
// the job's own authority.
JobOptions window_extract_options(const ExtractRequest& request);

// The job's body: empties the warning list, records the approved statement
// and runs the extract executor. The job's JobFrames ask the window for the
// frames of its start, of each move of its bar and of its end.
ExtractOutcome run_window_extract_job(const ExtractRequest& request);

// Clears the cancel flag and starts the job on a worker of `workers`, so
// that every close of the window cancels and joins it. The system's text when
// no thread could be started (shown as the dialog's message).
std::expected<RunningExtraction, std::string> spawn_extract_thread(WindowWorkers& workers, ExtractRequest request,
                                                                   const ThreadLauncher& launch = {});

// Never blocks: the outcome once the job's thread has ended (the worker then
// leaves the registry), else nothing. A body that failed unexpectedly gives
// "Internal error while extracting.".
std::optional<ExtractOutcome> take_finished_extraction(WindowWorkers& workers, RunningExtraction& running);

}  // namespace quobra
