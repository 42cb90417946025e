/*
 * Runs a package export on a background thread and lets the window poll for its outcome. Starting
 * it also registers a cancel and a join with the window's workers, and the polling call takes that
 * registration out again once the thread has ended, so each started export needs to be polled
 * until it yields.
 */
#include "archiver/package_export_job.h"

#include <atomic>
#include <utility>

#include "i18n/translate.h"

namespace quobra {

std::expected<RunningPackageExport, std::string> spawn_package_export(WindowWorkers& workers,
                                                                      PackageExportRequest request,
                                                                      PackageExporter exporter,
                                                                      const ThreadLauncher& launch) {
  if (!exporter) exporter = [](const PackageExportRequest& r) { return export_package(r); };
  // The body owns the request: it goes, password and all, when the body is dropped.
  // The window's frames come from the job's thread (JobFrames), not from the
  // exporter as well.
  RepaintRequest repaint = std::exchange(request.window, {});
  // The request carries only a raw pointer to the flag, so the job body and the registered cancel
  // each hold the shared pointer and keep it alive.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  request.cancel = stop.get();
  auto owned = std::make_shared<const PackageExportRequest>(std::move(request));
  auto thread = BackgroundJob<PackageExportOutcome>::start(
      [owned, stop, exporter = std::move(exporter)] { return exporter(*owned); }, launch, std::move(repaint));
  // Nothing is registered yet, so a failed start leaves the registry unchanged.
  if (!thread) return std::unexpected(thread.error());
  RunningPackageExport running;
  running.thread = *thread;
  running.worker = workers.add({[stop] { stop->store(true); }, [t = running.thread] { t->wait(); }});
  return running;
}

std::optional<PackageExportOutcome> take_finished_package_export(WindowWorkers& workers,
                                                                 RunningPackageExport& running) {
  // Once the outcome is taken, thread is empty and further polls return nothing.
  if (!running.thread || !running.thread->finished()) return std::nullopt;
  std::optional<PackageExportOutcome> outcome = running.thread->take();
  workers.remove(running.worker);
  running.thread.reset();
  // A finished job without a result becomes an error, because nullopt would read as still running.
  if (!outcome) return PackageExportOutcome{std::unexpected(tr("Internal error while packaging."))};
  return outcome;
}

}  // namespace quobra
