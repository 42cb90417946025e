#include "commands/delete_command.h"

#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "commands/add_temporaries.h"
#include "foreign/foreign_extract.h"
#include "foreign/foreign_kind.h"
#include "job/name_selection.h"
#include "parallel_read/parallel_block_writer.h"
#include "parallel_read/parallel_reading.h"
#include "qob_archive/archive_lock.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_output.h"
#include "qob_archive/archive_protection.h"
#include "qob_archive/archive_reader.h"
#include "qob_archive/archive_writer.h"
#include "qob_archive/entry_walker.h"
#include "qob_format/entry_record_reader.h"
#include "qob_format/entry_record_writer.h"
#include "split/set_placement.h"
#include "split/sfx_format.h"
#include "split/volume_format.h"
#include "split/volume_reader.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/le_bytes.h"
#include "util/progress_state.h"
#include "util/usable_cores.h"

namespace quobra {

namespace {

constexpr std::size_t kCopyBufferSize = 262144;

using DeletePredicate = std::function<bool(std::string_view name)>;

std::uint64_t file_size_or_zero(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Where and how the new archive is written: split like the old one (or into
// the job's volume size), and in front of the old program part when the old
// archive was self-extracting.
struct OutputLayout {
  bool split = false;
  std::uint64_t volume_size = 0;
  std::optional<SfxStub> stub;
};

// header_split: the old header names a volume size. Without it the archive is
// one file, and a second volume beside it belongs to another archive of its
// stem (x.run and x.qob share x.q01 onwards).
OutputLayout choose_output_layout(const std::string& path, std::optional<std::uint64_t> volume_size,
                                  bool header_split) {
  OutputLayout layout;
  const std::optional<SfxLocation> sfx = probe_sfx_trailer(path);
  if (sfx) layout.stub = SfxStub{path, sfx->archive_offset};
  if (volume_size) {
    layout.split = true;
    layout.volume_size = *volume_size;
  } else if (header_split && probe_volume(path, 2).exists) {
    const std::uint64_t first = sfx ? sfx->archive_length : file_size_or_zero(path);
    if (first != 0) {
      layout.split = true;
      layout.volume_size = first;
    }
  }
  if (layout.split) layout.volume_size = std::max(layout.volume_size, kMinVolumeSize);
  return layout;
}

// What the archive is read with, aimed at `path`: an archive behind a
// symbolic link is read where it is locked and replaced, its volumes beside
// it. Only the fields that opening and reading look at are carried.
JobOptions reading_options_at(const JobOptions& options, const std::string& path) {
  JobOptions reading;
  reading.command = options.command;
  reading.archive_path = path;
  reading.password = {options.password.kind, options.password.given.clone()};
  reading.quiet = options.quiet;
  reading.accept_legal = options.accept_legal;
  reading.threads = options.threads;
  return reading;
}

// BYTES_DONE of a rewrite, in bytes of the old archive. The reading runs far
// ahead of the coding (the writer holds the kept runs back while its coders
// work), so the reader's figure is held to what it was when the writer had
// been handed no more than it has coded since: a deleted run between two
// kept ones counts once what came before it is coded, and the whole archive
// once the last byte is. One thread: the rewriting one.
class RewriteProgress {
 public:
  explicit RewriteProgress(ArchiveReader& reader) : reader_(&reader) {
    bound_ = BYTES_DONE.load(std::memory_order_relaxed);
    reader_->progress.limit(bound_);
  }
  RewriteProgress(const RewriteProgress&) = delete;
  RewriteProgress& operator=(const RewriteProgress&) = delete;

  // The writer has been handed `handed` bytes in all.
  void handed(std::uint64_t handed) {
    const std::uint64_t shown = reader_ ? reader_->progress.unlimited() : final_shown_;
    if (!marks_.empty() && marks_.back().handed == handed) marks_.back().shown = std::max(marks_.back().shown, shown);
    else marks_.push_back({shown, handed});
    coded(coded_);
  }
  // The writer has coded `coded` of the bytes handed to it.
  void coded(std::uint64_t coded) {
    coded_ = std::max(coded_, coded);
    while (!marks_.empty() && marks_.front().handed <= coded_) {
      bound_ = std::max(bound_, marks_.front().shown);
      marks_.pop_front();
    }
    if (reader_) reader_->progress.limit(bound_);
    else raise_progress(BYTES_DONE, bound_);
  }
  // The reader goes before the writer ends; what it read in all is noted.
  void reader_gone(std::uint64_t handed_so_far) {
    handed(handed_so_far);
    final_shown_ = reader_->progress.unlimited();
    reader_ = nullptr;
  }

 private:
  struct Mark {
    std::uint64_t shown;   // what the reader would have shown
    std::uint64_t handed;  // when the writer had been handed this much
  };
  ArchiveReader* reader_;
  std::deque<Mark> marks_;
  std::uint64_t bound_ = 0;
  std::uint64_t coded_ = 0;
  std::uint64_t final_shown_ = 0;
};

// Copies n payload bytes to the writer and returns their CRC-32.
std::expected<std::uint32_t, CommandError> copy_kept_entry_data(ArchiveReader& reader, ArchiveWriter& writer,
                                                                std::uint64_t n, std::span<std::uint8_t> buffer,
                                                                RewriteProgress& progress) {
  Crc32 crc;
  while (n > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer.size()));
    auto got = reader.payload().read(buffer.first(want));
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return std::unexpected(wrap_io_error(got.error(), "Reading archive"));
    }
    if (*got == 0) return fail_damaged("Unexpected end of archive (file truncated?).");
    crc.update(buffer.first(*got));
    if (auto put = writer.write_all(buffer.first(*got)); !put)
      return fail_fatal(fmt::format("Write error: {}", put.error().message()));
    progress.handed(writer.handed());
    n -= *got;
  }
  return crc.value();
}

std::expected<std::uint32_t, CommandError> read_u32(ArchiveReader& reader) {
  std::uint8_t bytes[4];
  if (auto got = reader.payload().read_exact(bytes); !got)
    return std::unexpected(wrap_io_error(got.error(), "Reading archive"));
  return get_le<std::uint32_t>(bytes);
}

std::expected<void, CommandError> write_u32(ArchiveWriter& writer, std::uint32_t value) {
  std::vector<std::uint8_t> bytes;
  put_le<std::uint32_t>(bytes, value);
  if (auto put = writer.write_all(bytes); !put) return fail_write(put.error());
  return {};
}

// A filtered entry's stored form: filter header, every frame as it is, and
// the stored CRC-32. Frames of any length a writer can emit (up to 4 GiB) are
// copied; the copy streams through the buffer, so a long frame costs no
// memory.
std::expected<void, CommandError> copy_filtered_entry(ArchiveReader& reader, ArchiveWriter& writer,
                                                      const EntryFilter& filter, std::span<std::uint8_t> buffer,
                                                      RewriteProgress& progress) {
  std::vector<std::uint8_t> head = {filter.kind, filter.method, static_cast<std::uint8_t>(filter.params.size())};
  head.insert(head.end(), filter.params.begin(), filter.params.end());
  if (auto put = writer.write_all(head); !put) return fail_write(put.error());
  for (;;) {
    auto length = read_u32(reader);
    if (!length) return std::unexpected(length.error());
    if (auto put = write_u32(writer, *length); !put) return put;
    if (*length == 0) break;
    if (auto copied = copy_kept_entry_data(reader, writer, *length, buffer, progress); !copied)
      return std::unexpected(copied.error());
    if (CANCEL_REQUESTED.load()) return fail_cancelled();
  }
  auto stored = read_u32(reader);
  if (!stored) return std::unexpected(stored.error());
  return write_u32(writer, *stored);
}

// The largest LZMA2 dictionary any of our writers chooses. A block read with
// a larger one comes from elsewhere; re-encoding it at that size would cost
// the encoder about eleven times the dictionary (up to 16 GiB for the 1.5 GiB
// a reader accepts), so such a block is rewritten with this dictionary, which
// every reader decodes the same way.
constexpr std::uint32_t kMaxRewriteDictionary = 134217728;

CodecSpec codec_for_rewrite(CodecSpec codec) {
  if (codec_method(codec) == 0xFF) return kEndBlockCodec;
  if (codec_method(codec) == 1 && codec_value(codec) > kMaxRewriteDictionary)
    return lzma2_codec(kMaxRewriteDictionary, codec_byte(codec, 1), codec_byte(codec, 2), codec_byte(codec, 3));
  return codec;
}

// zstd_workers: the Zstandard coders' own threads, the processor count
// whatever the job's thread count, and never none: every count from 1 up
// codes the same bytes, so the new archive is the same on every machine and
// from either program (a library without workers fails the rewrite).
// block_threads: for a block stream, the blocks coded at once on workers
// (below 2: one after the other on this thread).
std::expected<std::unique_ptr<ArchiveWriter>, CommandError> take_engine_writer(ArchiveOutput& output,
                                                                               std::uint32_t zstd_workers,
                                                                               std::size_t block_threads) {
  const ZstdStreamSetup zstd{.level = 15, .workers = zstd_workers};
  if (block_threads < 2) return output.take_writer(zstd);
  // Without threads to be had the maker gives null, and the blocks are coded
  // in place after all.
  const std::string& path = output.plan().path;
  return output.take_writer(zstd, [&](ByteWriter& out) -> std::unique_ptr<BlockStreamWriter> {
    return ParallelBlockWriter::start(out, block_threads, path);
  });
}

std::expected<std::uint64_t, CommandError> delete_entries(const JobOptions& options, const DeletePredicate& doomed,
                                                          CommandConsole& console) {
  // An archive reached through a symbolic link is the file the link leads
  // to: that file is locked and replaced, and the link stays a link.
  const std::string path = followed_link_path(options.archive_path);
  // What a killed placement of this name left is put right before the
  // archive is locked and read.
  if (auto settled = settle_before_writing(path); !settled) {
    if (settled.error().os_errno() == EBUSY) return std::unexpected(archive_being_changed(options.archive_path));
    return fail_fatal(
        fmt::format("Cannot replace '{}': {}", display_text(options.archive_path), settled.error().message()));
  }
  // Held from reading the archive until its rewrite has replaced it.
  auto lock = ArchiveLock::take(path);
  if (!lock) return std::unexpected(lock.error());
  const JobOptions reading = reading_options_at(options, path);
  auto opened = open_archive(reading);
  if (!opened) return std::unexpected(opened.error());
  std::unique_ptr<ArchiveReader> reader = std::move(*opened);
  // What a killed add or delete of this archive left, on a file system
  // without nameless files, is named but stays: this run did not make it.
  for (const std::string& left : find_add_leftovers(path))
    console.warning(fmt::format("'{}' was left by an earlier change of this archive that was stopped; it is not part "
                                "of any archive and can be removed.",
                                display_text(left)));
  // With two or more threads a block stream's blocks are decoded ahead and
  // the kept runs coded again on workers; the kept runs of different source
  // blocks are independent, and they are written in order, so the new
  // archive is the one a single thread writes.
  const std::size_t block_threads = reader->engine == PayloadEngine::Blocks ? reading_threads(reading) : 1;
  if (block_threads >= 2) read_blocks_ahead(*reader, reading);

  const OutputLayout layout = choose_output_layout(path, options.volume_size, reader->split);
  // The same password and statement, under a fresh salt and nonce prefix.
  auto protection = protection_for_rewrite(*reader);
  if (!protection) return std::unexpected(protection.error());
  ArchiveOutputPlan plan{.path = path,
                         .header = {},
                         .stub = layout.stub,
                         .naming = ArchiveNaming::ReplaceArchiveRead,
                         .name_taken_message = {},
                         .quiet = true,
                         .read_lock = std::make_shared<const ArchiveLock>(std::move(*lock))};
  plan.header.engine = reader->engine;
  plan.header.cover = reader->cover;
  if (layout.split) plan.header.volume_size = layout.volume_size;
  auto output = ArchiveOutput::open(std::move(plan), *protection);
  if (!output) return std::unexpected(output.error());

  // Outlives the writer, whose coders report to it until they end.
  RewriteProgress progress(*reader);
  const std::uint32_t workers = usable_cores();
  auto created = take_engine_writer(*output, workers, block_threads);
  if (!created) return std::unexpected(created.error());
  std::unique_ptr<ArchiveWriter> writer = std::move(*created);
  writer->observe_coded([&progress](std::uint64_t coded) { progress.coded(coded); });

  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  if (CANCEL_REQUESTED.load()) return fail_cancelled();
  std::uint64_t kept = 0, deleted = 0;
  std::uint32_t last_block_seen = 0;
  EntryWalker walker(*reader);
  for (;;) {
    auto next = walker.next();
    if (!next) return std::unexpected(next.error());
    if (*next == nullptr) break;
    const EntryRecord& record = **next;
    if (doomed(record.name)) {
      ++deleted;
      if (!options.quiet)
        console.line(fmt::format("Deleting  {}{}\n", terminal_safe_text(record.name), record.is_folder ? "/" : ""));
      if (!record.is_folder) {
        if (auto skipped = walker.skip_data(); !skipped) return std::unexpected(skipped.error());
      }
    } else {
      // Entries kept from one source block stay together in one output block
      // under the same coder.
      const BlockReader& blocks = reader->payload();
      if (reader->engine == PayloadEngine::Blocks && blocks.blocks_started() != last_block_seen) {
        if (auto started = writer->start_block(codec_for_rewrite(blocks.current_codec()), workers); !started)
          return std::unexpected(wrap_io_error(started.error(), "Cannot start compressor"));
        last_block_seen = blocks.blocks_started();
      }
      const std::uint8_t type = record.is_folder ? kRecordFolder : record.filter ? kRecordFiltered : kRecordFile;
      const std::optional<std::uint64_t> size = record.is_folder ? std::nullopt : std::optional(record.size);
      if (auto put = write_entry_record(*writer, type, record.name, record.mtime, record.mode, size); !put)
        return fail_write(put.error());
      ++kept;
      if (record.filter) {
        if (auto copied = copy_filtered_entry(*reader, *writer, *record.filter, buffer, progress); !copied)
          return std::unexpected(copied.error());
      } else if (!record.is_folder) {
        auto crc = copy_kept_entry_data(*reader, *writer, record.size, buffer, progress);
        if (!crc) return std::unexpected(crc.error());
        auto stored = read_u32(*reader);
        if (!stored) return std::unexpected(stored.error());
        if (*stored != *crc)
          return fail_damaged(fmt::format("CRC mismatch in '{}': the archive is damaged. Nothing was deleted.",
                                     display_text(record.name)));
        if (auto put = write_u32(*writer, *stored); !put) return std::unexpected(put.error());
      }
    }
    progress.handed(writer->handed());
    if (CANCEL_REQUESTED.load()) return fail_cancelled();
  }
  if (auto end = walker.finish(); !end) return std::unexpected(end.error());
  // No file of the old archive may be open while it is replaced.
  progress.reader_gone(writer->handed());
  reader.reset();

  if (deleted == 0)
    return command_fail(CommandErrorKind::NoMatch,
                        "No entries in the archive match the given names; nothing was deleted.");
  if (output->plan().header.engine == PayloadEngine::Blocks && last_block_seen == 0) {
    if (auto started = writer->start_block(kEndBlockCodec); !started)
      return std::unexpected(wrap_io_error(started.error(), "Cannot start compressor"));
  }
  if (auto put = write_end_record(*writer, kept); !put) return fail_write(put.error());
  auto finished = ArchiveOutput::finish(std::move(writer));
  if (!finished) return std::unexpected(finished.error());
  if (auto placed = output->place(std::move(*finished)); !placed) return std::unexpected(placed.error());

  if (!options.quiet)
    console.line(fmt::format("\nDone. {} entries deleted, {} kept, archive is now {}.\n", deleted, kept,
                             format_size_binary(file_size_or_zero(path))));
  return deleted;
}

std::unexpected<CommandError> refuse_foreign(ForeignKind kind) { return std::unexpected(foreign_delete_refusal(kind)); }

}  // namespace

CommandError foreign_delete_refusal(ForeignKind kind) {
  return fail_fatal(fmt::format(
                   "Deleting entries needs a .qob archive: this is a {} file, which Oxtel reads but does not change.\nTo "
                   "delete one of its files, extract the archive, change what you want, and pack it again with 'quobra a'.",
                   foreign_kind_label(kind)))
      .error();
}

std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options, CommandConsole& console) {
  if (ForeignKind kind = detect_foreign_kind(options.archive_path); kind != ForeignKind::None)
    return refuse_foreign(kind);
  if (options.names.empty())
    return command_fail(CommandErrorKind::Usage, "Name the files or folders to delete, e.g.  quobra d archive.qob old*.log");
  const NameSelection selection(options.names, options.excludes, false);
  return delete_entries(options, [&](std::string_view name) { return selection.selects(name); }, console);
}

std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options,
                                                              const EntrySelection& selection,
                                                              CommandConsole& console) {
  if (ForeignKind kind = detect_foreign_kind(options.archive_path); kind != ForeignKind::None)
    return refuse_foreign(kind);
  // A name lies in a selected folder when the part before one of its '/' is
  // a selected name (trailing '/' dropped): looked up once a '/', so a name
  // costs the same however many were selected (a folder's every row is).
  std::unordered_set<std::string_view> folders;
  for (const std::string& name : selection.names) {
    std::string_view trimmed = name;
    while (trimmed.ends_with('/')) trimmed.remove_suffix(1);
    folders.insert(trimmed);
  }
  return delete_entries(options, [&](std::string_view name) {
    if (selection.names.contains(std::string(name))) return true;
    for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1))
      if (folders.contains(name.substr(0, slash))) return true;
    return false;
  }, console);
}

}  // namespace quobra
