/*
 * Carries one extraction from the window to a worker thread and back. spawn_extract_thread starts
 * the body and registers it with the window's workers; the body turns the request into job
 * options, runs the executor and sums up the result from the process-wide counters and warnings.
 * The window then polls take_finished_extraction until it gives the outcome.
 */
#include "archiver/extract_job.h"

#include "commands/extract_command.h"
#include "i18n/translate.h"
#include "legal/legal_statement.h"
#include "util/display_text.h"
#include "util/job_frames.h"
#include "util/progress_state.h"

namespace quobra {

JobOptions window_extract_options(const ExtractRequest& request) {
  JobOptions options;
  options.volume_size = std::nullopt;
  options.archive_path = request.archive_path;
  options.destination_dir = request.destination;
  options.password.kind = PasswordRequestKind::Given;
  options.password.given = request.password.clone();
  options.level_mode = LevelMode::Maximum;
  options.zstd_level = 0;
  options.threads = 0;
  options.quiet = true;
  // Only what the user approved in the dialog, or accepted before, passes.
  options.accept_legal = false;
  options.make_sfx = false;
  options.path_mode = PathMode::FullPaths;
  options.filter_mode = FilterMode::Trial;
  options.overwrite_mode = OverwriteMode::Rename;
  options.command = CommandCode::ExtractWithPaths;
  return options;
}

ExtractOutcome run_window_extract_job(const ExtractRequest& request) {
  clear_warnings();
  if (request.approved_statement) remember_accepted_statement(request.archive_path, *request.approved_statement);
  CommandOutcome outcome = extract_archive(window_extract_options(request));
  if (!outcome) {
    // The flag is looked at only after a failure: a cancel that comes too late to stop the
    // executor still reports success.
    if (CANCEL_REQUESTED.load()) return ExtractFailed{tr("Cancelled.")};
    return ExtractFailed{outcome.error().message};
  }
  return ExtractSucceeded{request.destination, FILES_DONE.load(), warnings_snapshot()};
}

std::expected<RunningExtraction, std::string> spawn_extract_thread(WindowWorkers& workers, ExtractRequest request,
                                                                   const ThreadLauncher& launch) {
  // Must come before the start. Cleared inside the body, it could wipe out a cancel made while the
  // thread was starting.
  CANCEL_REQUESTED.store(false);
  // The body holds this pointer, so the request lives as long as the body needs it.
  auto owned = std::make_shared<const ExtractRequest>(std::move(request));
  auto thread = BackgroundJob<ExtractOutcome>::start([owned] { return run_window_extract_job(*owned); }, launch,
                                                     [repaint = owned->repaint] { repaint.request_repaint(); },
                                                     percent_progress_figure);
  if (!thread) return std::unexpected(thread.error());
  RunningExtraction running;
  running.thread = *thread;
  // The wait callback has its own reference to the job, independent of the caller's
  // RunningExtraction.
  running.worker = workers.add({[] { CANCEL_REQUESTED.store(true); }, [t = running.thread] { t->wait(); }});
  running.started = std::chrono::steady_clock::now();
  return running;
}

std::optional<ExtractOutcome> take_finished_extraction(WindowWorkers& workers, RunningExtraction& running) {
  if (!running.thread || !running.thread->finished()) return std::nullopt;
  std::optional<ExtractOutcome> outcome = running.thread->take();
  workers.remove(running.worker);
  // From now on a further call returns nothing, so an outcome is delivered once.
  running.thread.reset();
  if (!outcome) return ExtractOutcome{ExtractFailed{tr("Internal error while extracting.")}};
  return outcome;
}

}  // namespace quobra
