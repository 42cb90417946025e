#pragma once
// Test corpus of raw Deflate streams, made at test time: zlib (the library)
// at levels, strategies, window sizes and memory levels, and the gzip, pigz,
// zopfli and 7zz programs, over files every Debian system has and seeded
// random data. Nothing third-party is committed.

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::testing {

struct CorpusInput {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct CorpusStream {
  std::string encoder;  // "zlib-6-default", "gzip-9", ...
  std::string input;    // CorpusInput name
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> deflate;  // raw stream, no wrapper
};

// Small inputs: a licence text, a slice of a binary, seeded random and
// seeded low-entropy text. max_bytes caps each input.
std::vector<CorpusInput> corpus_inputs(std::size_t max_bytes);

enum class ZlibStrategy { Default, Filtered, HuffmanOnly, Rle, Fixed };
const char* strategy_name(ZlibStrategy s);

// Raw Deflate through the zlib library; flush_every > 0 adds a Z_SYNC_FLUSH
// (or Z_FULL_FLUSH when full_flush) every that many input bytes.
std::vector<std::uint8_t> zlib_deflate(const std::vector<std::uint8_t>& plain, int level, ZlibStrategy strategy,
                                       int window_bits = 15, int mem_level = 8, std::size_t flush_every = 0,
                                       bool full_flush = false);
std::vector<std::uint8_t> zlib_inflate(const std::vector<std::uint8_t>& deflate);

// Runs a shell command with the input file as {in} and output file as {out};
// returns the output bytes. Throws std::runtime_error when the program fails
// (a missing oracle must fail the test, not skip it).
std::vector<std::uint8_t> run_program(const std::string& command_template, const std::vector<std::uint8_t>& input);
// The raw Deflate stream inside a gzip member or the first ZIP entry.
std::vector<std::uint8_t> gzip_payload(const std::vector<std::uint8_t>& gz);
std::vector<std::uint8_t> zip_payload(const std::vector<std::uint8_t>& zip);

// zlib levels 0..9 x all strategies over the inputs.
std::vector<CorpusStream> zlib_corpus(const std::vector<CorpusInput>& inputs);
// gzip -1/-6/-9, pigz -6/-11/--independent, zopfli, 7zz -tgzip and -tzip;
// with a non-empty list, only the programs whose names start with one of its
// entries.
std::vector<CorpusStream> program_corpus(const std::vector<CorpusInput>& inputs,
                                         const std::vector<std::string>& only = {});

}  // namespace tolvane::testing
