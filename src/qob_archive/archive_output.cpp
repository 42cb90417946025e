/*
 * A new archive passes through here in a fixed order: open() writes the header and builds the
 * sink, take_sink() or take_writer() hands the sink over, finish() ends the stream and gives back
 * the volume writer, and place() moves the result to its name. The sink leaves the object when
 * taken, while the plan stays behind because place() still needs its path, naming and lock.
 * Failures at each step become command errors, and place() chooses its wording by which name was
 * in the way.
 */
#include "qob_archive/archive_output.h"

#include <cerrno>

#include <fmt/format.h>

#include "qob_format/archive_header_writer.h"
#include "split/set_placement.h"
#include "util/display_text.h"

namespace quobra {

namespace {

std::unexpected<CommandError> fail_on_name(std::string_view verb, const std::string& path, const IoError& error) {
  return fail_fatal(fmt::format("Cannot {} '{}': {}", verb, display_text(path), error.message()));
}

}  // namespace

std::expected<ArchiveOutput, CommandError> ArchiveOutput::open(ArchiveOutputPlan plan,
                                                               const NewArchiveProtection& protection) {
  // Protection changes the header, so it has to be applied before the header is encoded. The same
  // encoded bytes are then written out and given to the sink.
  apply_protection(protection, plan.header);
  const std::vector<std::uint8_t> header_bytes = encode_archive_header(plan.header);
  const bool split = plan.header.volume_size.has_value();
  auto volumes = VolumeWriter::create(plan.path, split, plan.header.volume_size.value_or(0), plan.stub);
  if (!volumes)
    return fail_on_name(plan.naming == ArchiveNaming::ReplaceArchiveRead ? "write" : "create", plan.path,
                        volumes.error());
  auto counted = std::make_unique<CountedOutput>(std::move(*volumes));
  // The header goes straight to the counted output, ahead of the sink, so it comes first in the
  // archive and is included in the count.
  if (auto put = counted->write_all(header_bytes); !put) return fail_write(put.error());
  auto sink = make_archive_sink(std::move(counted), protection, header_bytes, plan.quiet);
  if (!sink) return std::unexpected(sink.error());
  return ArchiveOutput(std::move(plan), std::move(*sink));
}

// The member is null afterwards, so a second call returns an empty pointer.
std::unique_ptr<ArchiveSink> ArchiveOutput::take_sink() { return std::move(sink_); }

std::expected<std::unique_ptr<ArchiveWriter>, CommandError> ArchiveOutput::take_writer(
    const ZstdStreamSetup& zstd, const ArchiveWriter::BlockStreamMaker& make_blocks) {
  // The engine is read from the header already written, which keeps the coded stream in step with
  // what the archive declares. The zstd setup matters only to ZstdStream and make_blocks only to
  // Blocks.
  switch (plan_.header.engine) {
    case PayloadEngine::Stored: return ArchiveWriter::stored(take_sink());
    case PayloadEngine::ZstdStream: {
      // The sink moves into this call even if it fails, so the output cannot be retried with
      // another engine.
      auto writer = ArchiveWriter::zstd_stream(take_sink(), zstd.level);
      if (!writer) return std::unexpected(wrap_io_error(writer.error(), "Cannot start compressor"));
      // Workers are set before the writer is returned, hence before the caller can write any data
      // through it.
      if (zstd.workers > 0) {
        if (auto set = (*writer)->set_zstd_workers(zstd.workers); !set)
          return std::unexpected(wrap_io_error(set.error(), "Cannot enable multithreading"));
      }
      return std::move(*writer);
    }
    case PayloadEngine::Blocks: break;
  }
  return ArchiveWriter::blocks(take_sink(), make_blocks);
}

std::expected<std::unique_ptr<VolumeWriter>, CommandError> ArchiveOutput::finish(
    std::unique_ptr<ArchiveWriter> writer) {
  auto finished = ArchiveWriter::finish(std::move(writer));
  if (!finished) return std::unexpected(wrap_io_error(finished.error(), "Cannot finish archive"));
  return std::move(*finished);
}

// The sink is owned here and destroyed on return, leaving the volume writer as the only part the
// caller still holds.
std::expected<std::unique_ptr<VolumeWriter>, CommandError> ArchiveOutput::finish(std::unique_ptr<ArchiveSink> sink) {
  auto finished = sink->finish();
  if (!finished) return std::unexpected(wrap_io_error(finished.error(), "Cannot finish archive"));
  return std::move(*finished);
}

std::expected<std::uint32_t, CommandError> ArchiveOutput::place(std::unique_ptr<VolumeWriter> whole) const {
  // Held until the new archive has the name, so that no writer that locks
  // the old one reads it meanwhile only to put its own over this one.
  std::optional<ArchiveLock> overwrite_lock;
  // Overwriting takes its lock only now, since the old archive was not read. A name that cannot be
  // opened, such as one with nothing there yet, yields a lock without a file, which is dropped. A
  // rewrite has held its lock since before reading, so it only checks that the name still leads to
  // the same file. Claiming a new name needs no lock.
  if (plan_.naming == ArchiveNaming::OverwriteName) {
    auto taken = ArchiveLock::take(plan_.path);
    if (!taken) return std::unexpected(taken.error());
    if (taken->holds_a_file()) overwrite_lock = std::move(*taken);
  } else if (plan_.naming == ArchiveNaming::ReplaceArchiveRead && plan_.read_lock) {
    if (auto named = plan_.read_lock->still_named(); !named) return std::unexpected(named.error());
  }
  SetNaming naming = SetNaming::Claim;
  switch (plan_.naming) {
    case ArchiveNaming::ClaimNewName: naming = SetNaming::Claim; break;
    case ArchiveNaming::OverwriteName: naming = SetNaming::Overwrite; break;
    case ArchiveNaming::ReplaceArchiveRead: naming = SetNaming::ReplaceRead; break;
  }
  // Receives the name that stood in the way, which may be a volume's rather than the archive's
  // own.
  std::string taken;
  auto volumes = VolumeWriter::finish_output(std::move(whole), naming, &taken);
  if (volumes) return *volumes;
  const int err = volumes.error().os_errno();
  // EBUSY gets the same words as a refused lock, so the user sees one message whichever check
  // caught the other writer.
  if (err == EBUSY) return std::unexpected(archive_being_changed(plan_.path));
  if (err == EEXIST && !taken.empty()) {
    if (plan_.naming == ArchiveNaming::ClaimNewName && plan_.name_taken_message)
      return fail_fatal(plan_.name_taken_message(taken));
    // A volume name in the way is reported beside the archive's name, as the user may not expect
    // that file to matter. If the archive's own name was taken, the general messages below already
    // name it.
    if (taken != plan_.path)
      return fail_fatal(fmt::format("Cannot {} '{}': its volume name '{}' is taken by a file that is not part of it.",
                                    plan_.naming == ArchiveNaming::ReplaceArchiveRead ? "replace" : "create",
                                    display_text(plan_.path), display_text(taken)));
  }
  if (plan_.naming == ArchiveNaming::ReplaceArchiveRead) return fail_on_name("replace", plan_.path, volumes.error());
  return fail_on_name("create", plan_.path, volumes.error());
}

}  // namespace quobra
