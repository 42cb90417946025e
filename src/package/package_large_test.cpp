// Packages far larger than the memory they may use: a 1 GiB encrypted
// package opens, and 1 GiB of files export, each in a child process whose
// peak resident memory stays within 256 MiB. Labelled slow.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "package/package_cipher.h"
#include "package/package_export.h"
#include "package/package_format.h"
#include "package/package_open.h"
#include "qob_format/entry_record_writer.h"
#include "util/crc32.h"
#include "util/file_io.h"
#include "util/le_bytes.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr long kPeakLimitMiB = 256;

// Fills whole 8-byte words, so a size that is not a multiple of 8 would leave up to seven bytes at
// the end unchanged. The generator is passed by reference so that each call continues its sequence
// instead of repeating the same noise, which Zstandard could then shrink.
void fill_noise(std::vector<std::uint8_t>& piece, std::mt19937_64& random) {
  for (std::size_t i = 0; i + 8 <= piece.size(); i += 8) {
    const std::uint64_t word = random();
    std::memcpy(piece.data() + i, &word, 8);
  }
}

// Runs `job` in a child process; its exit status (0 when the job returned
// true) and its peak resident memory in MiB.
std::pair<int, long> run_in_child(const std::function<bool()>& job) {
  const pid_t pid = ::fork();
  // _exit ends the child at once, without running exit handlers or flushing stdio buffers copied
  // from the parent.
  if (pid == 0) ::_exit(job() ? 0 : 1);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // A child killed by a signal gives -1, which fails the comparison with 0. Linux reports
  // ru_maxrss in KiB, hence the division.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss / 1024};
}

// Writes everything through Zstandard level 1 (fast; any frame reads) into
// an encrypted, tagged package body.
class FastBody final : public ByteWriter {
 public:
  // The file is held by reference and must outlive this object. The tagger is given the header
  // text at the start because the tag covers it ahead of the stored body.
  FastBody(std::ofstream& file, const SecretBytes& keys, std::span<const std::uint8_t, 16> nonce,
           std::span<const std::uint8_t> header)
      : file_(file), stream_(keys, nonce), tagger_(keys, header), ctx_(ZSTD_createCCtx()), out_(ZSTD_CStreamOutSize()) {
    ZSTD_CCtx_setParameter(ctx_, ZSTD_c_compressionLevel, 1);
  }
  ~FastBody() override { ZSTD_freeCCtx(ctx_); }
  IoResult<void> write_all(std::span<const std::uint8_t> data) override { return pump(data, ZSTD_e_continue); }
  // Call once, after the last write: Zstandard may still hold data until the frame is ended, and
  // the tag must cover those bytes as well. The tag is returned for the caller to append.
  PackageTag finish() {
    (void)pump({}, ZSTD_e_end);
    return tagger_.finish();
  }

 private:
  IoResult<void> pump(std::span<const std::uint8_t> data, ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    for (;;) {
      // Each round starts again at the front of out_, so the compressed body is not gathered in
      // memory.
      ZSTD_outBuffer o{out_.data(), out_.size(), 0};
      const std::size_t left = ZSTD_compressStream2(ctx_, &o, &in, mode);
      auto piece = std::span(out_).first(o.pos);
      // Encrypts in place before the tagger sees the piece, because the tag is taken over the body
      // as stored.
      stream_.apply(piece);
      tagger_.update(piece);
      file_.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
      // While continuing, it is enough that all input was taken, even if output is still held
      // back. At the end, only a return of 0 means that the whole frame has been flushed.
      if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return {};
    }
  }

  std::ofstream& file_;
  PackageKeystream stream_;
  PackageTagger tagger_;
  ZSTD_CCtx* ctx_;
  std::vector<std::uint8_t> out_;
};

TEST(LargePackages, OneGibibytePackageOpensWithinItsMemory) {
  TempDir dir;
  const std::string password = "large";
  const std::array<std::uint8_t, 16> salt{1, 2, 3}, nonce{4, 5, 6};
  // Joined without a separator, the salt becomes 010203 and 26 zeros: 32 hex digits, which the
  // opening decodes back to 16 bytes. This same string is both written and tagged, so the two
  // cannot differ.
  const std::string header = fmt::format(
      R"({{"format":"quobra-package","version":1,"name":"Large","count":4,"encrypted":true,)"
      R"("salt":"{:02x}","nonce":"{:02x}","cipher":"sha256-ctr","compression":"zstd"}})",
      fmt::join(salt, ""), fmt::join(nonce, ""));
  const std::string path = dir / "large.qob";
  std::vector<std::uint32_t> crcs;
  {
    // Leaving this block closes the stream, so the file is complete before its size is checked and
    // the child opens it.
    std::ofstream file(path, std::ios::binary);
    file << kPackageSignature << header << '\n';
    SecretBytes keys = derive_package_keys(
        std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()), salt);
    const auto header_bytes = std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size());
    FastBody body(file, keys, nonce, header_bytes);
    // A fixed seed gives the same package on every run.
    std::mt19937_64 random(42);
    std::vector<std::uint8_t> piece(4 * kMiB);
    for (int n = 0; n < 4; ++n) {
      ASSERT_TRUE(write_entry_record(body, kPackageRecordFile, fmt::format("part{}.bin", n), 0, 0644, 256 * kMiB));
      Crc32 crc;
      // 256 MiB in pieces of 4 MiB is 64 rounds; four such files make the gibibyte.
      for (std::uint64_t done = 0; done < 256 * kMiB; done += piece.size()) {
        fill_noise(piece, random);
        crc.update(piece);
        ASSERT_TRUE(body.write_all(piece));
      }
      // The checksum follows the data in the record and covers the file's plain bytes, before
      // compression.
      std::vector<std::uint8_t> crc_bytes;
      put_le<std::uint32_t>(crc_bytes, crc.value());
      ASSERT_TRUE(body.write_all(crc_bytes));
    }
    // The count must equal the number of records written above, or the opening reports a mismatch.
    ASSERT_TRUE(write_end_record(body, 4));
    const PackageTag tag = body.finish();
    file.write(reinterpret_cast<const char*>(tag.data()), tag.size());
  }
  // Noise does not compress, so a smaller file would mean that the package is not large enough to
  // test the memory limit.
  ASSERT_GE(fs::file_size(path), 1024 * kMiB);

  // Only the opening runs in the child, which leaves the building of the package out of the memory
  // measured.
  auto [status, peak] = run_in_child([&] {
    PackageOpenRequest request;
    request.package = path;
    request.password = SecretString(password);
    request.destination = dir / "out";
    auto opened = open_package(request);
    return opened && opened->files == 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_LE(peak, kPeakLimitMiB);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(fs::file_size(dir / fmt::format("out/part{}.bin", n)), 256 * kMiB);
}

TEST(LargePackages, OneGibibyteOfFilesExportsWithinItsMemory) {
  TempDir dir;
  fs::create_directory(dir / "files");
  // Noise large enough that a body held in memory would pass the limit, and
  // text that level 19 gets through quickly for the rest of the gibibyte.
  {
    std::ofstream noise(dir / "files/noise.bin", std::ios::binary);
    std::mt19937_64 random(7);
    std::vector<std::uint8_t> piece(4 * kMiB);
    // 48 pieces of 4 MiB; with the 832 MiB of text below they add up to 1024 MiB.
    for (std::uint64_t done = 0; done < 192 * kMiB; done += piece.size()) {
      fill_noise(piece, random);
      noise.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    }
    std::ofstream text(dir / "files/text.txt", std::ios::binary);
    const std::string line = "the same line again, in a file of one gibibyte less the noise\n";
    // Stops at the first whole line that reaches the size, so the file may be longer by less than
    // one line.
    for (std::uint64_t done = 0; done < 832 * kMiB; done += line.size()) text << line;
  }
  auto [status, peak] = run_in_child([&] {
    PackageExportRequest request;
    request.sources = {dir / "files"};
    request.name = "Large";
    request.password = SecretString("large");
    request.output = dir / "large.qob";
    return export_package(request).has_value();
  });
  EXPECT_EQ(status, 0);
  EXPECT_LE(peak, kPeakLimitMiB);
  // The noise alone takes up this much even when compressed, so a smaller package would have lost
  // data.
  EXPECT_GE(fs::file_size(dir / "large.qob"), 192 * kMiB);
}

}  // namespace
}  // namespace quobra
