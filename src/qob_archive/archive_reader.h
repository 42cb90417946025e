#pragma once
// An opened native archive: the volume input, its 262,144-byte buffer and the
// block reader for the header's engine. Created by open_archive() for every
// reading command; owned by that command, used by one thread, read forward
// only, dropped after the end check or after any error.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/block_reader.h"
#include "job/command_error.h"
#include "job/job_options.h"
#include "qob_archive/read_progress.h"
#include "qob_format/archive_format.h"
#include "qob_format/entry_record_reader.h"
#include "util/secret_string.h"

namespace quobra {

class VolumeReader;

inline constexpr std::size_t kArchiveReadBufferSize = 262144;

class ArchiveReader {
 public:
  ArchiveReader() = default;
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  BlockReader& payload() { return *block_reader; }

  // Set up by open_archive() over the payload's reads; the block read-ahead
  // reports its positions to it.
  ReadProgress progress;

  std::optional<SecretString> password;
  std::optional<std::string> legal_text;
  std::optional<std::vector<std::uint8_t>> cover;
  std::unique_ptr<BlockReader> block_reader;
  // The volumes at the bottom of block_reader's input, owned there.
  VolumeReader* volumes = nullptr;
  bool encrypted = false;
  bool split = false;  // the header names a volume size
  PayloadEngine engine = PayloadEngine::Stored;
};

// The two steps of opening that belong to the legal and encryption layers.
// open_archive() (archive/archive_opening.h) supplies the real ones.
class OpeningSteps {
 public:
  virtual ~OpeningSteps() = default;
  // Runs after the whole header was read and before any password is asked.
  virtual std::expected<void, CommandError> accept_statement(const JobOptions& options,
                                                             std::string_view statement) = 0;
  struct Decryption {
    SecretString password;
    std::unique_ptr<ByteReader> plaintext;  // reads from `ciphertext`, which outlives it
  };
  // Obtains the password, derives the key and puts the decrypting layer over
  // the buffered input. `section` is the header's encryption section (its
  // parameters already checked) and `header_bytes` the complete header.
  virtual std::expected<Decryption, CommandError> start_decryption(const JobOptions& options, ByteReader& ciphertext,
                                                                    std::span<const std::uint8_t> section,
                                                                    std::span<const std::uint8_t> header_bytes) = 0;
};

// Opens the archive named by options.archive_path, reads its header, lets
// `steps` accept its legal statement and open its encryption, and sets up the
// block reader for its engine.
std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive_with(const JobOptions& options,
                                                                              OpeningSteps& steps);

// open_archive_with() and the real steps: the console question for a legal
// statement, and the job's password source with Argon2id. Defined in
// archive_opening.cpp, whose header declares it too.
std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive(const JobOptions& options);

// The next record (read_entry_record() of the payload); the progress learns
// that an entry's data begins. Every reading command walks records so.
std::expected<RecordRead, CommandError> read_archive_record(ArchiveReader& reader);

// Reads n payload bytes through buffer and returns their CRC-32. The payload
// ending first: Damaged "Unexpected end of archive (file truncated?).".
std::expected<std::uint32_t, CommandError> skip_data_with_crc(ArchiveReader& reader, std::uint64_t n,
                                                              std::span<std::uint8_t> buffer);

// Reads the stored u32 CRC that follows an entry's data ("Reading archive").
std::expected<std::uint32_t, CommandError> read_stored_crc(ArchiveReader& reader);

// Decodes everything after the end record, so that the rest of the coded
// stream is checked ("Verifying end of archive").
std::expected<void, CommandError> verify_archive_end(ArchiveReader& reader);

}  // namespace quobra
