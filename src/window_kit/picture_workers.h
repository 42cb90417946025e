#pragma once
// Pictures decoded on threads of their own for the window thread: start()
// runs a decode on a new thread, whose result waits in the slot it returns
// and which asks the window for a frame when it is done. The owner keeps the
// slot of the result it still wants; dropping the slot drops the result.
// Threads that have finished are joined as new ones start (such a join does
// not wait), every thread when the owner goes.
//
// Window thread only; `decode` runs on the worker and must not touch the
// toolkit.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

class PictureWorkers {
 public:
  // One decode's result: the picture, or none when the bytes did not decode.
  class Slot {
   public:
    bool done() const { return done_.load(std::memory_order_acquire); }
    // The picture, once done(); taken out of the slot.
    std::optional<toolkit::RgbaImage> take();

   private:
    friend class PictureWorkers;
    std::mutex lock_;
    std::optional<toolkit::RgbaImage> image_;  // guarded by `lock_`
    std::atomic<bool> done_{false};
  };

  PictureWorkers() = default;
  PictureWorkers(const PictureWorkers&) = delete;
  PictureWorkers& operator=(const PictureWorkers&) = delete;
  ~PictureWorkers() { join(); }

  // Null when no thread could be started.
  std::shared_ptr<Slot> start(toolkit::RepaintHandle repaint, std::function<std::optional<toolkit::RgbaImage>()> decode);

  // Waits for every thread.
  void join();

 private:
  void reap_finished();

  std::vector<std::pair<std::shared_ptr<Slot>, std::thread>> threads_;
};

}  // namespace quobra
