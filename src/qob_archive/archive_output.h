#pragma once
// A new native archive on its way to its name: the writer stack (header,
// volume writer, counted output, archive sink, engine writer) built once from
// a plan, and the one step that gives the whole archive its name. Until
// place() succeeds the archive exists only as temporary parts, which an
// unfinished stack removes when it is dropped. Owned by one command; one
// thread.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "job/command_error.h"
#include "qob_archive/archive_lock.h"
#include "qob_archive/archive_protection.h"
#include "qob_archive/archive_writer.h"
#include "qob_format/archive_format.h"
#include "split/archive_sink.h"
#include "split/volume_writer.h"

namespace quobra {

// How the finished archive takes its name.
enum class ArchiveNaming {
  // The name and every volume name the archive needs must still be free: an
  // archive that appeared there while this one was written (a second add of
  // the same name), or any other file at a volume name, stays, and placing
  // fails with the plan's taken-name message for that name.
  ClaimNewName,
  // Overwriting was asked for: whatever stands at the name goes, with its
  // own volumes and any file at a volume name the new archive needs, once
  // the new archive has all its names; volumes of another archive of the
  // stem are never taken.
  OverwriteName,
  // The archive read is rewritten: its rewrite takes its place and that of
  // its volumes; a file at a further volume name the rewrite needs refuses.
  ReplaceArchiveRead,
};

struct ArchiveOutputPlan {
  std::string path;  // the archive's name (a self-extracting file's own name)
  // Engine, cover and volume size; the protection fills in the rest. With a
  // volume size (at least kMinVolumeSize) the archive is split into volumes.
  ArchiveHeader header;
  std::optional<SfxStub> stub;  // the program part a self-extracting file starts with
  ArchiveNaming naming = ArchiveNaming::ClaimNewName;
  // ClaimNewName: the error when a name (the archive's or a volume's) was
  // taken meanwhile, for that name.
  std::function<std::string(const std::string& taken)> name_taken_message;
  bool quiet = false;              // no key-derivation line
  // ReplaceArchiveRead: the lock taken before the archive was read; placing
  // refuses when the name no longer holds the file it locked.
  std::shared_ptr<const ArchiveLock> read_lock;
};

// The Zstandard stream's coder: the level and the library's worker threads
// (0: none; see ZstdCompressor::set_workers). A library that cannot start the
// workers fails the output ("Cannot enable multithreading"): coded without
// them, the archive would hold other bytes.
struct ZstdStreamSetup {
  std::int32_t level = 0;
  std::uint32_t workers = 0;
};

class ArchiveOutput {
 public:
  // Writes the plan's header, sealed by `protection`, into the first
  // temporary volume and opens the sink after it.
  static std::expected<ArchiveOutput, CommandError> open(ArchiveOutputPlan plan,
                                                         const NewArchiveProtection& protection);
  ArchiveOutput(ArchiveOutput&&) = default;
  ArchiveOutput& operator=(ArchiveOutput&&) = default;

  const ArchiveOutputPlan& plan() const { return plan_; }

  // The top of the stack, taken once: the sink itself (for a coder that
  // writes its own block stream), or the header's engine writer over it.
  std::unique_ptr<ArchiveSink> take_sink();
  std::expected<std::unique_ptr<ArchiveWriter>, CommandError> take_writer(
      const ZstdStreamSetup& zstd, const ArchiveWriter::BlockStreamMaker& make_blocks = {});

  // Ends the coded stream or the sink ("Cannot finish archive"): the
  // archive is whole, still under its temporary names.
  static std::expected<std::unique_ptr<VolumeWriter>, CommandError> finish(std::unique_ptr<ArchiveWriter> writer);
  static std::expected<std::unique_ptr<VolumeWriter>, CommandError> finish(std::unique_ptr<ArchiveSink> sink);

  // Gives the whole archive its names as the plan's naming says, in the one
  // step of place_volume_set(), and returns the number of volumes.
  // Overwriting an existing archive takes its lock first (ArchiveLock), and
  // both replacing namings refuse while another writer holds it, after one
  // replaced the archive, or while another placement of the stem goes on.
  std::expected<std::uint32_t, CommandError> place(std::unique_ptr<VolumeWriter> whole) const;

 private:
  ArchiveOutput(ArchiveOutputPlan plan, std::unique_ptr<ArchiveSink> sink)
      : plan_(std::move(plan)), sink_(std::move(sink)) {}
  ArchiveOutputPlan plan_;
  std::unique_ptr<ArchiveSink> sink_;
};

}  // namespace quobra
