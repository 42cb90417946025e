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

RunningJob::RunningJob(JobKind job_kind, std::string job_text, std::move_only_function<JobMsg()> body)
    : kind(job_kind), text(std::move(job_text)), started(std::chrono::steady_clock::now()),
      slot_(std::make_shared<Slot>()) {
  thread_ = std::thread([slot = slot_, body = std::move(body)]() mutable {
    try {
      slot->message = body();
    } catch (...) {
      slot->message = job_failed({CommandErrorKind::Fatal, tr("Internal error.")});
    }
    // The body's record (paths, passwords) is released before the window
    // can see the job as finished.
    body = {};
    slot->done.store(true, std::memory_order_release);
    std::lock_guard lock(slot->frames_lock);
    if (slot->frames) slot->frames->finished();
  });
}

void RunningJob::ask_frames(JobFrames::Wake wake, JobFrames::Figure figure) {
  if (!slot_ || !wake) return;
  std::lock_guard lock(slot_->frames_lock);
  if (std::exchange(slot_->asked, true)) return;
  // Under the lock the job's thread either has not looked for the frames
  // yet (it will find them and ask for the end) or has already ended.
  if (slot_->done.load(std::memory_order_acquire))
    wake();
  else
    slot_->frames.emplace(std::move(wake), std::move(figure));
}

RunningJob::~RunningJob() {
  if (thread_.joinable()) thread_.join();
}

RunningJob& RunningJob::operator=(RunningJob&& other) noexcept {
  if (this != &other) {
    if (thread_.joinable()) thread_.join();
    kind = other.kind;
    text = std::move(other.text);
    started = other.started;
    slot_ = std::move(other.slot_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

bool RunningJob::finished() const { return slot_ && slot_->done.load(std::memory_order_acquire); }

JobMsg RunningJob::join() {
  if (thread_.joinable()) thread_.join();
  if (!slot_ || !slot_->message) return job_failed({CommandErrorKind::Fatal, tr("Internal error.")});
  JobMsg message = std::move(*slot_->message);
  slot_->message.reset();
  return message;
}

}  // namespace quobra
