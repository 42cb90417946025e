#include "adders/pipelined_adder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "util/progress_state.h"
#include "util/stdout_text.h"
#include "workers/batch_workers.h"
#include "workers/spool.h"
#include "workers/spool_relay.h"

namespace quobra {

namespace {

constexpr std::uint64_t kBatchSpoolMemory = 268435456;
constexpr std::uint64_t kMinEntrySpool = 1048576;
constexpr std::uint64_t kMaxEntrySpool = 33554432;

std::atomic<EntryWorkerProbe> g_entry_probe{nullptr};

struct EntryTask {
  const AddEntry* entry;
  const JobOptions* options;
  EncodeFlags flags;
};

using EntryResult = std::expected<EntryOutcome, CommandError>;

EntryResult internal_error() {
  return std::unexpected(CommandError{CommandErrorKind::Fatal, "Internal error while compressing."});
}

// The body of a worker; `buffer` is the worker thread's own read buffer. The
// entry is done when its bytes reach the compressor, not when they are read
// into the spool.
EntryResult encode_file_to_relay(const EntryTask& task, SpoolRelay& relay, std::vector<std::uint8_t>& buffer) {
  if (buffer.size() != kAddReadBufferSize) buffer.assign(kAddReadBufferSize, 0);
  EntryResult result = encode_entry(relay, *task.entry, *task.options, task.flags, buffer, relay);
  if (!result && relay.spool_error()) result = std::unexpected(*relay.spool_error());
  if (auto finished = relay.finish_output(result.has_value()); !finished) result = std::unexpected(finished.error());
  return result;
}

// Waits for the launched round of a batch on every way out of it, before
// what its workers use goes.
class RoundGuard {
 public:
  explicit RoundGuard(BatchWorkers& workers) : workers_(workers) {}
  ~RoundGuard() { workers_.wait(); }
  RoundGuard(const RoundGuard&) = delete;
  RoundGuard& operator=(const RoundGuard&) = delete;

 private:
  BatchWorkers& workers_;
};

}  // namespace

std::size_t pipeline_batch_size(std::uint64_t threads, std::size_t entries) {
  const std::uint64_t n = std::min<std::uint64_t>(3 * threads, entries);
  return static_cast<std::size_t>(std::max<std::uint64_t>(n, 1));
}

std::uint64_t pipeline_spool_limit(std::size_t batch_size) {
  return std::clamp<std::uint64_t>(kBatchSpoolMemory / std::max<std::size_t>(batch_size, 1), kMinEntrySpool,
                                   kMaxEntrySpool);
}

void set_entry_worker_probe(EntryWorkerProbe probe) { g_entry_probe.store(probe); }

std::expected<void, CommandError> add_entries_pipelined(ByteWriter& out, const std::vector<AddEntry>& entries,
                                                        const std::vector<std::size_t>& order,
                                                        const JobOptions& options, EncodeFlags flags,
                                                        std::uint64_t threads, const std::string& archive_path,
                                                        AddStats& stats) {
  if (order.empty()) return {};
  const std::size_t batch_size = pipeline_batch_size(threads, order.size());
  const std::uint64_t limit = pipeline_spool_limit(batch_size);
  // One thread per entry of a batch, started once and reused by every batch.
  auto workers = BatchWorkers::start(batch_size);
  if (!workers)
    return command_fail(CommandErrorKind::Fatal, fmt::format("Cannot start a worker thread: {}", workers.error()));
  std::vector<std::vector<std::uint8_t>> buffers(batch_size);
  for (std::size_t first = 0; first < order.size(); first += batch_size) {
    if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
    const std::size_t count = std::min(batch_size, order.size() - first);
    std::vector<EntryTask> tasks;
    std::vector<std::unique_ptr<SpoolRelay>> relays;
    tasks.reserve(count);
    relays.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      tasks.push_back({&entries[order[first + i]], &options, flags});
      relays.push_back(std::make_unique<SpoolRelay>(out, part_file_name(archive_path, first + i), limit));
    }
    std::vector<EntryResult> results(count, internal_error());
    // The batch's first entry has the writer from its start; each later one
    // gets it when its turn comes, should its worker still be at it then.
    std::vector<char> given(count, 0);
    given[0] = relays[0]->give_writer();
    (*workers)->launch(count, [&](std::size_t i) {
      try {
        if (EntryWorkerProbe probe = g_entry_probe.load()) probe(first + i);
        results[i] = encode_file_to_relay(tasks[i], *relays[i], buffers[i]);
      } catch (...) {
        results[i] = internal_error();
      }
      relays[i]->end();
    });
    const RoundGuard round(**workers);

    // In entry order: an entry whose worker is still at it when its turn
    // comes writes the rest of its encoding into the writer as it reads its
    // file; one whose worker has finished is appended from its spool here.
    for (std::size_t i = 0; i < count; ++i) {
      if (i > 0) given[i] = relays[i]->give_writer();
      relays[i]->wait_ended();
      if (!results[i]) return std::unexpected(results[i].error());  // later spools go with their relays
      if (!given[i]) {
        auto content = Spool::finish(relays[i]->take_spool());
        if (!content) return std::unexpected(wrap_io_error(content.error(), "Write error"));
        if (auto appended = append_spool_content(std::move(*content), out); !appended)
          return std::unexpected(appended.error());
      }
      if (!results[i]->progress_line.empty()) (void)write_stdout_text(results[i]->progress_line + "\n");
      add_outcome(stats, *results[i]);
    }
  }
  return {};
}

}  // namespace quobra
