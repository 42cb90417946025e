#include "archiver/cover_import_job.h"

#include <fmt/format.h>

#include <exception>

#include "picture/cover_import.h"

namespace quobra {

std::optional<std::string> CoverImport::start(WindowWorkers& workers, const std::filesystem::path& file,
                                              std::function<void()> when_done, CoverImporter importer,
                                              const ThreadLauncher& launch) {
  drop();
  if (!importer)
    importer = [](const std::string& path, const std::atomic<bool>& stop) { return import_cover_picture(path, &stop); };
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto thread = BackgroundJob<CoverImportOutcome>::start(
      [importer = std::move(importer), path = file.string(), stop]() -> CoverImportOutcome {
        try {
          return importer(path, *stop);
        } catch (const std::exception& error) {
          // Out of memory for a picture within the limits: the picture's fault as the user sees it.
          return std::unexpected(fmt::format("This picture cannot be read: {}", error.what()));
        }
      },
      launch, std::move(when_done));
  if (!thread) return thread.error();
  workers_ = &workers;
  thread_ = *thread;
  stop_ = stop;
  worker_ = workers.add({[stop] { stop->store(true); }, [t = thread_] { t->wait(); }});
  return std::nullopt;
}

std::optional<CoverImportOutcome> CoverImport::take_finished() {
  if (!thread_ || !thread_->finished()) return std::nullopt;
  std::optional<CoverImportOutcome> outcome = thread_->take();  // the body catches what it throws
  // Only the window's close stops an import that is still the latest; its
  // "Cancelled." is nothing a dialog should show.
  const bool stopped = stop_->load();
  workers_->remove(worker_);
  thread_.reset();
  stop_.reset();
  if (stopped) return std::nullopt;
  return outcome;
}

// The registry is not touched: the dialog's state may outlive it when the
// window goes. The worker's entry holds its thread until the window closes.
void CoverImport::drop() {
  if (stop_) stop_->store(true);
  stop_.reset();
  thread_.reset();
}

}  // namespace quobra
