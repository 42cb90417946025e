#pragma once
// A dialog's cover import (read, decode, scale, crop, JPEG encode: up to a
// second for a camera's photo) on a worker of the window's registry, so the
// window keeps drawing while it runs and every close of the window waits for
// it. The import carries a stop flag of its own: the registry's cancel (every
// close of the window) sets it and the import gives up within a few rows, so
// the close waits for a few milliseconds, not for the whole picture. The
// import writes no file, so a stopped one leaves nothing behind.
//
// One import counts at a time: a newer start, drop() or destroying the
// CoverImport stops one still running and drops its result; its worker is
// joined by the registry when the window closes (closing a dialog never
// waits for it).
//
// Window thread only; `workers` must outlive every call but the destructor
// (the dialog's state may go after the window's registry). The worker shares
// only its result slot and the repaint request.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/background_job.h"
#include "util/window_workers.h"

namespace quobra {

// The cover's JPEG bytes, or the import's finished message.
using CoverImportOutcome = std::expected<std::vector<std::uint8_t>, std::string>;
// What the worker runs with its stop flag; the window runs
// import_cover_picture, tests their own.
using CoverImporter = std::function<CoverImportOutcome(const std::string& path, const std::atomic<bool>& stop)>;

class CoverImport {
 public:
  CoverImport() = default;
  CoverImport(const CoverImport&) = delete;
  CoverImport& operator=(const CoverImport&) = delete;
  ~CoverImport() { drop(); }

  // Starts importing `file`; `when_done` runs on the worker once its result
  // can be taken (the window asks for the frame that takes it). The system's
  // text when no thread could be started, and nothing then runs.
  std::optional<std::string> start(WindowWorkers& workers, const std::filesystem::path& file,
                                   std::function<void()> when_done, CoverImporter importer = {},
                                   const ThreadLauncher& launch = {});
  // Never blocks: the outcome once the latest import has ended, else nothing;
  // nothing too for one the registry's cancel stopped (it then stops running).
  std::optional<CoverImportOutcome> take_finished();
  // No import, and no result to come: a running one is asked to stop.
  void drop();
  // Waits until the latest import has ended (tests and benchmarks; the
  // window never waits).
  void wait() {
    if (thread_) thread_->wait();
  }
  // Between start() and the taking or dropping of its result.
  bool running() const { return thread_ != nullptr; }

 private:
  WindowWorkers* workers_ = nullptr;
  std::shared_ptr<BackgroundJob<CoverImportOutcome>> thread_;
  std::shared_ptr<std::atomic<bool>> stop_;  // the running import's; the worker holds it too
  WindowWorkers::WorkerId worker_ = 0;
};

}  // namespace quobra
