/*
 * Builds archives in memory for tests and captures what a command prints. A RawArchive starts with
 * its header and every record call appends to the same bytes, so the calls must come in the order
 * the records should have, with an end record last. The result is read as bytes, saved to disk or
 * coded again as blocks. CapturedOutput works on descriptors, pointing standard output and
 * standard error at temporary files until it is destroyed.
 */
#include "commands/listing_test_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/block_writer.h"
#include "qob_format/archive_format.h"
#include "qob_format/archive_header_writer.h"
#include "util/crc32.h"
#include "util/memory_streams.h"
#include "util/temp_dir_for_tests.h"

namespace quobra::testing {

RawArchive::RawArchive() {
  bytes_ = {0x89, 'Q', 'O', 'B', 0x0D, 0x0A, 0x1A, 0x0A, 3, 0, 0, 0};
}

// Appends the low n bytes of v, lowest first: le(0x0102, 2) pushes 02, then 01. n must not exceed
// 8, the width of v.
void RawArchive::le(std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Writes the start shared by file, folder and filtered records and counts the record for end().
// The length field has two bytes, so a name must stay below 65,536 bytes.
void RawArchive::common(std::uint8_t type, std::string_view name, std::int64_t mtime, std::uint32_t mode) {
  u8(type);
  le(name.size(), 2);
  bytes_.insert(bytes_.end(), name.begin(), name.end());
  le(static_cast<std::uint64_t>(mtime), 8);
  le(mode, 4);
  ++count_;
}

void RawArchive::folder(std::string_view name, std::int64_t mtime, std::uint32_t mode) { common(2, name, mtime, mode); }

void RawArchive::file(std::string_view name, std::int64_t mtime, std::string_view data, std::uint32_t mode) {
  common(1, name, mtime, mode);
  le(data.size(), 8);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  le(crc32_of({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}), 4);
}

void RawArchive::damaged_file(std::string_view name, std::int64_t mtime, std::string_view data) {
  common(1, name, mtime, 0100644);
  le(data.size(), 8);
  bytes_.insert(bytes_.end(), data.begin(), data.end());
  // Flipping one bit guarantees a mismatch for whatever data is given, while the size and the
  // content stay well formed.
  le(crc32_of({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()}) ^ 1u, 4);
}

// The size and the CRC are written as given, not derived from the frames. Frames {3, 2} become
// length 3, three fill bytes, length 2, two fill bytes and the closing zero length, so a 0 among
// the frames reads as the end.
void RawArchive::filtered(std::string_view name, std::int64_t mtime, std::uint64_t size, std::uint8_t kind,
                          std::vector<std::uint8_t> params, const std::vector<std::uint32_t>& frames,
                          std::uint32_t crc, std::uint8_t fill, std::uint8_t method) {
  common(3, name, mtime, 0100644);
  le(size, 8);
  u8(kind);
  u8(method);
  u8(static_cast<std::uint8_t>(params.size()));
  bytes_.insert(bytes_.end(), params.begin(), params.end());
  for (std::uint32_t length : frames) {
    le(length, 4);
    bytes_.insert(bytes_.end(), length, fill);
  }
  le(0, 4);
  le(crc, 4);
}

void RawArchive::end() { end_claiming(count_); }

void RawArchive::end_claiming(std::uint64_t count) {
  u8(0);
  le(count, 8);
}

void RawArchive::save(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
}

// Empty when a coder cannot start, which no archive reader takes.
std::vector<std::uint8_t> RawArchive::blocked(const std::vector<std::size_t>& cuts,
                                              const std::vector<CodecSpec>& codecs) const {
  const std::span<const std::uint8_t> records = std::span(bytes_).subspan(kFixedHeaderSize);
  ArchiveHeader header;
  header.engine = PayloadEngine::Blocks;
  VectorWriter out;
  out.bytes = encode_archive_header(header);
  BlockEncoder blocks(out);
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    // A block runs to the next cut, the last one to the end of the records. With 40 record bytes,
    // cuts {0, 10, 25} give 0-10, 10-25 and 25-40, and two codecs serve them as first, second,
    // first. Cuts must ascend and codecs must not be empty.
    const std::size_t end = i + 1 < cuts.size() ? cuts[i + 1] : records.size();
    if (!blocks.start_block(codecs[i % codecs.size()]) || !blocks.write_all(records.subspan(cuts[i], end - cuts[i])))
      return {};
  }
  if (!blocks.finish_block_stream()) return {};
  return out.bytes;
}

namespace {

std::string make_temp_file() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/quobra-capture-XXXXXX";
  int fd = ::mkstemp(templ.data());
  if (fd >= 0) ::close(fd);
  return templ;
}

// Returns a duplicate of the old target, which the destructor needs to put it back.
int redirect(int target, const std::string& path) {
  int saved = ::dup(target);
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ::dup2(fd, target);
  ::close(fd);
  return saved;
}

std::string slurp(const std::string& path) {
  return testing::read_text(path);
}

}  // namespace

CapturedOutput::CapturedOutput() : out_path_(make_temp_file()), err_path_(make_temp_file()) {
  // Text buffered before the capture has to leave now, or it would land in the capture files.
  std::fflush(stdout);
  std::fflush(stderr);
  saved_out_ = redirect(STDOUT_FILENO, out_path_);
  saved_err_ = redirect(STDERR_FILENO, err_path_);
}

CapturedOutput::~CapturedOutput() {
  // Flushed while the files are still in place, so that captured text does not reach the real
  // output.
  std::fflush(stdout);
  std::fflush(stderr);
  ::dup2(saved_out_, STDOUT_FILENO);
  ::dup2(saved_err_, STDERR_FILENO);
  ::close(saved_out_);
  ::close(saved_err_);
  ::unlink(out_path_.c_str());
  ::unlink(err_path_.c_str());
}

std::string CapturedOutput::out() {
  std::fflush(stdout);
  return slurp(out_path_);
}

std::string CapturedOutput::err() {
  std::fflush(stderr);
  return slurp(err_path_);
}

}  // namespace quobra::testing
