#pragma once
// A byte sink that keeps what a worker produces in memory up to a limit and
// then moves everything into a spill file beside the archive, created on
// demand: nameless (it never needs a name) where the file system allows it,
// else under the spill path. The spill file goes when the Spool (or the
// SpoolContent it hands over) is dropped, so a failed or cancelled add leaves
// none behind, and a killed one none where it was nameless.
// One thread at a time; a Spool may be handed from a worker to the thread
// that appends it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "job/command_error.h"
#include "util/byte_stream.h"
#include "util/file_io.h"
#include "util/progress_state.h"

namespace quobra {

inline constexpr std::size_t kSpoolWriteBufferSize = 262144;

// The spill stem of position `index`: the archive path followed by
// ".part{index}"; a named spill file adds the process's temporary tag
// (".quobra-{pid}.tmp").
std::string part_file_name(const std::string& archive_path, std::uint64_t index);

// Input a worker's encoder counted while writing into a Spool: `input`
// bytes are done once the spool's bytes up to `position` have reached the
// compressor behind the appending thread.
struct SpoolMark {
  std::uint64_t position = 0;
  std::uint64_t input = 0;
};

// What a finished Spool hands over: its memory bytes, or its complete spill
// file (nameless and still open, or closed under its path), and its marks.
// Dropping one with a file deletes it.
class SpoolContent {
 public:
  explicit SpoolContent(std::vector<std::uint8_t> bytes) : content_(std::move(bytes)) {}
  explicit SpoolContent(std::string spill_path) : content_(std::move(spill_path)) {}
  SpoolContent(std::string spill_path, FileHandle nameless) : content_(std::move(spill_path)), nameless_(std::move(nameless)) {}
  ~SpoolContent();
  SpoolContent(SpoolContent&& other) noexcept;
  SpoolContent& operator=(SpoolContent&& other) noexcept;
  SpoolContent(const SpoolContent&) = delete;
  SpoolContent& operator=(const SpoolContent&) = delete;

  bool in_memory() const { return std::holds_alternative<std::vector<std::uint8_t>>(content_); }
  const std::vector<std::uint8_t>& bytes() const { return std::get<std::vector<std::uint8_t>>(content_); }
  const std::string& spill_path() const { return std::get<std::string>(content_); }
  // The nameless spill file, open; -1 when the spill file is named.
  int nameless_fd() const { return nameless_.get(); }

  // Deletes the spill file now (a failure is ignored); nothing is left to drop.
  void remove_spill_file();

  std::vector<SpoolMark> marks;  // in position order

 private:
  std::variant<std::vector<std::uint8_t>, std::string> content_;
  FileHandle nameless_;
};

// Input counted here is kept as marks, not in BYTES_DONE: an entry read into
// a spool is done only when the spool is appended to the compressor, which
// for a large file is long after its bytes were read.
class Spool : public ByteWriter, public InputProgress {
 public:
  // `spill_path` is the stem of a named spill file (part_file_name()).
  Spool(std::string spill_path, std::uint64_t memory_limit);
  ~Spool() override;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Appends all of data; the first write beyond the limit creates the spill
  // file ("Cannot write '{}': {}" when it cannot) and moves everything there.
  IoResult<void> write_all(std::span<const std::uint8_t> data) override;

  // Marks `bytes` of input as done at the present end of the spool.
  void handed_on(std::uint64_t bytes) override;

  std::uint64_t total() const { return total_; }
  bool spilled() const { return spill_file_.valid(); }
  // The spill file's name once it was named, the stem before.
  const std::string& spill_path() const { return spill_path_; }

  // Consumes the Spool: memory bytes, or the flushed and closed spill file.
  // A flush error is returned and the spill file removed with the Spool.
  static IoResult<SpoolContent> finish(std::unique_ptr<Spool> spool);

 private:
  IoResult<void> spill();

  std::vector<std::uint8_t> memory_;
  std::string spill_path_;
  FileHandle spill_file_;
  std::unique_ptr<FdWriter> file_writer_;
  std::unique_ptr<BufferedWriter> spill_writer_;
  std::uint64_t total_ = 0;
  std::vector<SpoolMark> marks_;
  std::uint64_t memory_limit_;
  bool remove_on_drop_ = true;
  bool spill_named_ = false;  // the spill file is under spill_path_
};

// Memory each Spool may hold when `workers` of them fill at once: 256 MiB
// between them, at least 8 MiB and at most 64 MiB each.
std::uint64_t worker_spool_limit(std::size_t workers);

// Writes a finished Spool's content to out in 262,144-byte pieces, adding
// each mark's input to BYTES_DONE as the piece that reaches its position is
// handed over ("Write error" when out refuses a piece); a spill file is read
// back (Fatal
// "Cannot read '{}': {}" when it cannot be opened or read, "Write error" when
// out refuses a piece, "Cancelled." when CANCEL_REQUESTED is seen after a
// piece). The spill file is deleted afterwards, whatever happened.
std::expected<void, CommandError> append_spool_content(SpoolContent content, ByteWriter& out);

// The same copy for a byte stream layer: a spill file that cannot be opened
// or read is an error "Cannot read '{}': {}" of the failure's kind, a failed
// write is the writer's own error, and CANCEL_REQUESTED seen after a piece
// is a cancelled error.
IoResult<void> copy_spool_content(SpoolContent content, ByteWriter& out);

}  // namespace quobra
