/*
 * Compresses planned groups of entries into an archive, one block to a group, then writes a
 * closing block. add_entries_parallel either codes the groups one after another straight into the
 * sink, or has workers code each into its own spool. In the threaded case only the calling thread
 * touches the sink: it appends the finished spools in plan order, so it does not matter which
 * worker ends first. Workers add to BYTES_WRITTEN as they code, so the append has to take those
 * bytes off again.
 */
#include "adders/parallel_adder.h"

#include "util/stdout_text.h"
#include "workers/batch_workers.h"
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "engine/block_writer.h"
#include "qob_format/entry_record_writer.h"
#include "util/progress_state.h"
#include "workers/batch_workers.h"
#include "workers/memory_budget.h"
#include "workers/spool.h"

namespace quobra {

namespace {

// Called on the worker's side with the group's index, just before that group is compressed; null
// means no call. The sequential path does not use it.
std::atomic<GroupWorkerProbe> g_worker_probe{nullptr};

std::unexpected<CommandError> internal_error() {
  return command_fail(CommandErrorKind::Fatal, "Internal error while compressing.");
}

void print_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  (void)write_stdout_text(text);
}

// A group's coded bytes, published in BYTES_WRITTEN as the worker produces
// them, so the ratio, size and time left are known from the first seconds
// and not only when the group is appended.
class PublishedOutput final : public ByteWriter {
 public:
  explicit PublishedOutput(ByteWriter& out) : out_(out) {}
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    // Bytes are counted only once the write has succeeded, so a failed one leaves the total alone.
    if (auto put = out_.write_all(data); !put) return put;
    BYTES_WRITTEN.fetch_add(data.size(), std::memory_order_relaxed);
    return {};
  }

 private:
  ByteWriter& out_;
};

// Appends a group already counted by PublishedOutput: what the archive's
// counting layer adds again is taken off first.
class AlreadyPublished final : public ByteWriter {
 public:
  explicit AlreadyPublished(ByteWriter& out) : out_(out) {}
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    withhold_progress(BYTES_WRITTEN, data.size());
    return out_.write_all(data);
  }

 private:
  ByteWriter& out_;
};

// What a worker needs for one group. The pointers are borrowed from the arguments of
// add_groups_threaded, so the plan, entries and options must outlive the run.
struct GroupTask {
  std::string spill_path;
  const PlannedGroup* group;
  const std::vector<AddEntry>* entries;
  const JobOptions* options;
  std::uint64_t memory_limit;
  EncodeFlags flags;
};

struct GroupOutput {
  std::vector<std::string> lines;
  AddStats stats;
};

// Starts out as a failure, so a slot that no worker has filled reads as an internal error and not
// as an empty success.
struct GroupResult {
  std::expected<GroupOutput, CommandError> output = internal_error();
  std::unique_ptr<Spool> spool;  // remove-on-drop still set
};

// Codes the entries of one group into an open block of `encoder`, and
// collects (threaded) or prints (sequential) their lines.
std::expected<void, CommandError> encode_group_entries(BlockEncoder& encoder, const PlannedGroup& group,
                                                       const std::vector<AddEntry>& entries,
                                                       const JobOptions& options, EncodeFlags flags,
                                                       GroupOutput& output, bool print_now) {
  std::vector<std::uint8_t> buffer(kAddReadBufferSize);
  for (std::size_t index : group.entries) {
    if (CANCEL_REQUESTED.load()) return fail_cancelled();
    auto outcome = encode_entry(encoder, entries[index], options, flags, buffer);
    if (!outcome) return std::unexpected(outcome.error());
    add_outcome(output.stats, *outcome);
    // The stats are added before this test, as an entry without a line still counts.
    if (outcome->progress_line.empty()) continue;
    if (print_now) print_lines({outcome->progress_line});
    else output.lines.push_back(std::move(outcome->progress_line));
  }
  return {};
}

GroupResult compress_group(const GroupTask& task) {
  GroupResult result;
  result.spool = std::make_unique<Spool>(task.spill_path, task.memory_limit);
  // Covers the coder's estimate plus the spool's limit. Being declared before the encoder, the
  // lease is destroyed after it, on every way out.
  MemoryBudget::Lease held =
      worker_memory_budget().acquire(coder_memory_estimate(task.group->codec) + task.memory_limit);
  GroupOutput output;
  PublishedOutput published(*result.spool);
  BlockEncoder encoder(published);
  if (auto started = encoder.start_block(task.group->codec); !started) {
    result.output = std::unexpected(wrap_io_error(started.error(), "Cannot start compressor"));
    return result;
  }
  if (auto coded = encode_group_entries(encoder, *task.group, *task.entries, *task.options,
                                        task.flags, output, false);
      !coded) {
    result.output = std::unexpected(coded.error());
    return result;
  }
  if (auto done = encoder.finish_block(); !done) {
    result.output = std::unexpected(wrap_io_error(done.error(), "Cannot finish compressor"));
    return result;
  }
  // Set only after finish_block, so a result that holds a value has a complete block in its spool.
  result.output = std::move(output);
  return result;
}

// A counter added to AddStats needs a line here too, or the threaded totals lose it while the
// sequential ones, which do not pass through here, keep it.
void add_stats(AddStats& total, const AddStats& more) {
  total.entries_written += more.entries_written;
  total.bytes += more.bytes;
  total.media_filtered += more.media_filtered;
  total.recompressed += more.recompressed;
  total.skipped += more.skipped;
}

// The closing block carries the entry count and has a codec of its own. It ends with
// finish_block_stream in place of finish_block, as no block follows it.
std::expected<void, CommandError> write_end_block(ArchiveSink& sink, std::uint64_t entries_written) {
  BlockEncoder encoder(sink);
  if (auto started = encoder.start_block(kEndBlockCodec); !started)
    return std::unexpected(wrap_io_error(started.error(), "Cannot start compressor"));
  if (auto put = write_end_record(encoder, entries_written); !put)
    return std::unexpected(wrap_io_error(put.error(), "Write error"));
  if (auto done = encoder.finish_block_stream(); !done)
    return std::unexpected(wrap_io_error(done.error(), "Cannot finish archive"));
  return {};
}

std::expected<AddStats, CommandError> add_groups_sequential(ArchiveSink& sink, const MaximumPlan& plan,
                                                            const std::vector<AddEntry>& entries,
                                                            const JobOptions& options, EncodeFlags flags) {
  GroupOutput totals;
  // One encoder serves the groups in turn, each between its own start_block and finish_block.
  // Lines are printed at once, so totals.lines stays empty.
  BlockEncoder encoder(sink);
  for (const PlannedGroup& group : plan.groups) {
    if (CANCEL_REQUESTED.load()) return fail_cancelled();
    if (auto started = encoder.start_block(group.codec); !started)
      return std::unexpected(wrap_io_error(started.error(), "Cannot start compressor"));
    if (auto coded = encode_group_entries(encoder, group, entries, options, flags, totals, true);
        !coded)
      return std::unexpected(coded.error());
    if (auto done = encoder.finish_block(); !done)
      return std::unexpected(wrap_io_error(done.error(), "Cannot finish compressor"));
  }
  return totals.stats;
}

std::expected<AddStats, CommandError> add_groups_threaded(ArchiveSink& sink, const MaximumPlan& plan,
                                                          const std::vector<AddEntry>& entries,
                                                          const JobOptions& options, EncodeFlags flags,
                                                          const std::string& archive_path) {
  const std::size_t count = plan.groups.size();
  const std::uint64_t limit = group_spool_limit(count);
  std::vector<GroupTask> tasks;
  tasks.reserve(count);
  for (std::size_t n = 0; n < count; ++n)
    tasks.push_back({part_file_name(archive_path, n), &plan.groups[n], &entries, &options, limit,
                     flags});
  // Sized up front, so that each task assigns only its own slot and the slots need no lock;
  // resizing during the run would break that.
  std::vector<GroupResult> results(count);
  auto workers = BatchWorkers::start(count);
  if (!workers)
    return command_fail(CommandErrorKind::Fatal, fmt::format("Cannot start a worker thread: {}", workers.error()));
  (*workers)->run(count, [&tasks, &results](std::size_t n) {
    // An exception is caught here and becomes the internal error of its own group, leaving the
    // other slots as they are.
    try {
      if (GroupWorkerProbe probe = g_worker_probe.load()) probe(n);
      results[n] = compress_group(tasks[n]);
    } catch (...) {
      results[n] = GroupResult{};  // drops a Spool that the failure left behind
    }
  });

  AddStats totals;
  // The slots may be read only once the run is over. The first failed group in plan order decides
  // the error, even if a later group failed sooner; those before it are already in the sink.
  for (GroupResult& result : results) {
    if (!result.output) return std::unexpected(result.output.error());  // later results drop their part files
    auto content = Spool::finish(std::move(result.spool));
    if (!content) return std::unexpected(wrap_io_error(content.error(), "Write error"));
    AlreadyPublished counted_before(sink);
    if (auto appended = append_spool_content(std::move(*content), counted_before); !appended)
      return std::unexpected(appended.error());
    print_lines(result.output->lines);
    add_stats(totals, result.output->stats);
  }
  return totals;
}

}  // namespace

std::uint64_t group_spool_limit(std::size_t groups) { return worker_spool_limit(groups); }

std::uint64_t coder_memory_estimate(CodecSpec spec) { return block_encoder_memory(spec); }

void set_group_worker_probe(GroupWorkerProbe probe) { g_worker_probe.store(probe); }

std::expected<ParallelAddResult, CommandError> add_entries_parallel(std::unique_ptr<ArchiveSink> sink,
                                                                    const MaximumPlan& plan,
                                                                    const std::vector<AddEntry>& entries,
                                                                    const JobOptions& options, EncodeFlags flags,
                                                                    bool threaded, const std::string& archive_path) {
  // Threads need at least two groups: a plan with one or none takes the sequential path even when
  // threaded is set, with no workers or part files.
  auto stats = threaded && plan.groups.size() >= 2
                   ? add_groups_threaded(*sink, plan, entries, options, flags, archive_path)
                   : add_groups_sequential(*sink, plan, entries, options, flags);
  (void)flush_stdout_text();
  // Tested after the flush, so that lines printed before a failure are still pushed out.
  if (!stats) return std::unexpected(stats.error());
  // Catches a cancel that came after the last check inside the groups, so that no closing block is
  // written then.
  if (CANCEL_REQUESTED.load()) return fail_cancelled();
  if (auto ended = write_end_block(*sink, stats->entries_written); !ended) return std::unexpected(ended.error());
  // The sink goes back to the caller only on success; on an error return it is destroyed with the
  // parameter.
  return ParallelAddResult{std::move(sink), *stats};
}

}  // namespace quobra
