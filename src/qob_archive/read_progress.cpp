/*
 * Folds the reports of a reading command into one published figure. Each call updates a little
 * state, and those that can move the figure end in publish(), which applies the freeze or the
 * entry's share first and the outside limit last.
 */
#include "qob_archive/read_progress.h"

#include <algorithm>

#include "split/volume_reader.h"
#include "util/progress_state.h"

namespace quobra {

void ReadProgress::follow(const VolumeReader* volumes, std::uint64_t total) {
  volumes_ = volumes;
  total_ = total;
}

void ReadProgress::reached(std::uint64_t position) {
  reported_ = true;
  position_ = std::max(position_, position);
  publish();
}

void ReadProgress::record_begins() {
  // Under a limit, the figure the reading alone would show.
  at_entry_ = limit_ == UINT64_MAX ? BYTES_DONE.load(std::memory_order_relaxed) : unlimited_;
  frozen_ = true;
}

void ReadProgress::entry_begins(std::uint64_t plain_size) {
  frozen_ = false;
  entry_size_ = plain_size;
  entry_produced_ = 0;
}

void ReadProgress::produced(std::uint64_t bytes) {
  entry_produced_ += bytes;
  // Both sources only ever raise the position, so a smaller report changes nothing.
  if (!reported_ && volumes_) position_ = std::max(position_, volumes_->bytes_read());
  publish();
}

void ReadProgress::limit(std::uint64_t bound) {
  limit_ = bound;
  publish();
}

void ReadProgress::publish() {
  std::uint64_t done = raised_position(position_);
  if (frozen_) done = std::min(done, at_entry_);
  else if (entry_size_ != 0 && entry_produced_ < entry_size_ && total_ > at_entry_) {
    // With 100 shown at the entry, a total of 1100 and 1000 of 4000 bytes produced, the bound is
    // 100 + 0.25 * 1000 = 350. Doubles avoid overflowing a 64-bit product.
    const double share = static_cast<double>(entry_produced_) / static_cast<double>(entry_size_);
    const auto bound = at_entry_ + static_cast<std::uint64_t>(share * static_cast<double>(total_ - at_entry_));
    done = std::min(done, bound);
  }
  // Recorded before the limit is applied, so record_begins() can freeze at a figure the limit has
  // not held down.
  unlimited_ = std::max(unlimited_, done);
  raise_progress(BYTES_DONE, std::min(done, limit_));
}

}  // namespace quobra
