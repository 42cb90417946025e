// Times our PPMd coder on one file: encode and decode speed (best of several
// rounds, all in memory) and the coded size. Run by bench/ppmd/run:
//   ppmd_bench FILE ORDER MEMORY [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/ppmd_reader.h"
#include "engine/ppmd_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// Collects the coded bytes in memory, so no disk write enters the encode time. Writes append and
// always report success; a failed encode therefore comes from the coder.
class MemoryWriter final : public quobra::ByteWriter {
 public:
  explicit MemoryWriter(std::size_t capacity) { bytes.reserve(capacity); }
  quobra::IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {};
  }
  std::vector<std::uint8_t> bytes;
};

// Serves the coded bytes from memory in order. It keeps a reference and copies nothing, so the
// vector must outlive the reader and stay unchanged while it is read.
class MemoryReader final : public quobra::ByteReader {
 public:
  explicit MemoryReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  quobra::IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    // The count is capped at what is left, and 0 marks the end: 10 bytes read through a 4-byte
    // buffer come back as 4, 4, 2, then 0.
    std::size_t n = std::min(out.size(), bytes_.size() - pos_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, out.begin());
    pos_ += n;
    return n;
  }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_ = 0;
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: ppmd_bench FILE ORDER MEMORY [ROUNDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const unsigned order = static_cast<unsigned>(std::atoi(argv[2]));
  // Base 0 lets MEMORY be given in hexadecimal as well: 0x1000000 reads as 16777216. ORDER is read
  // as decimal.
  const auto memory = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 0));
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;

  double best_encode = 1e9, best_decode = 1e9;
  std::vector<std::uint8_t> coded;
  for (int r = 0; r < rounds; ++r) {
    // Reserved before the clock starts: a file of 1048576 bytes gets room for 525312. Output
    // beyond that makes the vector grow within the timed part.
    MemoryWriter out(data.size() / 2 + 1024);
    auto start = Clock::now();
    // Creating the coder falls inside the timed part, so its setup counts in every round. The
    // reader below is timed the same way.
    auto coder = quobra::PpmdCompressor::create(order, memory);
    if (!coder || !(*coder)->write(data, out) || !(*coder)->finish(out)) {
      std::fprintf(stderr, "encoding failed\n");
      return 1;
    }
    best_encode = std::min(best_encode, seconds_since(start));
    // Each round replaces the last, so the decode rounds read the output of the final encode.
    coded = std::move(out.bytes);
  }
  // The spare byte keeps the buffer passed to read from being empty once all the data is out, so a
  // 0 then means the end of the stream and surplus output is noticed.
  std::vector<std::uint8_t> decoded(data.size() + 1);
  for (int r = 0; r < rounds; ++r) {
    MemoryReader source(coded);
    auto start = Clock::now();
    auto reader = quobra::PpmdStreamReader::open(source, order, memory);
    if (!reader) return 1;
    std::size_t total = 0;
    for (;;) {
      // The offset stops at data.size(): with 10 bytes of data, a total of 10 or more still leaves
      // the one spare byte to write into, while total goes on counting and fails the size check
      // below.
      auto got = (*reader)->read(std::span(decoded).subspan(std::min(total, data.size())));
      if (!got) {
        std::fprintf(stderr, "decoding failed: %s\n", got.error().message().c_str());
        return 1;
      }
      if (*got == 0) break;
      total += *got;
    }
    best_decode = std::min(best_decode, seconds_since(start));
    // Compared after the time is taken, so the check costs the figure nothing.
    if (total != data.size() || !std::equal(data.begin(), data.end(), decoded.begin())) {
      std::fprintf(stderr, "round trip differs\n");
      return 1;
    }
  }
  const double mib = static_cast<double>(data.size()) / 1048576.0;
  std::printf("%zu %zu %.4f %.4f %.1f %.1f\n", data.size(), coded.size(), best_encode, best_decode, mib / best_encode,
              mib / best_decode);
  return 0;
}
