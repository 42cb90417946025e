/*
 * Builds a complete encrypted archive on disk in one call. Options become a protection, the
 * protection fills in the header, and the encoded header is written to the volume output before
 * the archive sink is laid over it. The sink is given those same header bytes, so the header must
 * be finished before it is encoded. The small helpers supply file contents and the options with
 * which a test can open the same path again.
 */
#pragma once
// Test support: small encrypted archives written through the same protection
// glue as the add command, with a key derivation cheap enough to run dozens of
// times per test.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "qob_archive/archive_protection.h"
#include "qob_archive/archive_writer.h"
#include "qob_format/archive_header_writer.h"
#include "qob_format/entry_record_writer.h"
#include "split/volume_writer.h"
#include "util/crc32.h"

namespace quobra::testing {

using Bytes = std::vector<std::uint8_t>;

// Cheap enough to derive dozens of times per test.
constexpr KdfParams kCheapKdf{256, 1, 2};
// 12 fixed bytes plus the 47 of the encryption section. This is the whole header only while no
// legal statement, cover or volume size follows.
constexpr std::size_t kEncryptedHeaderSize = kFixedHeaderSize + kEncryptionSectionSize;  // 59

struct StoredFile {
  std::string name;
  Bytes data;
  friend bool operator==(const StoredFile&, const StoredFile&) = default;
};

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform; the
// low 8 bits of each draw are kept.
inline Bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(gen());
  return out;
}

inline Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// An empty needle is found in any haystack that is not itself empty.
inline bool contains(const Bytes& haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

inline JobOptions options_for(const std::string& path, std::string_view password) {
  JobOptions o;
  o.archive_path = path;
  o.quiet = true;
  o.overwrite_mode = OverwriteMode::Overwrite;
  // An empty password leaves the request at its default instead of giving an empty secret.
  if (!password.empty()) o.password = {PasswordRequestKind::Given, SecretString(password)};
  return o;
}

// A stored (engine 0) archive written through the same protection glue as the
// add command, with a cheap key derivation.
inline void write_protected_archive(const std::string& path, const std::vector<StoredFile>& files, std::string_view password,
                             std::optional<std::string> legal = std::nullopt) {
  JobOptions o = options_for(path, password);
  o.legal_statement = std::move(legal);
  auto protection = prepare_protection(o, kCheapKdf);
  // A failed ASSERT returns from this function only, so the calling test runs on unless it checks
  // for the failure.
  ASSERT_TRUE(protection) << protection.error().message;
  ArchiveHeader header;
  apply_protection(*protection, header);
  const Bytes header_bytes = encode_archive_header(header);
  auto volumes = VolumeWriter::create(path, false, 0, std::nullopt);
  ASSERT_TRUE(volumes);
  auto counted = std::make_unique<CountedOutput>(std::move(*volumes));
  ASSERT_TRUE(counted->write_all(header_bytes));
  auto sink = make_archive_sink(std::move(counted), *protection, header_bytes, true);
  ASSERT_TRUE(sink) << sink.error().message;
  auto writer = ArchiveWriter::stored(std::move(*sink));
  for (const auto& f : files) {
    ASSERT_TRUE(write_entry_record(*writer, kRecordFile, f.name, 1000000000, 0644, f.data.size()));
    ASSERT_TRUE(writer->write_all(f.data));
    // The checksum starts from 0 for each file, covers the plain content and goes out low byte
    // first: 0x11223344 is written as 44 33 22 11.
    const std::uint32_t crc = crc32_update(0, f.data);
    const std::uint8_t le[4] = {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8),
                                static_cast<std::uint8_t>(crc >> 16), static_cast<std::uint8_t>(crc >> 24)};
    ASSERT_TRUE(writer->write_all(le));
  }
  ASSERT_TRUE(write_end_record(*writer, files.size()));
  auto finished = ArchiveWriter::finish(std::move(writer));
  ASSERT_TRUE(finished);
  ASSERT_TRUE(VolumeWriter::finish_output(std::move(*finished), SetNaming::Overwrite));
}

}  // namespace quobra::testing
