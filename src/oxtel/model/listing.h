#pragma once
// An archive read once, front to back, for the browser: one row per entry in
// archive order and the facts the details pane shows. A native archive is
// solid, so listing it decodes the whole stream and checks every plain
// file's CRC-32 on the way; foreign archives come from the foreign readers.
// A Listing owns plain values only and may move between threads.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/block_format.h"
#include "engine/codec_spec.h"
#include "foreign/foreign_kind.h"
#include "job/command_error.h"
#include "util/secret_string.h"

namespace quobra {

struct ListingRow {
  std::string name;    // stored bytes, every trailing '/' removed
  std::string method;  // filter label (native) or the foreign reader's method label
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::uint32_t mode = 0;
  std::uint32_t crc = 0;
  bool is_folder = false;
};

struct Listing {
  std::vector<ListingRow> rows;
  std::vector<std::string> method_lines;  // native block archives: one per block noted
  std::string format_name;                // foreign: "ZIP", "TAR", "TAR.GZ", "GZIP"; native: empty
  std::optional<std::string> legal_text;
  std::optional<std::vector<std::uint8_t>> cover;
  std::uint64_t archive_size = 0;
  bool encrypted = false;
  PayloadEngine engine = PayloadEngine::Stored;
  ForeignKind foreign_kind = ForeignKind::None;  // what format_name names
};

// "NAC", "Shuffle", "Shuf+Delta", "MED", "Deflate recompressed (1.2)",
// "Deflate recompressed", or "?" for a pair no decoder knows.
std::string_view filter_label(std::uint8_t kind, std::uint8_t method);

// "zstd {level}", "LZMA2, {} MiB dictionary" or "PPMd order {}, {} MiB".
std::string block_method_line(CodecSpec spec);

// Polls CANCEL_REQUESTED before every record, inside the foreign readers,
// and once more at the end ("Cancelled.", Fatal). A foreign listing moves
// BYTES_DONE with the bytes of the file it reads, of BYTES_TOTAL the file's
// size. Errors are those of opening, record reading, the CRC check ("CRC
// mismatch in '{}': the archive is damaged."), the end check and the foreign
// readers; nothing partial is returned.
std::expected<Listing, CommandError> list_for_browser(std::string_view archive_path,
                                                      const std::optional<SecretString>& password);

}  // namespace quobra
