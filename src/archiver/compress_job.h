#pragma once
// The archiver window's compression: dropped or chosen paths become one new
// native archive in the destination folder, written by the add executor on a
// worker of the window's registry while the window shows its progress. The
// job slot, CompressJob, is what the centre of the main screen shows.
//
// Everything here runs on the window's thread except the job's body, which
// shares only the process-wide progress counters, the cancel flag, the
// warning list and the repaint handle with it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "job/command_error.h"
#include "job/job_options.h"
#include "toolkit/toolkit_context.h"
#include "util/background_job.h"
#include "util/window_workers.h"

namespace quobra {

struct ArchiverApp;

// The window's compression slot: Idle, Running (one worker), Done (the
// archive written) or Failed (the message shown under the drop zone).
struct CompressJob {
  enum class State : std::uint8_t { Idle, Running, Done, Failed };
  State state = State::Idle;
  std::string message;           // Failed
  std::filesystem::path output;  // Running, Done: the file written (".run" for a self-extractor)

  // Running
  std::string label;               // the single item's name, or "{} items"
  std::vector<std::string> items;  // the paths given, to say why none could be added
  std::chrono::steady_clock::time_point started{};
  std::shared_ptr<BackgroundJob<CommandOutcome>> thread;
  WindowWorkers::WorkerId worker = 0;

  // Done
  std::uint64_t input_bytes = 0;
  std::uint64_t archive_bytes = 0;  // every volume, or the archive inside a self-extractor
  double seconds = 0;
  bool skipped = false;               // files were skipped with a warning
  std::vector<std::string> warnings;  // the add executor's, in order

  bool running() const { return state == State::Running; }
  static CompressJob failed(std::string text) {
    CompressJob job;
    job.state = State::Failed;
    job.message = std::move(text);
    return job;
  }
};

// The entry of drops, choosers and the start-up demo: checks and creates the
// trimmed destination, remembers it, picks a free name for the file actually
// written, and starts the job with the pills' volume and self-extractor
// choices. Nothing happens for no items or while a job runs; problems end in
// the slot as Failed.
void compress_into_destination(ArchiverApp& app, const std::vector<std::string>& items);

// Starts the job writing `output`. Without `apply_volume_options` (archives
// asked for by the file manager) the archive is never split nor made
// self-extracting. Nothing happens for no items or while a job runs. A thread
// that cannot be started leaves Failed with the system's text.
void start_compress_job(ArchiverApp& app, const std::vector<std::string>& items, const std::filesystem::path& output,
                        bool apply_volume_options);

// The add command the window runs: names only, trial filters, an existing
// file of the output name replaced, no password, quiet.
JobOptions window_create_options(const ArchiverApp& app, const std::vector<std::string>& items,
                                 const std::filesystem::path& output, bool apply_volume_options);

// The job's body: the add executor. The job's JobFrames ask the window for
// the frames of its start, its progress and its end.
CommandOutcome run_window_create_job(const JobOptions& options);

// One frame's look at the slot: a Running job whose thread has ended becomes
// Done or Failed (with its sound). Never blocks; true when it collected one.
bool collect_finished_compression(ArchiverApp& app);

// The size of a written archive: the archive inside a self-extractor, or the
// file, plus volumes 2, 3, ... up to the first missing one.
std::uint64_t written_archive_bytes(const std::filesystem::path& output);

// What the window says when the add command found nothing it could add:
// for a single item, its name (safe to show, shortened in the middle so that
// the whole line fits the 70 characters the drop zone shows) and the reason,
// translated; for several, the command's own sentence, translated. Reads the
// item's status again, without following a link.
std::string nothing_to_add_message(const std::vector<std::string>& items);

// "{} items", or the last component of the single item (empty for a root).
std::string compress_job_label(const std::vector<std::string>& items);

}  // namespace quobra
