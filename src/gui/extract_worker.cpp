/*
 * Runs one extraction body on its own thread and hands the result back through a slot that thread
 * and window share. The thread fills the slot, raises the finished flag and asks for a repaint;
 * the window's next poll sees the flag, joins, leaves the registry and takes the outcome.
 */
#include "gui/extract_worker.h"

#include <exception>
#include <system_error>

#include "util/progress_state.h"

namespace quobra {

std::unique_ptr<ExtractWorker> ExtractWorker::start(const ExtractJobBody& body, ExtractRequest request,
                                                    WorkerRegistry& registry) {
  if (!body) return nullptr;
  std::unique_ptr<ExtractWorker> worker(new ExtractWorker());
  worker->slot_ = std::make_shared<Slot>();
  worker->thread_ = std::make_shared<Thread>();
  toolkit::RepaintHandle repaint = request.repaint;
  try {
    worker->thread_->thread = std::thread(
        [body, slot = worker->slot_, repaint, request = std::move(request)]() mutable {
          std::optional<ExtractOutcome> outcome;
          try {
            outcome = body(std::move(request));
          } catch (...) {
            // Ended abnormally: the dialog says so; nothing is thrown further.
          }
          {
            std::lock_guard lock(slot->mutex);
            slot->outcome = std::move(outcome);
          }
          // Set after the outcome is stored and before the repaint is asked for, so the frame that
          // follows can already collect it.
          slot->finished.store(true, std::memory_order_release);
          repaint.request_repaint();
        });
  } catch (const std::system_error&) {
    return nullptr;
  }
  worker->registry_ = &registry;
  worker->id_ = registry.add({[] { CANCEL_REQUESTED.store(true); }, [thread = worker->thread_] { thread->join(); }});
  return worker;
}

std::optional<FinishedExtraction> ExtractWorker::take_if_finished() {
  if (!slot_ || !slot_->finished.load(std::memory_order_acquire)) return std::nullopt;
  thread_->join();
  registry_->remove(id_);
  FinishedExtraction finished;
  {
    std::lock_guard lock(slot_->mutex);
    finished.outcome = std::move(slot_->outcome);
  }
  // Without a slot, later polls return nothing, so the outcome is handed out once.
  slot_.reset();
  return finished;
}

}  // namespace quobra
