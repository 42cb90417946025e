#pragma once
// The CREATE PACKAGE dialog's export on a worker thread of the window's
// registry, so that every close of the window waits for it: a package being
// written when the window closes is finished (or its temporary file removed)
// before the process ends, never left half-written under a temporary name.
// The export carries a stop flag of its own: the registry's cancel (every
// close of the window) sets it, the export ends "Cancelled." within a piece
// and removes its temporary, and the join waits for that.
//
// spawn_package_export and take_finished_package_export run on the window's
// thread; the worker owns its request (the password in it is wiped when the
// worker drops it) and shares only its result and the repaint request.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "package/package_export.h"
#include "util/background_job.h"
#include "util/window_workers.h"

namespace quobra {

using PackageExportOutcome = std::expected<PackageExportResult, std::string>;
// What the worker runs; the window runs export_package, tests their own.
using PackageExporter = std::function<PackageExportOutcome(const PackageExportRequest&)>;

struct RunningPackageExport {
  std::shared_ptr<BackgroundJob<PackageExportOutcome>> thread;
  WindowWorkers::WorkerId worker = 0;
};

// The system's text when no thread could be started.
std::expected<RunningPackageExport, std::string> spawn_package_export(WindowWorkers& workers,
                                                                      PackageExportRequest request,
                                                                      PackageExporter exporter,
                                                                      const ThreadLauncher& launch = {});

// Never blocks: the outcome once the worker has ended (it then leaves the
// registry), else nothing. A worker that failed unexpectedly gives
// "Internal error while packaging.".
std::optional<PackageExportOutcome> take_finished_package_export(WindowWorkers& workers, RunningPackageExport& running);

}  // namespace quobra
