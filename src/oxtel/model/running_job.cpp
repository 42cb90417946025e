/*
 * Runs one job body in the background: the constructor starts it, finished() polls and join()
 * collects the message. Retiring hands both of these steps to the window's workers.
 */
#include "oxtel/model/running_job.h"

#include <utility>

#include "i18n/translate.h"
#include "util/progress_state.h"

namespace quobra {

void reset_shared_progress() {
  CANCEL_REQUESTED.store(false);
  BYTES_DONE.store(0);
  BYTES_TOTAL.store(0);
  clear_warnings();
}

RunningJob::RunningJob(JobStart start, JobFrames::Wake wake, JobFrames::Figure figure)
    : kind(start.kind), text(std::move(start.text)), started(std::chrono::steady_clock::now()) {
  auto job = BackgroundJob<JobMsg>::start(std::move(start.body), {}, std::move(wake), std::move(figure));
  // If the start failed, job_ stays null; finished() is then true at once and join() returns the
  // Fatal message.
  if (job) job_ = std::move(*job);
}

bool RunningJob::finished() const { return !job_ || job_->finished(); }

JobMsg RunningJob::join() {
  std::optional<JobMsg> message = job_ ? job_->take() : std::nullopt;
  if (!message) return job_failed({CommandErrorKind::Fatal, tr("Internal error.")});
  return std::move(*message);
}

void retire_running_job(WindowWorkers& workers, RunningJob job) {
  // Shared because both callbacks below need the same move-only job.
  auto retired = std::make_shared<RunningJob>(std::move(job));
  workers.add({{}, [retired] { (void)retired->join(); }}, [retired] { return retired->finished(); });
}

}  // namespace quobra
