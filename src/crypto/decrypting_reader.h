#pragma once
// The opening half of the chunk stream: reads the chunks that follow the
// header of an encrypted archive and hands out their authenticated plaintext.
// The last chunk is recognised by the input ending right after it, so a stream
// cut at a chunk boundary, or with bytes appended, fails authentication.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "crypto/encryption_format.h"
#include "util/byte_stream.h"
#include "util/secret_string.h"

namespace quobra {

// `input` must outlive the reader. The reader keeps a copy of the key until
// the last chunk is opened or the reader is dropped; the caller wipes its own.
// Holds one chunk (65,552 bytes) at a time. One thread. A failed read is
// final: every later read repeats the same error.
class DecryptingReader final : public ByteReader {
 public:
  DecryptingReader(ByteReader& input, std::span<const std::uint8_t, kKeySize> key,
                   const NoncePrefix& nonce_prefix, std::span<const std::uint8_t> header_bytes);
  ~DecryptingReader() override;
  DecryptingReader(const DecryptingReader&) = delete;
  DecryptingReader& operator=(const DecryptingReader&) = delete;

  // Plaintext bytes, 0 after the last chunk. Errors: unexpected end
  // "encrypted stream is empty or truncated" / "truncated chunk header" / the
  // input's short read; invalid data "invalid encrypted chunk size"; and
  // IoError::authentication_failed() for a chunk that does not open.
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

 // Test seam: the counter of the next chunk, so the end of the counter
  // range can be reached without 2^32 chunks. Call before the first chunk.
  void start_counter_at_for_testing(std::uint32_t counter) {
    if (cipher_) cipher_->counter = counter;
  }

 private:
  struct Cipher {
    SecretBytes key;
    NoncePrefix nonce_prefix;
    std::uint32_t counter = 0;
  };
  IoResult<void> next_chunk();
  // Reads up to 4 bytes, stopping only at the end of the input.
  IoResult<std::size_t> read_up_to_four(std::uint8_t* out);

  ByteReader& input_;
  std::vector<std::uint8_t> associated_data_;
  std::vector<std::uint8_t> cipher_text_;
  std::vector<std::uint8_t> chunk_;
  std::size_t chunk_length_ = 0;
  std::size_t position_ = 0;
  std::optional<std::uint32_t> pending_length_;
  bool finished_ = false;
  std::optional<IoError> failure_;  // repeated by every read after a failure
  std::optional<Cipher> cipher_;
};

}  // namespace quobra
