#pragma once
// The package thread of the extractor's package dialog: it unpacks one
// package with the request it was given and leaves exactly one outcome (the
// folder and the number of files written, the extraction's error text, or a
// panic caught at the thread's edge) in a slot it shares with the dialog.
// The thread joins the window's worker registry as it starts, so closing the
// window waits for it instead of ending the process under a half-written
// extraction (a closing window stops it first: the extraction ends
// "Cancelled." within a piece and removes the file it was writing); the
// dialog only looks at the slot, and a dialog that is closed or replaced
// simply stops looking. It publishes no progress.
//
// The slot is filled on the package thread and read on the window thread;
// everything else here belongs to the window thread.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "package/package_open.h"
#include "util/window_workers.h"

namespace quobra {

struct PackageExtracted {
  std::string destination;
  std::uint64_t files = 0;
};
struct PackageFailed {
  std::string text;  // the extraction's own message, shown unchanged
};
struct PackagePanicked {};
using PackageOutcome = std::variant<PackageExtracted, PackageFailed, PackagePanicked>;

// Written once by the thread, then read by the dialog.
class PackageResultSlot {
 public:
  // Package thread: stores the outcome; later calls are ignored.
  void fill(PackageOutcome outcome);
  // Window thread: the outcome has been stored (never blocks).
  bool filled() const { return filled_.load(std::memory_order_acquire); }
  // Window thread: the outcome, once; nothing before it is filled or after it was taken.
  std::optional<PackageOutcome> take();

 private:
  std::optional<PackageOutcome> outcome_;
  std::atomic<bool> filled_{false};
  bool taken_ = false;
};

// What unpacks the package; open_package outside tests.
using PackageExtraction = std::function<std::expected<PackageOpenResult, std::string>(const PackageOpenRequest&)>;

// The thread's body: runs the extraction and fills the slot (a throw counts
// as a panic), then lets go of the slot.
void package_job_main(PackageOpenRequest request, std::shared_ptr<PackageResultSlot> slot,
                      const PackageExtraction& extraction = {});

// Starts the package thread with a stop flag of its own in the request and
// hands it to `workers`; the slot the dialog polls, or the system's text when
// no thread could be started.
std::expected<std::shared_ptr<PackageResultSlot>, std::string> start_package_job(
    PackageOpenRequest request, WindowWorkers& workers, PackageExtraction extraction = {});

}  // namespace quobra
