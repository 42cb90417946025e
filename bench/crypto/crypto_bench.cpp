// Times the archive key derivation at the cost of a new archive and the
// chunk stream's sealing and opening speed. Run by bench/crypto/run.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "crypto/decrypting_reader.h"
#include "crypto/encrypting_writer.h"
#include "crypto/key_derivation.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes into memory that was touched beforehand, so page faults of a fresh
// buffer are not timed as encryption.
class MemoryWriter final : public quobra::ByteWriter {
 public:
  explicit MemoryWriter(std::size_t capacity) : bytes(capacity, 0) {}
  quobra::IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    // `size` never passes `bytes.size()`, so the subtraction cannot wrap. A write that does not
    // fit is refused whole, before a byte is copied.
    if (data.size() > bytes.size() - size) return quobra::io_fail(quobra::IoError::other("bench buffer full"));
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    size += data.size();
    return {};
  }
  std::vector<std::uint8_t> bytes;
  // Bytes written so far. `bytes.size()` is the capacity instead, until main cuts the vector down
  // to this count.
  std::size_t size = 0;
};

class MemoryReader final : public quobra::ByteReader {
 public:
  explicit MemoryReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  quobra::IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    // At the end of the data this gives 0, which the read loops take as the end of the stream.
    std::size_t n = std::min(out.size(), bytes_.size() - pos_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
    pos_ += n;
    return n;
  }

 private:
  // Held by reference, so the vector must outlive the reader.
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::size_t stream_mib = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 256;
  const char password[] = "correct horse battery staple";
  quobra::Salt salt{};
  salt.fill(0x5A);

  for (quobra::KdfParams params : {quobra::kNewArchiveKdf, quobra::KdfParams{65536, 3, 1}}) {
    double best = 1e9, total = 0;
    for (int i = 0; i < rounds; ++i) {
      auto start = Clock::now();
      // `sizeof password - 1` leaves out the terminating zero: 28 bytes, not 29.
      auto key = quobra::derive_key_argon2id({reinterpret_cast<const std::uint8_t*>(password), sizeof password - 1},
                                             salt, params);
      double s = seconds_since(start);
      if (!key) {
        std::fprintf(stderr, "derivation failed: %s\n", key.error().c_str());
        return 1;
      }
      best = std::min(best, s);
      total += s;
    }
    std::printf("quobra  argon2id m=%u KiB t=%u p=%u   best %.3f s  mean %.3f s  (%d rounds)\n", params.memory_kib,
                params.passes, params.lanes, best, total / rounds, rounds);
  }

  std::array<std::uint8_t, quobra::kKeySize> key{};
  key.fill(7);
  quobra::NoncePrefix prefix{};
  const std::vector<std::uint8_t> header(64, 1);
  std::vector<std::uint8_t> plain(stream_mib << 20);
  // Keeps bits 24 to 31 of the product as a cheap, repeatable filler: i = 1 gives 0x9E, i = 2
  // gives 0x3C.
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
  // Leaves room for what sealing adds: at the default 256 MiB that is 268,435 + 64 = 268,499
  // bytes. Output beyond it makes `write_all` fail and the run exit with 1.
  MemoryWriter out(plain.size() + plain.size() / 1000 + 64);
  auto start = Clock::now();
  {
    // The block ends the writer's life before the clock is read, so its destructor counts towards
    // the sealing time.
    quobra::EncryptingWriter writer(out, key, prefix, header);
    for (std::size_t pos = 0; pos < plain.size(); pos += 262144)
      if (!writer.write_all({plain.data() + pos, std::min<std::size_t>(262144, plain.size() - pos)})) return 1;
    if (!writer.finish()) return 1;
  }
  double seal_s = seconds_since(start);
  start = Clock::now();
  // MemoryReader reads up to `bytes.size()`, so the unused tail must go first, or its zeros would
  // follow the sealed stream as input. Shrinking a vector does not reallocate, so this adds little
  // to the opening time.
  out.bytes.resize(out.size);
  MemoryReader in(out.bytes);
  // Takes the same key, prefix and header the writer was given.
  quobra::DecryptingReader reader(in, key, prefix, header);
  std::vector<std::uint8_t> buffer(262144);
  std::size_t total = 0;
  for (;;) {
    auto n = reader.read(buffer);
    if (!n) return 1;
    if (*n == 0) break;
    total += *n;
  }
  double open_s = seconds_since(start);
  // A length that differs from the input ends the run before any speed is printed.
  if (total != plain.size()) return 1;
  std::printf("quobra  chunk stream %zu MiB: seal %.0f MiB/s, open %.0f MiB/s, overhead %.4f%%\n", stream_mib,
              stream_mib / seal_s, stream_mib / open_s,
              100.0 * static_cast<double>(out.size - plain.size()) / static_cast<double>(plain.size()));
  return 0;
}
