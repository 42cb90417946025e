/*
 * Runs each decode on its own thread and hands the picture over through a slot both sides share:
 * the worker stores it and raises a flag, and the window thread checks the flag before taking it.
 */
#include "window_kit/picture_workers.h"

#include <system_error>

namespace quobra {

std::optional<toolkit::RgbaImage> PictureWorkers::Slot::take() {
  std::lock_guard guard(lock_);
  return std::exchange(image_, std::nullopt);
}

std::shared_ptr<PictureWorkers::Slot> PictureWorkers::start(
    toolkit::RepaintHandle repaint, std::function<std::optional<toolkit::RgbaImage>()> decode) {
  reap_finished();
  auto slot = std::make_shared<Slot>();
  auto body = [slot, repaint = std::move(repaint), decode = std::move(decode)] {
    std::optional<toolkit::RgbaImage> image = decode();
    {
      std::lock_guard guard(slot->lock_);
      slot->image_ = std::move(image);
    }
    // Raised once the image is stored and before the repaint request, so the frame asked for finds
    // done() true.
    slot->done_.store(true, std::memory_order_release);
    repaint.request_repaint();
  };
  try {
    threads_.emplace_back(slot, std::thread(std::move(body)));
  } catch (const std::system_error&) {
    return nullptr;
  }
  return slot;
}

void PictureWorkers::reap_finished() {
  std::erase_if(threads_, [](auto& worker) {
    if (!worker.first->done()) return false;
    worker.second.join();  // it has returned: the join does not wait
    return true;
  });
}

void PictureWorkers::join() {
  // Nothing interrupts a decode, so this can last as long as the slowest one.
  for (auto& worker : threads_) worker.second.join();
  threads_.clear();
}

}  // namespace quobra
