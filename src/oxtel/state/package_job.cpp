/*
 * The thread body runs the extraction, turns its result, error text or exception into one outcome,
 * and publishes that through a slot shared with the window thread. Starting a job ties the
 * request's cancel pointer to a flag that the worker registry can raise. Within the body the order
 * matters: the request is cleared, the slot filled, then the window woken.
 */
#include "oxtel/state/package_job.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace quobra {

void PackageResultSlot::fill(PackageOutcome outcome) {
  // Relaxed is enough here because the flag is set by this same thread.
  if (filled_.load(std::memory_order_relaxed)) return;
  outcome_ = std::move(outcome);
  // Pairs with the acquire load in filled(): a reader that sees true also sees the outcome stored
  // above it.
  filled_.store(true, std::memory_order_release);
}

std::optional<PackageOutcome> PackageResultSlot::take() {
  if (!filled() || taken_) return std::nullopt;
  taken_ = true;
  return std::exchange(outcome_, std::nullopt);
}

void package_job_main(PackageOpenRequest request, std::shared_ptr<PackageResultSlot> slot,
                      const PackageExtraction& extraction) {
  PackageOutcome outcome = PackagePanicked{};
  try {
    auto result = extraction ? extraction(request) : open_package(request);
    if (result) outcome = PackageExtracted{std::move(result->destination), result->files};
    else outcome = PackageFailed{std::move(result.error())};
  } catch (...) {
    outcome = PackagePanicked{};
  }
  // The password goes before the dialog learns that the thread is done.
  const RepaintRequest wake = std::move(request.window);
  // The wake callback was moved out first, since this assignment replaces the whole request.
  request = PackageOpenRequest{};
  slot->fill(std::move(outcome));
  slot.reset();
  // Must follow fill(), so that the frame it asks for finds the outcome.
  if (wake) wake();  // the window shows the outcome without waiting for its next frame
}

std::expected<std::shared_ptr<PackageResultSlot>, std::string> start_package_job(PackageOpenRequest request,
                                                                                WindowWorkers& workers,
                                                                                PackageExtraction extraction) {
  auto slot = std::make_shared<PackageResultSlot>();
  // The flag lives as long as the thread and the registry's stop.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  request.cancel = stop.get();
  try {
    workers.adopt(std::thread([request = std::move(request), slot, stop, extraction = std::move(extraction)]() mutable {
                    package_job_main(std::move(request), std::move(slot), extraction);
                  }),
                  [stop] { stop->store(true); });
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
  return slot;
}

}  // namespace quobra
