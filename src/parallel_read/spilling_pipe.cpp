/*
 * Passes bytes between two threads through a queue of pieces, each either holding its bytes or
 * standing for the next stretch of the spill file. write() stores data in memory or, through
 * spill(), at the end of the file, then queues a piece; read() takes pieces from the front and
 * drains them one by one. The mutex guards the queue and its flags, while file transfers and the
 * piece being drained stay outside it.
 */
#include "parallel_read/spilling_pipe.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "util/display_text.h"
#include "util/nameless_file.h"

namespace quobra {

SpillingPipe::SpillingPipe(std::string spill_path, std::uint64_t memory_limit)
    : spill_path_(std::move(spill_path)), memory_limit_(memory_limit) {}

SpillingPipe::~SpillingPipe() {
  if (file_.valid()) {
    file_.reset();
    read_file_.reset();
    if (spill_named_) ::unlink(spill_path_.c_str());
  }
}

IoResult<void> SpillingPipe::spill(std::span<const std::uint8_t> data) {
  auto cannot_write = [&](const IoError& e) {
    return io_fail(IoError(e.kind(), fmt::format("Cannot write '{}': {}", display_text(spill_path_), e.message()),
                           e.os_errno()));
  };
  if (!file_.valid()) {
    // Nameless where the file system allows it, so that nothing is left
    // should the process be killed.
    auto file = create_scratch_file(spill_path_);
    if (!file) return cannot_write(file.error());
    const bool named = file->named();
    // The consumer's own descriptor, with an offset of its own.
    auto reading = named ? open_for_reading(file->path) : open_nameless_for_reading(file->file.get());
    if (!reading) {
      // file_ is not set yet, so the destructor would not remove a named file left here.
      file->file.reset();
      if (named) ::unlink(file->path.c_str());
      return cannot_write(reading.error());
    }
    spill_named_ = named;
    if (named) spill_path_ = std::move(file->path);
    std::lock_guard lock(mutex_);
    file_ = std::move(file->file);
    read_file_ = std::move(*reading);
  }
  FdWriter writer(file_.get());
  if (auto put = writer.write_all(data); !put) return cannot_write(put.error());
  write_offset_ += data.size();
  return {};
}

IoResult<void> SpillingPipe::write(std::span<const std::uint8_t> data) {
  if (data.empty()) return {};
  bool to_memory = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return io_fail(IoError::other("pipe closed"));
    // Each write goes whole to one place. With a limit of 100 and 60 bytes held, 50 more would
    // make 110 and go to the file, while 40 would still fit; the queue keeps the order across
    // both.
    to_memory = in_memory_ + data.size() <= memory_limit_;
    if (to_memory) {
      in_memory_ += data.size();
      pieces_.push_back(Piece{std::vector<std::uint8_t>(data.begin(), data.end()), data.size()});
    }
  }
  if (!to_memory) {
    // The bytes reach the file before the piece that names them is queued,
    // so the consumer never reads past what was written.
    if (auto spilled = spill(data); !spilled) return spilled;
    std::lock_guard lock(mutex_);
    // Adjoining spilled stretches merge into one piece. The consumer moves a piece out of the
    // queue before reading it, so the one lengthened here is never in its hands.
    if (!pieces_.empty() && pieces_.back().bytes.empty()) pieces_.back().length += data.size();
    else pieces_.push_back(Piece{{}, data.size()});
  }
  changed_.notify_all();
  return {};
}

void SpillingPipe::finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  changed_.notify_all();
}

void SpillingPipe::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pieces_.clear();
  in_memory_ = 0;
  changed_.notify_all();
}

bool SpillingPipe::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

IoResult<std::size_t> SpillingPipe::read(std::span<std::uint8_t> out) {
  if (out.empty()) return 0;
  if (current_pos_ == current_.length) {
    std::unique_lock lock(mutex_);
    // After finish() the pieces still queued are handed out first; the end shows only once the
    // queue is empty.
    changed_.wait(lock, [&] { return closed_ || finished_ || !pieces_.empty(); });
    if (closed_) return io_fail(IoError::other("pipe closed"));
    if (pieces_.empty()) return 0;
    current_ = std::move(pieces_.front());
    pieces_.pop_front();
    // Taking a piece frees its share of the limit at once, before it is drained; a spilled piece
    // counts as 0.
    in_memory_ -= current_.bytes.size();
    current_pos_ = 0;
  }
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), current_.length - current_pos_));
  if (!current_.bytes.empty()) {
    std::memcpy(out.data(), current_.bytes.data() + current_pos_, n);
    current_pos_ += n;
    return n;
  }
  for (;;) {
    const ssize_t got = ::pread(read_file_.get(), out.data(), n, static_cast<off_t>(read_offset_));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const IoError e = IoError::from_errno(errno);
      return io_fail(IoError(e.kind(), fmt::format("Cannot read '{}': {}", display_text(spill_path_), e.message()),
                             e.os_errno()));
    }
    // A queued piece covers only bytes already written, so an end of file here is an error, not
    // the end of the stream.
    if (got == 0) return io_fail(IoError::unexpected_eof());
    read_offset_ += static_cast<std::uint64_t>(got);
    current_pos_ += static_cast<std::uint64_t>(got);
    return static_cast<std::size_t>(got);
  }
}

}  // namespace quobra
