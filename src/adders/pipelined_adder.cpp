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

namespace quobra {

namespace {

constexpr std::uint64_t kBatchSpoolMemory = 268435456;
constexpr std::uint64_t kMinEntrySpool = 1048576;
constexpr std::uint64_t kMaxEntrySpool = 33554432;

std::atomic<EntryWorkerProbe> g_entry_probe{nullptr};

struct EntryTask {
  std::string spill_path;
  const AddEntry* entry;
  const JobOptions* options;
  std::uint64_t memory_limit;
  EncodeFlags flags;
};

struct EntryResult {
  std::expected<EntryOutcome, CommandError> outcome =
      std::unexpected(CommandError{CommandErrorKind::Fatal, "Internal error while compressing."});
  std::unique_ptr<Spool> spool;
};

// The body of a worker; `buffer` is the worker thread's own read buffer.
EntryResult encode_file_to_spool(const EntryTask& task, std::vector<std::uint8_t>& buffer) {
  EntryResult result;
  result.spool = std::make_unique<Spool>(task.spill_path, task.memory_limit);
  if (buffer.size() != kAddReadBufferSize) buffer.assign(kAddReadBufferSize, 0);
  // The entry is done when its spool reaches the compressor, not when read.
  result.outcome = encode_entry(*result.spool, *task.entry, *task.options, task.flags, buffer, *result.spool);
  return result;
}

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
    tasks.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
      tasks.push_back({part_file_name(archive_path, first + i), &entries[order[first + i]], &options, limit, flags});
    std::vector<EntryResult> results(count);
    (*workers)->run(count, [&](std::size_t i) {
      try {
        if (EntryWorkerProbe probe = g_entry_probe.load()) probe(first + i);
        results[i] = encode_file_to_spool(tasks[i], buffers[i]);
      } catch (...) {
        results[i] = EntryResult{};
      }
    });

    for (EntryResult& result : results) {
      if (!result.outcome) return std::unexpected(result.outcome.error());
      auto content = Spool::finish(std::move(result.spool));
      if (!content) return std::unexpected(wrap_io_error(content.error(), "Write error"));
      if (auto appended = append_spool_content(std::move(*content), out); !appended)
        return std::unexpected(appended.error());
      if (!result.outcome->progress_line.empty()) {
        (void)write_stdout_text(result.outcome->progress_line + "\n");
      }
      add_outcome(stats, *result.outcome);
    }
  }
  return {};
}

}  // namespace quobra
