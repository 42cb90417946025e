#pragma once
// Shared parts of the PPMd tests: sample inputs, our coder over memory, and
// Debian's python3-ppmd run as an independent coder of the same variant.

#include <cstdint>
#include <string>
#include <vector>

namespace quobra::ppmd_testing {

using Bytes = std::vector<std::uint8_t>;

struct Sample {
  std::string name;
  Bytes data;
};

// Empty, one byte, text (our own sources), binary (this test program),
// all-equal and random inputs; the larger ones cut to at most `size` bytes.
std::vector<Sample> samples(std::size_t size);

// Raw coder output: the symbols, the end mark and the four flush bytes.
Bytes ppmd_encode(unsigned order, std::uint32_t memory, const Bytes& data);
// The decoded bytes, or the error text after "ERROR: ".
std::string ppmd_decode(unsigned order, std::uint32_t memory, const Bytes& coded);

// One run of the reference coder over many jobs.
class ReferenceCoder {
 public:
  explicit ReferenceCoder(std::string folder) : folder_(std::move(folder)) {}
  // Returns a ticket; the result is there after run().
  std::size_t encode(unsigned order, std::uint32_t memory, const Bytes& data);
  std::size_t decode(unsigned order, std::uint32_t memory, std::size_t length, const Bytes& coded);
  // "" on success, else what went wrong.
  std::string run();
  Bytes result(std::size_t ticket) const;

 private:
  std::string folder_;
  std::string jobs_;
  std::size_t count_ = 0;
};

}  // namespace quobra::ppmd_testing
