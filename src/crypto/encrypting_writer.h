#pragma once
// The sealing half of the chunk stream: plaintext written here leaves as
// XChaCha20-Poly1305 chunks of 65,536 bytes (STREAM nonces, the archive header
// as associated data), the last one sealed by finish() with the last flag.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "crypto/encryption_format.h"
#include "util/byte_stream.h"
#include "util/secret_string.h"

namespace quobra {

// `output` must outlive the writer; the header has already been written to
// it. The writer keeps its own copy of the key (wiped when the last chunk is
// sealed or the writer is dropped); the caller wipes its own. One thread.
class EncryptingWriter final : public ByteWriter {
 public:
  EncryptingWriter(ByteWriter& output, std::span<const std::uint8_t, kKeySize> key,
                   const NoncePrefix& nonce_prefix, std::span<const std::uint8_t> header_bytes);
  ~EncryptingWriter() override;
  EncryptingWriter(const EncryptingWriter&) = delete;
  EncryptingWriter& operator=(const EncryptingWriter&) = delete;

  // Buffers data and seals a chunk whenever more than a full chunk is held, so
  // 1 to 65,536 bytes always stay for finish(). Fails with kind other
  // "encryption failed" (also after finish), or with the output's error.
  IoResult<void> write_all(std::span<const std::uint8_t> data) override;
  // Flushes the output only; buffered plaintext waits for finish().
  IoResult<void> flush() override;
  // Seals what is buffered (0..65,536 bytes) as the last chunk, writes it and
  // flushes the output. Exactly once; the writer accepts nothing afterwards.
  IoResult<void> finish();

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
  IoResult<void> seal_and_write(std::span<const std::uint8_t> plain, bool last);

  ByteWriter& output_;
  std::vector<std::uint8_t> associated_data_;
  std::vector<std::uint8_t> plain_buffer_;
  std::vector<std::uint8_t> sealed_;  // length prefix + ciphertext of one chunk
  std::optional<Cipher> cipher_;
};

}  // namespace quobra
