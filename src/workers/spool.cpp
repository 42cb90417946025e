/*
 * Collects a worker's output in a vector until a write would pass the memory limit, then moves it
 * to a file that takes all later writes through a buffered writer. Spool::finish() turns the Spool
 * into a SpoolContent, which owns either the bytes or the file. append_spool_content() and
 * copy_spool_content() take that content by value, so its file is gone once they are done. Marks
 * travel with the bytes, and only append_spool_content() adds them to BYTES_DONE.
 */
#include "workers/spool.h"

#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "util/display_text.h"
#include "util/nameless_file.h"
#include "util/owned_temporaries.h"
#include "util/progress_state.h"

namespace quobra {

namespace {
constexpr std::uint64_t kAllSpoolsMemory = 268435456;
constexpr std::uint64_t kMinSpoolMemory = 8388608;
constexpr std::uint64_t kMaxSpoolMemory = 67108864;
}  // namespace

std::uint64_t worker_spool_limit(std::size_t workers) {
  // Zero workers get the upper bound, which also avoids a division by zero. Two would have 128 MiB
  // each and are cut to 64 MiB, 8 get 32 MiB, and 64 would have 4 MiB and are raised to 8 MiB, so
  // above 32 workers the sum exceeds the shared total.
  const std::uint64_t share = workers == 0 ? kMaxSpoolMemory : kAllSpoolsMemory / workers;
  return std::clamp(share, kMinSpoolMemory, kMaxSpoolMemory);
}

std::string part_file_name(const std::string& archive_path, std::uint64_t index) {
  return fmt::format("{}.part{}", archive_path, index);
}

SpoolContent::~SpoolContent() { remove_spill_file(); }

SpoolContent::SpoolContent(SpoolContent&& other) noexcept
    : marks(std::move(other.marks)), content_(std::move(other.content_)), nameless_(std::move(other.nameless_)) {
  // A moved-from variant still holds its string alternative, so without this reset other's
  // destructor could treat what is left there as a path to unlink.
  other.content_ = std::vector<std::uint8_t>{};
}

SpoolContent& SpoolContent::operator=(SpoolContent&& other) noexcept {
  if (this != &other) {
    // Must come before content_ and nameless_ are overwritten, as they are the only record of the
    // file held so far.
    remove_spill_file();
    content_ = std::move(other.content_);
    marks = std::move(other.marks);
    nameless_ = std::move(other.nameless_);
    other.content_ = std::vector<std::uint8_t>{};
  }
  return *this;
}

void SpoolContent::remove_spill_file() {
  if (auto* path = std::get_if<std::string>(&content_)) {
    if (nameless_.valid()) {
      nameless_.reset();
    } else {
      ::unlink(path->c_str());
    }
    // Back to empty memory, so a second call, such as the destructor's, finds no path to remove.
    content_ = std::vector<std::uint8_t>{};
  }
}

Spool::Spool(std::string spill_path, std::uint64_t memory_limit)
    : spill_path_(std::move(spill_path)), memory_limit_(memory_limit) {}

Spool::~Spool() {
  // Torn down from the top: the buffered writer sits on the FdWriter, which uses the descriptor
  // closed below.
  spill_writer_.reset();
  file_writer_.reset();
  if (spill_file_.valid()) {
    spill_file_.reset();
    if (remove_on_drop_ && spill_named_) ::unlink(spill_path_.c_str());
  }
}

IoResult<void> Spool::spill() {
  // Named only where the folder holds no nameless files, and then under a
  // fresh tagged name beside what stands there.
  auto file = create_scratch_file(spill_path_);
  if (!file) {
    const IoError& e = file.error();
    return io_fail(IoError(e.kind(), fmt::format("Cannot write '{}': {}", display_text(spill_path_), e.message()),
                           e.os_errno()));
  }
  spill_named_ = file->named();
  // From here on the real name replaces the stem, so reading back and unlinking reach the file
  // that was created.
  if (spill_named_) spill_path_ = std::move(file->path);
  spill_file_ = std::move(file->file);
  file_writer_ = std::make_unique<FdWriter>(spill_file_.get());
  spill_writer_ = std::make_unique<BufferedWriter>(*file_writer_, kSpoolWriteBufferSize);
  // The held bytes go into the file ahead of the write that caused the spill, which keeps the
  // output in order. total_ stays unchanged because it already counts them.
  std::vector<std::uint8_t> held = std::move(memory_);
  memory_ = {};
  return spill_writer_->write_all(held);
}

IoResult<void> Spool::write_all(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  if (!spill_writer_) {
    // A write is never split: with a limit of 1000 and 600 bytes held, 400 more stay in memory,
    // while 401 send the 600 and then the 401 to the file.
    if (total_ + data.size() <= memory_limit_) {
      memory_.insert(memory_.end(), data.begin(), data.end());
      total_ += data.size();
      return {};
    }
    if (auto moved = spill(); !moved) return moved;
  }
  if (auto put = spill_writer_->write_all(data); !put) return put;
  total_ += data.size();
  return {};
}

void Spool::handed_on(std::uint64_t bytes) {
  if (bytes == 0) return;
  // Counts at one position are joined: 100 and then 50 at total_ 4096 give the single mark {4096,
  // 150}. As total_ never shrinks, marks_ stays in position order, which MarkPublisher relies on.
  if (!marks_.empty() && marks_.back().position == total_) marks_.back().input += bytes;
  else marks_.push_back({total_, bytes});
}

IoResult<SpoolContent> Spool::finish(std::unique_ptr<Spool> spool) {
  if (!spool->spill_writer_) {
    SpoolContent content(std::move(spool->memory_));
    content.marks = std::move(spool->marks_);
    return content;
  }
  // Bytes may still wait in the buffered writer, and they must reach the file before the writers
  // are dropped.
  if (auto flushed = spool->spill_writer_->flush(); !flushed) return io_fail(flushed.error());
  spool->spill_writer_.reset();
  spool->file_writer_.reset();
  if (!spool->spill_named_) {
    // A nameless file lives only while it is open, so the handle moves along; the path then serves
    // for error messages.
    SpoolContent content(spool->spill_path_, std::move(spool->spill_file_));
    content.marks = std::move(spool->marks_);
    return content;
  }
  spool->spill_file_.reset();
  // The SpoolContent made next becomes the one to delete the named file.
  spool->remove_on_drop_ = false;
  SpoolContent content(spool->spill_path_);
  content.marks = std::move(spool->marks_);
  return content;
}

namespace {

// Publishes the marks a piece about to be handed over reaches.
class MarkPublisher {
 public:
  explicit MarkPublisher(const std::vector<SpoolMark>& marks) : marks_(marks) {}
  void reach(std::uint64_t position) {
    std::uint64_t input = 0;
    // next_ only moves forward, so each mark counts once: with marks {100, 40} and {300, 60},
    // reach(200) adds 40 and a later reach(300) adds 60.
    for (; next_ < marks_.size() && marks_[next_].position <= position; ++next_) input += marks_[next_].input;
    if (input) BYTES_DONE.fetch_add(input, std::memory_order_relaxed);
  }

 private:
  const std::vector<SpoolMark>& marks_;
  std::size_t next_ = 0;
};

// The spill file from its start: the nameless one through a descriptor of
// its own (its entry in /proc), the named one by its path.
IoResult<FileHandle> open_spill_for_reading(const SpoolContent& content) {
  if (content.nameless_fd() < 0) return open_for_reading(content.spill_path());
  return open_nameless_for_reading(content.nameless_fd());
}

}  // namespace

std::expected<void, CommandError> append_spool_content(SpoolContent content, ByteWriter& out) {
  // Counted before each piece goes in: a compressor with workers of its own
  // takes back at once what they still hold.
  MarkPublisher published(content.marks);
  std::uint64_t position = 0;
  if (content.in_memory()) {
    for (std::span<const std::uint8_t> rest(content.bytes()); !rest.empty();) {
      const auto piece = rest.first(std::min<std::size_t>(rest.size(), kSpoolWriteBufferSize));
      position += piece.size();
      published.reach(position);
      if (auto put = out.write_all(piece); !put) return std::unexpected(wrap_io_error(put.error(), "Write error"));
      rest = rest.subspan(piece.size());
    }
    // Covers an empty spool, where the loop never runs but a mark at position 0 may still hold
    // input.
    published.reach(position);
    return {};
  }
  const std::string& path = content.spill_path();
  auto cannot_read = [&](const IoError& e) {
    return command_fail(CommandErrorKind::Fatal, fmt::format("Cannot read '{}': {}", display_text(path), e.message()));
  };
  auto file = open_spill_for_reading(content);
  if (!file) return cannot_read(file.error());
  FdReader reader(file->get());
  std::vector<std::uint8_t> piece(kSpoolWriteBufferSize);
  for (;;) {
    auto got = reader.read(piece);
    if (!got) return cannot_read(got.error());
    if (*got == 0) break;
    position += *got;
    published.reach(position);
    if (auto put = out.write_all(std::span(piece).first(*got)); !put)
      return std::unexpected(wrap_io_error(put.error(), "Write error"));
    if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
  }
  published.reach(position);
  return {};  // content's drop deletes the spill file on every path
}

// Unlike append_spool_content(), this leaves the marks unpublished and passes memory content on in
// a single write.
IoResult<void> copy_spool_content(SpoolContent content, ByteWriter& out) {
  if (content.in_memory()) return out.write_all(content.bytes());
  const std::string& path = content.spill_path();
  auto cannot_read = [&](const IoError& e) {
    return io_fail(IoError(e.kind(), fmt::format("Cannot read '{}': {}", display_text(path), e.message()), e.os_errno()));
  };
  auto file = open_spill_for_reading(content);
  if (!file) return cannot_read(file.error());
  FdReader reader(file->get());
  std::vector<std::uint8_t> piece(kSpoolWriteBufferSize);
  for (;;) {
    auto got = reader.read(piece);
    if (!got) return cannot_read(got.error());
    if (*got == 0) break;
    if (auto put = out.write_all(std::span(piece).first(*got)); !put) return put;
    if (CANCEL_REQUESTED.load()) return io_fail(IoError::cancelled());
  }
  return {};  // content's drop deletes the spill file on every path
}

}  // namespace quobra
