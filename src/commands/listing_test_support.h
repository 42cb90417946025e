#pragma once
// Test support for the reading commands: archives written byte by byte (so
// times, modes, filters and damage are exactly what a case needs) and the
// capture of standard output and standard error around a command.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codec_spec.h"

namespace quobra::testing {

// A stored (engine 0) archive built record by record.
class RawArchive {
 public:
  RawArchive();
  void folder(std::string_view name, std::int64_t mtime, std::uint32_t mode = 040755);
  void file(std::string_view name, std::int64_t mtime, std::string_view data, std::uint32_t mode = 0100644);
  // A file whose stored CRC-32 does not match its data.
  void damaged_file(std::string_view name, std::int64_t mtime, std::string_view data);
  // A filtered record: filter header, frames of the given lengths (filled
  // with `fill`), the end frame and the given CRC-32.
  void filtered(std::string_view name, std::int64_t mtime, std::uint64_t size, std::uint8_t kind,
                std::vector<std::uint8_t> params, const std::vector<std::uint32_t>& frames, std::uint32_t crc,
                std::uint8_t fill = 0x5A, std::uint8_t method = 1);
  void end();
  // An end record that claims `count` entries, whatever was written.
  void end_claiming(std::uint64_t count);
  std::uint64_t count() const { return count_; }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  void save(const std::string& path) const;
  // The same records as a block stream (engine 2) cut at the given offsets
  // of the record stream (the first is 0), the blocks' coders taken from
  // `codecs` in turn.
  std::vector<std::uint8_t> blocked(const std::vector<std::size_t>& cuts, const std::vector<CodecSpec>& codecs) const;

 private:
  void common(std::uint8_t type, std::string_view name, std::int64_t mtime, std::uint32_t mode);
  void u8(std::uint8_t v) { bytes_.push_back(v); }
  void le(std::uint64_t v, int n);
  std::vector<std::uint8_t> bytes_;
  std::uint64_t count_ = 0;
};

// Standard output and standard error of the calling process go to files for
// the lifetime of the capture; text() gives what was written so far.
class CapturedOutput {
 public:
  CapturedOutput();
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  std::string out();
  std::string err();

 private:
  std::string out_path_, err_path_;
  int saved_out_ = -1, saved_err_ = -1;
};

}  // namespace quobra::testing
