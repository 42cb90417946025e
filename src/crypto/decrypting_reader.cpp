/*
 * Turns the encrypted chunk stream back into plaintext, one chunk at a time. read() serves bytes
 * from chunk_ and calls next_chunk() when they run out; that call reads a body, then peeks at the
 * following four bytes to learn whether the chunk is the last. Peeked bytes are the next chunk's
 * length, so they wait in pending_length_. The counter has to advance once per chunk, since it
 * goes into the nonce.
 */
#include "crypto/decrypting_reader.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace quobra {

DecryptingReader::DecryptingReader(ByteReader& input, std::span<const std::uint8_t, kKeySize> key,
                                   const NoncePrefix& nonce_prefix, std::span<const std::uint8_t> header_bytes)
    : input_(input), associated_data_(header_bytes.begin(), header_bytes.end()) {
  cipher_text_.resize(kMaxChunkCipherSize);
  chunk_.resize(kChunkPlainSize);
  cipher_.emplace(Cipher{SecretBytes(std::span<const std::uint8_t>(key)), nonce_prefix, 0});
}

DecryptingReader::~DecryptingReader() = default;  // the key's SecretBytes wipes itself

IoResult<std::size_t> DecryptingReader::read_up_to_four(std::uint8_t* out) {
  std::size_t got = 0;
  while (got < 4) {
    auto n = input_.read({out + got, 4 - got});
    if (!n) {
      if (n.error().kind() == IoErrorKind::Interrupted) continue;
      return io_fail(n.error());
    }
    if (*n == 0) break;
    got += *n;
  }
  return got;
}

IoResult<void> DecryptingReader::next_chunk() {
  std::uint32_t length = 0;
  if (pending_length_) {
    length = *pending_length_;
    pending_length_.reset();
  } else {
    std::uint8_t head[4];
    auto got = read_up_to_four(head);
    if (!got) return io_fail(got.error());
    if (*got == 0) return io_fail(IoError::unexpected_eof("encrypted stream is empty or truncated"));
    if (*got < 4) return io_fail(IoError::unexpected_eof("truncated chunk header"));
    length = get_u32_be(head);
  }
  // Must come before the body is read: cipher_text_ holds 65,552 bytes, so a length of 65,553
  // would overrun it, and one below 16 has no room for the tag.
  if (length < kMinChunkCipherSize || length > kMaxChunkCipherSize)
    return io_fail(IoError::invalid_data("invalid encrypted chunk size"));
  if (auto body = input_.read_exact({cipher_text_.data(), length}); !body) return io_fail(body.error());

  std::uint8_t next[4];
  auto ahead = read_up_to_four(next);
  if (!ahead) return io_fail(ahead.error());
  if (*ahead != 0 && *ahead < 4) return io_fail(IoError::unexpected_eof("truncated chunk header"));
  // The flag goes into the nonce. If the input was cut after chunk 2 of 5, chunk 2 looks last here
  // but was sealed with flag 0, so its tag check fails.
  const bool last = *ahead == 0;
  if (!last) pending_length_ = get_u32_be(next);

  if (!cipher_ || sodium_init() < 0) return io_fail(IoError::authentication_failed());
  // A chunk that is not the last cannot carry the largest counter: the writer
  // never seals one like that, so the stream is not authentic.
  if (!last && cipher_->counter == kLastCounter) return io_fail(IoError::authentication_failed());
  const Nonce nonce = chunk_nonce(cipher_->nonce_prefix, cipher_->counter, last);
  unsigned long long plain_length = 0;
  int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(chunk_.data(), &plain_length, nullptr, cipher_text_.data(),
                                                      length, associated_data_.data(), associated_data_.size(),
                                                      nonce.data(), cipher_->key.data());
  // State moves on before rc is checked. On failure read() records the error, and it tests
  // failure_ ahead of finished_, so no clean end is reported.
  if (last) {
    cipher_.reset();
    finished_ = true;
  } else {
    ++cipher_->counter;
  }
  if (rc != 0) return io_fail(IoError::authentication_failed());
  chunk_length_ = static_cast<std::size_t>(plain_length);
  position_ = 0;
  return {};
}

IoResult<std::size_t> DecryptingReader::read(std::span<std::uint8_t> out) {
  if (failure_) return io_fail(*failure_);
  if (out.empty()) return 0;
  // A loop, because a chunk may open to zero bytes: a 16-byte last chunk is only a tag, and the
  // second pass returns 0 through finished_.
  while (position_ >= chunk_length_) {
    if (finished_) return 0;
    if (auto opened = next_chunk(); !opened) {
      // Sticky: a later read must never see a clean end after a failure.
      failure_ = opened.error();
      cipher_.reset();
      chunk_length_ = position_ = 0;
      return io_fail(opened.error());
    }
  }
  const std::size_t n = std::min(out.size(), chunk_length_ - position_);
  std::memcpy(out.data(), chunk_.data() + position_, n);
  position_ += n;
  return n;
}

}  // namespace quobra
