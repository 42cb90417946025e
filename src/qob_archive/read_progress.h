#pragma once
// What a reading command shows in BYTES_DONE, in archive bytes of
// BYTES_TOTAL. The archive's bytes run ahead of the work: buffers and the
// block read-ahead take them early, and a coded piece of a highly compressed
// entry can stand for hundreds of megabytes still to be decoded and checked.
// So while a plain file of known size is produced, what is shown stays within
// the share of it produced of what is left of the archive:
//
//   done = min(position, at_entry + produced / size * (total - at_entry))
//
// where position is the archive position behind the decoded bytes (less what
// rebuild workers hold, see hold_progress), at_entry what was shown before
// its record was read. Once the file is whole the bound is the archive's end, so
// done is the position again; it never goes down. One thread: the reading
// command's (the windows only read the counter).

#include <cstdint>

namespace quobra {

class VolumeReader;

class ReadProgress {
 public:
  ReadProgress() = default;
  ReadProgress(const ReadProgress&) = delete;
  ReadProgress& operator=(const ReadProgress&) = delete;

  // The position is the bytes `volumes` has read (it must outlive this),
  // until positions are reported instead.
  void follow(const VolumeReader* volumes, std::uint64_t total);
  // A layer that reads ahead reports the position behind what it handed
  // out; the volumes' own count is no longer looked at.
  void reached(std::uint64_t position);
  // A record is about to be read: until its entry is known, nothing more
  // is shown than before.
  void record_begins();
  // The data of an entry begins: `plain_size` bytes for a plain file, none
  // for anything else, whose decoded bytes say nothing of its share.
  void entry_begins(std::uint64_t plain_size);
  // Decoded payload bytes were handed to the command.
  void produced(std::uint64_t bytes);
  // What is shown stays at or below `bound` (no bound until the first call):
  // a command whose work goes on past the reading (a rewrite's coders) holds
  // the figure back to what that work has done. A lower bound than before
  // lowers nothing already shown.
  void limit(std::uint64_t bound);
  // What would be shown without a limit.
  std::uint64_t unlimited() const { return unlimited_; }

 private:
  void publish();

  const VolumeReader* volumes_ = nullptr;
  bool reported_ = false;
  std::uint64_t total_ = 0;
  std::uint64_t position_ = 0;
  std::uint64_t at_entry_ = 0;
  bool frozen_ = false;
  std::uint64_t entry_size_ = 0;  // 0: no bound
  std::uint64_t entry_produced_ = 0;
  std::uint64_t limit_ = UINT64_MAX;
  std::uint64_t unlimited_ = 0;
};

}  // namespace quobra
