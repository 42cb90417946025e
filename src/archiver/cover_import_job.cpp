#include "archiver/cover_import_job.h"

#include <fmt/format.h>

#include <exception>

#include "picture/cover_import.h"

namespace quobra {

std::optional<std::string> CoverImport::start(WorkerRegistry& workers, const std::filesystem::path& file,
                                              std::function<void()> when_done, CoverImporter importer,
                                              const ThreadLauncher& launch) {
  drop();
  if (!importer) importer = [](const std::string& path) { return import_cover_picture(path); };
  auto thread = JobThread<CoverImportOutcome>::start(
      [importer = std::move(importer), path = file.string()]() -> CoverImportOutcome {
        try {
          return importer(path);
        } catch (const std::exception& error) {
          // Out of memory for a picture within the limits: the picture's fault as the user sees it.
          return std::unexpected(fmt::format("This picture cannot be read: {}", error.what()));
        }
      },
      launch, std::move(when_done));
  if (!thread) return thread.error();
  workers_ = &workers;
  thread_ = *thread;
  worker_ = workers.add({{}, [t = thread_] { t->wait(); }});
  return std::nullopt;
}

std::optional<CoverImportOutcome> CoverImport::take_finished() {
  if (!thread_ || !thread_->finished()) return std::nullopt;
  std::optional<CoverImportOutcome> outcome = thread_->take();  // the body catches what it throws
  workers_->remove(worker_);
  thread_.reset();
  return outcome;
}

// The registry is not touched: the dialog's state may outlive it when the
// window goes. The worker's entry holds its thread until the window closes.
void CoverImport::drop() { thread_.reset(); }

}  // namespace quobra
