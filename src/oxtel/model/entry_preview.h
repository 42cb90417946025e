#pragma once
// Reading one entry of an archive into memory for the file viewer, keeping at
// most 16 MiB of it, for native archives and ZIP, TAR, TAR.GZ and GZIP files.
// Runs on a job thread; nothing is written to disk.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "oxtel/model/job_msg.h"
#include "util/byte_stream.h"
#include "util/crc32.h"
#include "util/secret_string.h"

namespace quobra {

inline constexpr std::uint64_t kPreviewLimit = 16777216;

struct PreviewJob {
  std::string archive_path;
  std::string entry_name;  // as the listing row names it
  std::optional<SecretString> password;
  std::uint64_t size = 0;  // the listed size, handed back unchanged
};

// Keeps the first `limit` bytes written to it and notes whether more came;
// every byte counts towards its CRC-32 and length. Once CANCEL_REQUESTED is
// set it refuses further writes, so a preview inside one huge entry stops
// within one piece.
class CappedBuffer final : public ByteWriter {
 public:
  explicit CappedBuffer(std::uint64_t limit = kPreviewLimit) : limit_(limit) {}
  IoResult<void> write_all(std::span<const std::uint8_t> data) override;

  // Appends what fits and returns whether all of `data` fitted.
  bool keep(std::span<const std::uint8_t> data);

  std::vector<std::uint8_t> data;
  bool truncated = false;
  std::uint64_t written = 0;
  Crc32 crc;

 private:
  std::uint64_t limit_;
};

// PreviewLoaded, or Failed with the reader's error ("'{}' is not in the
// archive.", "CRC mismatch in '{}': the archive is damaged.", "Cancelled.").
JobMsg read_entry_preview(PreviewJob job);

}  // namespace quobra
