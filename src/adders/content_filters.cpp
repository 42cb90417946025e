/*
 * Encodes one opened file either through a media codec or as a recompressed Deflate container, and
 * reports false when the caller has to store it plain. The media probe and its trial come first,
 * then the recompression check, and both read through the same SourceFile, whose position is
 * therefore put back to 0 between the steps. A filtered entry goes out as the entry record, a
 * short filter header, the frames and the CRC-32. Decisions are made before the first write,
 * because out cannot take bytes back.
 */
#include "adders/content_filters.h"

#include <new>

#include <fmt/format.h>

#include "media/filter_frame_writer.h"
#include "media/filter_params.h"
#include "media/media_probe.h"
#include "media/media_stream_writer.h"
#include "media/media_test_command.h"
#include "media/media_trial.h"
#include "qob_format/archive_format.h"
#include "qob_format/entry_record_writer.h"
#include "recomp/recomp_budget.h"
#include "recomp/recomp_builder.h"
#include "recomp/recomp_detect.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/le_bytes.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

// Closes an entry with the checksum as four little-endian bytes: 0x12345678 goes out as 78 56 34
// 12.
IoResult<void> write_crc(ByteWriter& out, std::uint32_t crc) {
  std::vector<std::uint8_t> bytes;
  put_le<std::uint32_t>(bytes, crc);
  return out.write_all(bytes);
}

// Writes what stands before the frames: the entry record with the unfiltered size, then kind,
// method, the length of params and params themselves. The length has a single byte, so params may
// hold at most 255 bytes; recompression passes none and writes a 0 there.
IoResult<void> write_filtered_record(ByteWriter& out, const AddEntry& entry, std::uint64_t size, FilterKind kind,
                                     FilterMethod method, std::span<const std::uint8_t> params) {
  if (auto put = write_entry_record(out, kRecordFiltered, entry.entry_name, entry.mtime, entry.mode, size); !put)
    return put;
  std::vector<std::uint8_t> header{kind, method, static_cast<std::uint8_t>(params.size())};
  header.insert(header.end(), params.begin(), params.end());
  return out.write_all(header);
}

// The media method the job asks for, or nothing when no filter pays (or
// the trial fails, which only means that the file is not filtered).
std::optional<FilterMethod> pick_method(SourceFile& file, const MediaProbe& probe, const JobOptions& options) {
  // This mode skips the trial, so no gain is required, and audio and images get the same method.
  if (options.filter_mode == FilterMode::Always) return kMethodNac;
  auto trial = measure_media_methods(file, probe, media_effort_for(options), false);
  if (!trial) return std::nullopt;
  const MediaChoice choice = pick_media_method(*trial);
  if (!choice.use) return std::nullopt;
  return choice.method;
}

// Once the record is out there is no way back to plain storage: an error from here on leaves a
// partial entry in out and has to end the whole add, which is why failures are returned as errors
// and not as a request to store the file plain.
std::expected<void, CommandError> encode_media_entry(ByteWriter& out, const AddEntry& entry,
                                                     const JobOptions& options, SourceFile& file, std::uint64_t size,
                                                     const MediaProbe& probe, FilterMethod method,
                                                     EntryOutcome& outcome, InputProgress& progress) {
  // The caller has already ruled out NotMedia, so whatever is not audio is taken as an image.
  const FilterKind kind = probe.status == MediaStatus::Audio ? kFilterKindAudio : kFilterKindImage;
  if (auto put = write_filtered_record(out, entry, size, kind, method, encode_media_params(probe)); !put)
    return fail_write(put.error());
  FilterFrameWriter frames(out);
  MediaSourceReader reader(file, size);
  if (auto coded = encode_media_stream(reader, size, probe, method, media_effort_for(options), frames); !coded)
    return std::unexpected(wrap_media_error(display_text(entry.disk_path), coded.error()));
  if (auto done = finish_filter_frames(frames); !done) return fail_write(done.error());
  // The record has already promised `size` bytes, so a reader that still expects some means the
  // file no longer matches it.
  if (reader.expected() != 0)
    return command_fail(CommandErrorKind::Fatal,
                        fmt::format("'{}' changed while it was being archived; aborting (archive not created).",
                                    display_text(entry.disk_path)));
  if (auto put = write_crc(out, reader.crc32()); !put) return fail_write(put.error());
  // The whole size is reported in one step, after the CRC-32, so a media file that fails halfway
  // adds nothing to the progress.
  progress.handed_on(size);
  FILES_DONE.fetch_add(1, std::memory_order_relaxed);
  outcome.media_filtered = true;
  if (!options.quiet)
    outcome.progress_line =
        fmt::format("Adding    {}   [{} {}]", terminal_safe_text(entry.entry_name), media_label(probe.source), method_label(kind, method));
  return {};
}

// Fills `bytes` (already of the file's size) from the file's start.
std::expected<void, CommandError> read_whole_file(SourceFile& file, const AddEntry& entry,
                                                  std::vector<std::uint8_t>& bytes) {
  // A read may return less than was asked for, so the loop goes on behind what it has: for 10
  // bytes, a read of 6 is followed by a request for 4. Getting 0 before the vector is full means
  // that the file shrank. An empty vector needs no read.
  std::size_t have = 0;
  while (have < bytes.size()) {
    auto got = file.read(std::span(bytes).subspan(have));
    if (!got) return std::unexpected(make_read_error(entry.disk_path, got.error()));
    if (*got == 0)
      return command_fail(CommandErrorKind::Fatal,
                          fmt::format("'{}' became shorter while it was being archived; aborting (archive not created).",
                                      display_text(entry.disk_path)));
    have += *got;
  }
  return {};
}

// Leased besides the file for each recompression: the verification's
// rebuild window and small plain texts copied out of their analysis.
constexpr std::uint64_t kRecompFixedRoom = 16ull << 20;

// False, with nothing read or written, when there is no memory for the
// whole file within the recompression budget: the caller then streams it as
// a plain entry.
std::expected<bool, CommandError> encode_recomp_candidate(ByteWriter& out, const AddEntry& entry,
                                                          const JobOptions& options, SourceFile& file,
                                                          std::uint64_t size, RecompSource source,
                                                          EntryOutcome& outcome, InputProgress& progress) {
  // Held until the entry is written: the file, its container and the
  // analysis all live in this worker's memory meanwhile, charged as they
  // grow. A worker that has to give way to an older one drops them all and
  // starts the file again from its first byte, which builds the same
  // container.
  std::optional<RecompBudget::Lease> lease;
  // Declared after the lease, so that on every return these two are destroyed before it and the
  // memory is free by the time its lease is given back.
  std::optional<std::vector<std::uint8_t>> bytes;
  std::optional<RecompBuild> build;
  Crc32 crc;
  // The resets follow the same order, build, bytes, lease, so a worker that gave way holds no
  // memory while it asks for a new lease. The first round does not seek and counts on the file
  // standing at offset 0.
  for (bool again = false;; again = true) {
    build.reset();
    bytes.reset();
    lease.reset();
    if (again) {
      if (auto back = file.seek(0); !back) return std::unexpected(make_read_error(entry.disk_path, back.error()));
    }
    // A file of 100 MiB asks for 116 MiB.
    lease = recomp_budget().acquire(size + kRecompFixedRoom);
    if (!lease) return false;
    try {
      bytes.emplace(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      // No byte has been read in this round, so the file still stands at offset 0 and the caller
      // can stream it.
      return false;
    }
    if (auto read = read_whole_file(file, entry, *bytes); !read) return std::unexpected(read.error());
    // Started afresh in each round; otherwise a repeated round would count the file's bytes twice.
    crc = Crc32();
    crc.update(*bytes);
    ChargedBuild charged = build_recomp_container(*bytes, source, *lease);
    if (charged.gave_way) continue;
    // This may leave build empty, in which case the entry is written plain from the bytes in
    // memory.
    build = accept_recomp_container(std::move(charged.build), *bytes);
    break;
  }
  std::string suffix;
  // Writing starts after the loop has ended, so a round that gave way has left nothing in out.
  if (build) {
    if (auto put = write_filtered_record(out, entry, size, kFilterKindDeflate, kMethodRecomp, {}); !put)
      return fail_write(put.error());
    FilterFrameWriter frames(out);
    const auto pieces = build->views();
    if (auto put = frames.write_gathered(pieces); !put) return fail_write(put.error());
    if (auto done = finish_filter_frames(frames); !done) return fail_write(done.error());
    outcome.recompressed = true;
    suffix = fmt::format("   [{} {} stream{} recompressed]", recomp_label(source), build->streams,
                         build->streams == 1 ? "" : "s");
  } else {
    // The same sequence as the plain path of encode_entry: record, data, CRC-32.
    if (auto put = write_entry_record(out, kRecordFile, entry.entry_name, entry.mtime, entry.mode, size); !put)
      return fail_write(put.error());
    if (auto put = out.write_all(*bytes); !put) return fail_write(put.error());
  }
  // Taken over the original file in both branches, not over the container.
  if (auto put = write_crc(out, crc.value()); !put) return fail_write(put.error());
  progress.handed_on(size);
  FILES_DONE.fetch_add(1, std::memory_order_relaxed);
  if (!options.quiet) outcome.progress_line = fmt::format("Adding    {}{}", terminal_safe_text(entry.entry_name), suffix);
  return true;
}

}  // namespace

// A media file whose trial finds no gain is not settled yet: it is rewound and still goes through
// the recompression check. An error, unlike false, may leave part of the entry in out, so the
// caller must not go on with plain storage after one.
std::expected<bool, CommandError> encode_with_content_filters(ByteWriter& out, const AddEntry& entry,
                                                              const JobOptions& options, EncodeFlags flags,
                                                              SourceFile& file, std::uint64_t size,
                                                              EntryOutcome& outcome, InputProgress& progress) {
  if (flags.media_enabled) {
    const MediaProbe probe = probe_media_file(file, size);
    if (probe.status != MediaStatus::NotMedia) {
      std::optional<FilterMethod> method = pick_method(file, probe, options);
      (void)file.seek(0);  // a failure shows as a read error of whatever reads next
      if (method) {
        if (auto done = encode_media_entry(out, entry, options, file, size, probe, *method, outcome, progress); !done)
          return std::unexpected(done.error());
        return true;
      }
    }
    (void)file.seek(0);
  }
  if (flags.recompression_enabled) {
    const RecompSource source = detect_recomp_container(file, size);
    if (source != RecompSource::None) {
      // A false from here, for want of memory, is passed on unchanged and leads to plain storage.
      return encode_recomp_candidate(out, entry, options, file, size, source, outcome, progress);
    }
  }
  return false;
}

}  // namespace quobra
