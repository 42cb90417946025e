#pragma once
// The Extract dialog's worker: what the dialog hands to the extraction thread,
// what the thread hands back, and the thread itself.
//
// An ExtractWorker runs one extraction body on a thread of its own. The
// window thread polls it without blocking and joins it only once it has
// finished; the thread is also registered with the window's WorkerRegistry,
// so every close of the window cancels and joins it, even when the dialog
// that started it is gone. The registry must outlive every poll.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "gui/worker_registry.h"
#include "toolkit/toolkit_context.h"
#include "util/secret_string.h"

namespace quobra {

// Owned by the extraction thread once started; the password is wiped when the
// request is dropped.
struct ExtractRequest {
  std::filesystem::path archive_path;
  SecretString password;
  std::string destination;                      // trimmed by the dialog
  std::optional<std::string> legal_statement;   // the statement the user approved
  toolkit::RepaintHandle repaint;
};

struct ExtractSucceeded {
  std::string destination;
  std::uint64_t files = 0;
  std::vector<std::string> warnings;
};
struct ExtractFailed {
  std::string message;
};
using ExtractOutcome = std::variant<ExtractSucceeded, ExtractFailed>;

// The extraction itself, run on the worker thread.
using ExtractJobBody = std::function<ExtractOutcome(ExtractRequest)>;

// How a collected worker ended: its outcome, or nothing when the body threw.
struct FinishedExtraction {
  std::optional<ExtractOutcome> outcome;
};

class ExtractWorker {
 public:
  // Starts the thread; nothing when it cannot be started.
  static std::unique_ptr<ExtractWorker> start(const ExtractJobBody& body, ExtractRequest request,
                                              WorkerRegistry& registry);
  ExtractWorker(const ExtractWorker&) = delete;
  ExtractWorker& operator=(const ExtractWorker&) = delete;
  ~ExtractWorker() = default;

  // Nothing while the thread runs; once it has ended, joins it, leaves the
  // registry and gives how it ended.
  std::optional<FinishedExtraction> take_if_finished();

 private:
  struct Slot {
    std::mutex mutex;
    std::optional<ExtractOutcome> outcome;
    std::atomic<bool> finished{false};
  };
  struct Thread {
    std::thread thread;
    std::once_flag joined;
    void join() {
      std::call_once(joined, [this] {
        if (thread.joinable()) thread.join();
      });
    }
    ~Thread() { join(); }
  };
  ExtractWorker() = default;

  std::shared_ptr<Slot> slot_;
  std::shared_ptr<Thread> thread_;
  WorkerRegistry* registry_ = nullptr;
  WorkerRegistry::WorkerId id_ = 0;
};

}  // namespace quobra
