#include "package/package_export.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "job/command_error.h"
#include "job/entry_names.h"
#include "legal/legal_statement.h"
#include "package/package_cipher.h"
#include "package/package_header_writer.h"
#include "qob_format/entry_record_writer.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/exclusive_rename.h"
#include "util/file_io.h"
#include "util/le_bytes.h"
#include "util/nameless_file.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"
#include "util/progress_state.h"
#include "util/unicode_trim.h"
#include "util/usable_cores.h"
#include "util/utf8_check.h"

namespace quobra {
namespace {

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

struct ZstdCStreamFree {
  void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

// How the body's one frame is made: level 19, on up to eight of the
// library's workers, each compressing 4 MiB jobs of the record stream. At
// level 19's own tables every worker holds about 100 MiB (two took an export
// of 1 GiB to 424 MiB); with a 4 MiB window and tables to match, a worker
// holds about 25 MiB, so eight stay under 200 MiB. Each job still sees the
// whole window before it, which keeps source text within a few per cent of
// one thread at the library's own level-19 sizes. The result is one ordinary
// Zstandard frame, which every reader opens.
struct PackageFrameSettings {
  int workers = 0;
  int job_bytes = 4 << 20;
  int window_log = 22;  // 4 MiB window
  int chain_log = 21;
  int hash_log = 20;
  int overlap_log = 9;  // each job sees the whole window before it
};

PackageFrameSettings package_frame_settings() {
  PackageFrameSettings settings;
  settings.workers = static_cast<int>(std::min(usable_cores(), 8u));
  return settings;
}

// The stored body as it is made: every piece of the compressed frame is
// encrypted, added to the tag and written to the package file, so the body
// is never held whole. A failure of the file is kept apart from the
// compressor's, for its own message.
class EncryptedBodySink {
 public:
  EncryptedBodySink(const SecretBytes& keys, std::span<const std::uint8_t, 16> nonce,
                    std::span<const std::uint8_t> header_text, ByteWriter& file)
      : keystream_(keys, nonce), tagger_(keys, header_text), file_(file) {}
  IoResult<void> put(std::span<std::uint8_t> piece) {
    keystream_.apply(piece);
    tagger_.update(piece);
    if (auto w = file_.write_all(piece); !w) {
      file_failure_ = w.error();
      return w;
    }
    return {};
  }
  const std::optional<IoError>& file_failure() const { return file_failure_; }
  PackageTag finish() { return tagger_.finish(); }

 private:
  PackageKeystream keystream_;
  PackageTagger tagger_;
  ByteWriter& file_;
  std::optional<IoError> file_failure_;
};

// Compresses everything written to it into one level-19 frame whose header
// holds the record stream's size, handing each piece of output to the sink.
// A set cancel flag (when given; it must outlive the writer) stops a write
// with IoError::cancelled() between the waits for the workers.
class ZstdBodyWriter final : public ByteWriter {
 public:
  ZstdBodyWriter(EncryptedBodySink& sink, const std::atomic<bool>* cancel)
      : sink_(sink), cancel_(cancel), out_(ZSTD_CStreamOutSize()) {}
  // Freeing a threaded context waits for each worker's current job, seconds
  // at level 19: a writer dropped before its end (a failure or a cancel)
  // leaves that wait to a thread of its own, so the job ends at once.
  ~ZstdBodyWriter() override {
    if (!threaded_ || finished_) return;
    try {
      std::thread([abandoned = std::move(ctx_)] {}).detach();
    } catch (const std::system_error&) {
    }
  }
  ZstdBodyWriter(const ZstdBodyWriter&) = delete;
  ZstdBodyWriter& operator=(const ZstdBodyWriter&) = delete;
  IoResult<void> start(std::uint64_t content_size, const PackageFrameSettings& settings) {
    ctx_.reset(ZSTD_createCCtx());
    if (!ctx_) return io_fail(IoError::other("out of memory"));
    std::size_t r = ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_compressionLevel, kPackageZstdLevel);
    if (ZSTD_isError(r)) return io_fail(IoError::other(ZSTD_getErrorName(r)));
    r = ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_checksumFlag, 0);
    if (ZSTD_isError(r)) return io_fail(IoError::other(ZSTD_getErrorName(r)));
    // The size in the frame header lets an opener refuse a stream above its
    // limit before it writes anything.
    r = ZSTD_CCtx_setPledgedSrcSize(ctx_.get(), content_size);
    if (ZSTD_isError(r)) return io_fail(IoError::other(ZSTD_getErrorName(r)));
    for (auto [parameter, value] : {std::pair{ZSTD_c_windowLog, settings.window_log},
                                    std::pair{ZSTD_c_chainLog, settings.chain_log},
                                    std::pair{ZSTD_c_hashLog, settings.hash_log}}) {
      r = ZSTD_CCtx_setParameter(ctx_.get(), parameter, value);
      if (ZSTD_isError(r)) return io_fail(IoError::other(ZSTD_getErrorName(r)));
    }
    // A library built without workers would code the frame on this thread,
    // into other bytes: it fails the export here instead.
    if (settings.workers > 0) {
      for (auto [parameter, value] : {std::pair{ZSTD_c_nbWorkers, settings.workers},
                                      std::pair{ZSTD_c_jobSize, settings.job_bytes},
                                      std::pair{ZSTD_c_overlapLog, settings.overlap_log}}) {
        r = ZSTD_CCtx_setParameter(ctx_.get(), parameter, value);
        if (ZSTD_isError(r)) return io_fail(IoError::other(ZSTD_getErrorName(r)));
      }
      threaded_ = true;
    }
    return {};
  }
  IoResult<void> write_all(std::span<const std::uint8_t> data) override { return pump(data, ZSTD_e_continue); }
  IoResult<void> finish() {
    auto done = pump({}, ZSTD_e_end);
    finished_ = done.has_value();
    return done;
  }

 private:
  IoResult<void> pump(std::span<const std::uint8_t> data, ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    for (;;) {
      ZSTD_outBuffer out{out_.data(), out_.size(), 0};
      std::size_t left = ZSTD_compressStream2(ctx_.get(), &out, &in, mode);
      if (ZSTD_isError(left)) return io_fail(IoError::other(ZSTD_getErrorName(left)));
      if (out.pos > 0) {
        if (auto put = sink_.put(std::span(out_).first(out.pos)); !put) return put;
      }
      if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return {};
      if (cancel_ && cancel_->load(std::memory_order_relaxed)) return io_fail(IoError::cancelled());
    }
  }

  EncryptedBodySink& sink_;
  const std::atomic<bool>* cancel_;
  std::unique_ptr<ZSTD_CCtx, ZstdCStreamFree> ctx_;
  std::vector<std::uint8_t> out_;
  bool threaded_ = false;
  bool finished_ = false;
};

std::uint64_t record_stream_size(const std::vector<PackageEntry>& entries) {
  std::uint64_t total = 9;  // end record
  for (const auto& e : entries) {
    total += 1 + 2 + e.name.size() + 8 + 4;
    if (!e.is_folder) total += 8 + e.size + 4;
  }
  return total;
}

// Streams one source file's record into the compressor.
std::expected<void, std::string> pack_file(const PackageEntry& entry, const std::atomic<bool>* cancel, ZstdBodyWriter& body,
                                           std::vector<std::uint8_t>& buffer) {
  const std::string shown = display_text(entry.source);
  auto file = open_for_reading(entry.source);
  if (!file) return fail(fmt::format("Cannot read '{}': {}", shown, file.error().message()));
  auto write_error = [](const IoError& e) {
    if (e.kind() == IoErrorKind::Cancelled) return fail("Cancelled.");
    return fail(fmt::format("Write error: {}", e.message()));
  };
  if (auto w = write_entry_record(body, kPackageRecordFile, entry.name, entry.mtime, entry.mode, entry.size); !w)
    return write_error(w.error());
  FdReader reader(file->get());
  Crc32 crc;
  std::uint64_t left = entry.size;
  while (left > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    auto got = reader.read(std::span(buffer.data(), want));
    if (!got) return fail(make_read_error(entry.source, got.error()).message);
    if (*got == 0) return fail(fmt::format("'{}' became shorter while it was being packaged.", shown));
    std::span<const std::uint8_t> piece(buffer.data(), *got);
    crc.update(piece);
    if (auto w = body.write_all(piece); !w) return write_error(w.error());
    left -= *got;
    BYTES_DONE.fetch_add(*got, std::memory_order_relaxed);
    if (cancel && cancel->load()) return fail("Cancelled.");
  }
  std::vector<std::uint8_t> trailer;
  put_le<std::uint32_t>(trailer, crc.value());
  if (auto w = body.write_all(trailer); !w) return write_error(w.error());
  return {};
}

// A file beside the target that becomes the target only on commit. It has
// no name until then where the folder's file system allows it, so that a
// kill leaves nothing; elsewhere it is "{target}.quobra-{pid}.tmp", marked
// as being written while it is open, which a kill leaves for the next export
// of that name to name. Dropped uncommitted, it is gone.
class PendingOutput {
 public:
  explicit PendingOutput(std::string target) : target_(std::move(target)) {}
  ~PendingOutput() {
    buffered_.reset();
    raw_.reset();
    file_.reset();
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  IoResult<void> open() {
    auto nameless = create_nameless_file(std::string(path_parent_folder(target_)), 0666);
    if (nameless) {
      file_ = std::move(*nameless);
    } else {
      if (!nameless_files_refused(nameless.error())) return io_fail(nameless.error());
      auto made = create_owned_temporary(target_);
      if (!made) return io_fail(made.error());
      temp_ = std::move(made->path);
      file_ = std::move(made->file);
    }
    raw_ = std::make_unique<FdWriter>(file_.get());
    buffered_ = std::make_unique<BufferedWriter>(*raw_, kPackageCopyBufferBytes);
    return {};
  }
  // The open file, written front to back.
  ByteWriter& writer() { return *buffered_; }
  // Flushes and syncs the file, then gives it the target's name.
  IoResult<void> commit() {
    if (auto flushed = buffered_->flush(); !flushed) return flushed;
    if (::fsync(file_.get()) != 0) return io_fail(IoError::from_errno(errno));
    buffered_.reset();
    raw_.reset();
    // The finished file takes the target's name only while nothing has it: a
    // file that appeared there since the name was chosen (another export of
    // the same name, the user's own) is never replaced.
    if (temp_.empty()) return name_nameless_file(file_.get(), target_);
    file_.reset();
    if (auto placed = rename_without_replacing(temp_, target_); !placed) return placed;
    temp_.clear();
    return {};
  }

 private:
  std::string target_;
  std::string temp_;  // the named fallback's, until it has the target's name
  FileHandle file_;
  std::unique_ptr<FdWriter> raw_;
  std::unique_ptr<BufferedWriter> buffered_;  // declared last: writes to raw_
};

// The named temporaries that killed exports of `output` left beside it.
std::vector<std::string> export_leftovers(const std::string& output) {
  const std::string_view name = path_last_component(output);
  return find_abandoned_temporaries(std::string(path_parent_folder(output)),
                                    [&](std::string_view stem) { return stem == name; });
}

}  // namespace

void walk_package_source(const std::string& path, const std::string& name, std::vector<PackageEntry>& entries) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  PackageEntry entry;
  entry.name = name;
  entry.mtime = st.st_mtime > 0 ? static_cast<std::uint64_t>(st.st_mtime) : 0;
  entry.mode = static_cast<std::uint32_t>(st.st_mode & 07777);
  if (S_ISREG(st.st_mode)) {
    entry.source = path;
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entries.push_back(std::move(entry));
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  entry.is_folder = true;
  entries.push_back(std::move(entry));

  std::vector<std::string> children;
  if (DIR* dir = ::opendir(path.c_str())) {
    while (dirent* child = ::readdir(dir)) {
      std::string child_name = child->d_name;
      if (child_name == "." || child_name == "..") continue;
      if (is_valid_utf8(child_name)) children.push_back(std::move(child_name));
    }
    ::closedir(dir);
  }
  std::sort(children.begin(), children.end());
  for (const auto& child : children) {
    std::string child_path = path.ends_with('/') ? path + child : path + "/" + child;
    walk_package_source(child_path, name.empty() ? child : name + "/" + child, entries);
  }
}

std::expected<PackageExportResult, std::string> export_package(const PackageExportRequest& request,
                                                               const PackageLimits& limits) {
  std::vector<PackageEntry> entries;
  for (const auto& source : request.sources) {
    auto components = split_path_components(source);
    walk_package_source(source, components.empty() ? std::string() : components.back(), entries);
  }

  auto too_long = [](std::string_view word, std::size_t limit) {
    return fail(fmt::format("The {} is too long (at most {} bytes).", word, limit));
  };
  PackageHeaderFields fields;
  fields.name = std::string(trim_unicode_space(request.name));
  if (fields.name.size() > kMaxPackageTitleBytes) return too_long("name", kMaxPackageTitleBytes);
  if (fields.name.empty()) return fail("Give the package a name.");
  fields.author = std::string(trim_unicode_space(request.author));
  if (fields.author.size() > kMaxPackageAuthorBytes) return too_long("author", kMaxPackageAuthorBytes);
  fields.description = std::string(trim_unicode_space(request.description));
  if (fields.description.size() > kMaxPackageDescriptionBytes)
    return too_long("description", kMaxPackageDescriptionBytes);
  if (request.eula) {
    std::string_view trimmed = trim_unicode_space(*request.eula);
    if (!trimmed.empty()) {
      fields.eula = normalize_line_endings(trimmed);
      if (fields.eula->size() > kMaxPackageEulaBytes)
        return fail(fmt::format("The EULA is too long (at most {} bytes).", kMaxPackageEulaBytes));
    }
  }
  if (request.cover && !request.cover->empty()) {
    if (!package_cover_type(*request.cover)) return fail("The cover must be a JPEG or PNG picture.");
    if (request.cover->size() > kMaxPackageCoverBytes) return fail("The cover picture is too large (at most 4 MB).");
    fields.cover = *request.cover;
  }
  if (entries.empty()) return fail("There are no files to package.");
  if (trim_unicode_space(request.password.view()).empty()) return fail("A package cannot be exported without a password.");
  // Opening refuses a record stream above the limit; a package that could
  // never be opened is not written at all.
  if (record_stream_size(entries) > limits.max_record_stream)
    return fail(fmt::format("The files are too large for one package (at most {} MB once unpacked).",
                            limits.max_record_stream / 1048576));

  randombytes_buf(fields.salt.data(), fields.salt.size());
  randombytes_buf(fields.nonce.data(), fields.nonce.size());
  fields.count = entries.size();
  fields.file_count = static_cast<std::uint64_t>(
      std::count_if(entries.begin(), entries.end(), [](const PackageEntry& entry) { return !entry.is_folder; }));
  const std::string header = build_package_header(fields);

  std::uint64_t total = 0;
  for (const auto& entry : entries) total += entry.size;
  BYTES_DONE.store(0);
  BYTES_TOTAL.store(std::max<std::uint64_t>(total, 1));

  auto cancelled = [&] { return request.cancel && request.cancel->load(); };
  const std::string shown_output = display_text(request.output);
  auto cannot_write = [&](const IoError& error) {
    return fail(fmt::format("Cannot write '{}': {}", shown_output, error.message()));
  };
  const auto header_bytes = std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
  SecretBytes keys = derive_package_keys(request.password.bytes(), fields.salt);
  if (cancelled()) return fail("Cancelled.");
  // What a killed export of this name left, on a file system without
  // nameless files, is named but stays: this export did not make it.
  std::vector<std::string> warnings;
  for (const std::string& left : export_leftovers(request.output)) {
    warnings.push_back(fmt::format("'{}' was left by an earlier export of this package that was stopped; it is not a "
                                   "package and can be removed.",
                                   display_text(left)));
  }
  // The package is written as it is made, into a file that takes its name
  // only when complete; every way out before that removes it.
  PendingOutput output(request.output);
  if (auto opened = output.open(); !opened) return cannot_write(opened.error());
  static constexpr std::uint8_t kLineEnd[] = {'\n'};
  for (std::span<const std::uint8_t> piece :
       {std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(kPackageSignature.data()),
                                      kPackageSignature.size()),
        header_bytes, std::span<const std::uint8_t>(kLineEnd)})
    if (auto w = output.writer().write_all(piece); !w) return cannot_write(w.error());
  EncryptedBodySink sink(keys, fields.nonce, header_bytes, output.writer());
  ZstdBodyWriter body(sink, request.cancel);
  if (auto started = body.start(record_stream_size(entries), package_frame_settings()); !started)
    return fail(fmt::format("Cannot start the compressor: {}", started.error().message()));
  // A failure while compressing is the file's when the file refused a piece.
  auto write_error = [&](const IoError& error) {
    if (sink.file_failure()) return cannot_write(*sink.file_failure());
    if (error.kind() == IoErrorKind::Cancelled) return fail("Cancelled.");
    return fail(fmt::format("Write error: {}", error.message()));
  };
  std::vector<std::uint8_t> buffer(kPackageCopyBufferBytes);
  for (const auto& entry : entries) {
    if (entry.name.empty() || entry.name.size() > kMaxPackageNameBytes) return fail("An entry name is missing or too long.");
    if (cancelled()) return fail("Cancelled.");
    if (entry.is_folder) {
      if (auto w = write_entry_record(body, kPackageRecordFolder, entry.name, entry.mtime, entry.mode, std::nullopt); !w)
        return write_error(w.error());
      continue;
    }
    if (auto packed = pack_file(entry, request.cancel, body, buffer); !packed) {
      if (sink.file_failure()) return cannot_write(*sink.file_failure());
      return std::unexpected(packed.error());
    }
  }
  if (auto w = write_end_record(body, entries.size()); !w) return write_error(w.error());
  if (auto finished = body.finish(); !finished) {
    if (sink.file_failure()) return cannot_write(*sink.file_failure());
    if (finished.error().kind() == IoErrorKind::Cancelled) return fail("Cancelled.");
    return fail(fmt::format("Cannot finish the package: {}", finished.error().message()));
  }
  const PackageTag tag = sink.finish();
  if (auto w = output.writer().write_all(tag); !w) return cannot_write(w.error());
  if (cancelled()) return fail("Cancelled.");
  if (auto committed = output.commit(); !committed) return cannot_write(committed.error());
  if (request.window) request.window();
  return PackageExportResult{request.output, total, std::move(warnings)};
}

}  // namespace quobra
