#include "crypto/encrypting_writer.h"

#include <sodium.h>


namespace quobra {
namespace {

IoError encryption_failed() { return IoError::other("encryption failed"); }

}  // namespace

EncryptingWriter::EncryptingWriter(ByteWriter& output, std::span<const std::uint8_t, kKeySize> key,
                                   const NoncePrefix& nonce_prefix, std::span<const std::uint8_t> header_bytes)
    : output_(output), associated_data_(header_bytes.begin(), header_bytes.end()) {
  plain_buffer_.reserve(kChunkPlainSize + 1);
  sealed_.resize(4 + kMaxChunkCipherSize);
  cipher_.emplace(Cipher{SecretBytes(std::span<const std::uint8_t>(key)), nonce_prefix, 0});
}

EncryptingWriter::~EncryptingWriter() = default;  // the key's SecretBytes wipes itself

IoResult<void> EncryptingWriter::seal_and_write(std::span<const std::uint8_t> plain, bool last) {
  if (!cipher_ || sodium_init() < 0) return io_fail(encryption_failed());
  const Nonce nonce = chunk_nonce(cipher_->nonce_prefix, cipher_->counter, last);
  unsigned long long cipher_length = 0;
  int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(
      sealed_.data() + 4, &cipher_length, plain.data(), plain.size(), associated_data_.data(),
      associated_data_.size(), nullptr, nonce.data(), cipher_->key.data());
  if (last) cipher_.reset();  // the key is not needed past the last chunk
  else ++cipher_->counter;
  if (rc != 0 || cipher_length != plain.size() + kTagSize) {
    cipher_.reset();
    return io_fail(encryption_failed());
  }
  put_u32_be(sealed_.data(), static_cast<std::uint32_t>(cipher_length));
  auto written = output_.write_all({sealed_.data(), 4 + static_cast<std::size_t>(cipher_length)});
  if (!written) cipher_.reset();  // a stream with a hole must not go on
  return written;
}

IoResult<void> EncryptingWriter::write_all(std::span<const std::uint8_t> data) {
  if (!cipher_) return io_fail(encryption_failed());
  // A chunk is sealed only while more than a full chunk is at hand, so the
  // last chunk is always left for finish(). Full chunks of a large write are
  // sealed straight from the caller's bytes.
  std::size_t pos = 0;
  while (plain_buffer_.size() + (data.size() - pos) > kChunkPlainSize) {
    // A chunk sealed with the largest counter could only be the last one.
    if (cipher_->counter == kLastCounter) return io_fail(encryption_failed());
    std::span<const std::uint8_t> chunk;
    if (plain_buffer_.empty()) {
      chunk = data.subspan(pos, kChunkPlainSize);
      pos += kChunkPlainSize;
    } else {
      const std::size_t take = kChunkPlainSize - plain_buffer_.size();
      plain_buffer_.insert(plain_buffer_.end(), data.begin() + static_cast<std::ptrdiff_t>(pos),
                           data.begin() + static_cast<std::ptrdiff_t>(pos + take));
      pos += take;
      chunk = plain_buffer_;
    }
    auto sealed = seal_and_write(chunk, false);
    plain_buffer_.clear();
    if (!sealed) return sealed;
  }
  plain_buffer_.insert(plain_buffer_.end(), data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
  return {};
}

IoResult<void> EncryptingWriter::flush() { return output_.flush(); }

IoResult<void> EncryptingWriter::finish() {
  if (!cipher_) return io_fail(encryption_failed());
  auto sealed = seal_and_write(plain_buffer_, true);
  plain_buffer_.clear();
  plain_buffer_.shrink_to_fit();
  if (!sealed) return sealed;
  return output_.flush();
}

}  // namespace quobra
