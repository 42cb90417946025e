// Opens encrypted archives whose payload is the fuzz input, sealed under a
// known password, so the record reader and the engines behind the decrypting
// layer see arbitrary plaintext: every record is skipped and the end checked.
// Nothing may crash, hang or grow without bound; errors are fine.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crypto/encrypting_writer.h"
#include "crypto/key_derivation.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/entry_walker.h"
#include "qob_format/archive_header_writer.h"
#include "util/memory_streams.h"

namespace {

// Each run builds a whole archive in memory, writes it to one scratch path and reads it back
// through the ordinary open and walk calls. The first input byte shapes the header and the rest
// becomes the sealed payload. Password, salt, nonce prefix and key cost are constant, so one
// derived key serves the whole process. The encoded header goes both to the front of the file and
// to the encrypting writer, so the two must be the same bytes.
constexpr std::string_view kPassword = "fuzzing password";
constexpr quobra::KdfParams kCheap{8, 1, 1};


const std::string& archive_path() {
  static const std::string path = [] {
    std::string pattern = "/tmp/quobra-fuzz-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  quobra::ArchiveHeader header;
  header.encrypted = true;
  // The remainder is 0 to 2, so the result is used without a check. A first byte of 0x85 (133)
  // picks the engine for 1 and, through its top bit, adds a legal text.
  header.engine = *quobra::payload_engine_of(static_cast<std::uint8_t>(data[0] % 3));
  if (data[0] & 0x80) header.legal_text = "Terms of the fuzzer.";
  header.kdf_memory_kib = kCheap.memory_kib;
  header.kdf_passes = kCheap.passes;
  header.kdf_lanes = kCheap.lanes;
  for (std::size_t i = 0; i < header.salt.size(); ++i) header.salt[i] = static_cast<std::uint8_t>(i);
  for (std::size_t i = 0; i < header.nonce_prefix.size(); ++i) header.nonce_prefix[i] = static_cast<std::uint8_t>(7 * i);
  const std::vector<std::uint8_t> header_bytes = quobra::encode_archive_header(header);

  // Derived on the first run only, which works because the salt and costs never vary. If either
  // came from the input, the kept key would no longer fit the header.
  static const quobra::SecretBytes key = [&] {
    auto derived = quobra::derive_key_argon2id(
        {reinterpret_cast<const std::uint8_t*>(kPassword.data()), kPassword.size()}, header.salt, kCheap);
    if (!derived) std::abort();
    return std::move(*derived);
  }();

  quobra::VectorWriter file;
  file.bytes = header_bytes;
  {
    quobra::VectorWriter sealed;
    quobra::EncryptingWriter writer(sealed, std::span<const std::uint8_t, quobra::kKeySize>(key.data(), quobra::kKeySize),
                                    header.nonce_prefix, header_bytes);
    if (!writer.write_all({data + 1, size - 1}) || !writer.finish()) std::abort();
    file.bytes.insert(file.bytes.end(), sealed.bytes.begin(), sealed.bytes.end());
  }
  std::FILE* out = std::fopen(archive_path().c_str(), "wb");
  if (out == nullptr) std::abort();
  if (std::fwrite(file.bytes.data(), 1, file.bytes.size(), out) != file.bytes.size()) std::abort();
  std::fclose(out);

  quobra::JobOptions options;
  options.archive_path = archive_path();
  options.quiet = true;
  options.accept_legal = true;
  options.password = {quobra::PasswordRequestKind::Given, quobra::SecretString(kPassword)};
  auto opened = quobra::open_archive(options);
  if (!opened) std::abort();  // the header is always sound here
  quobra::EntryWalker walker(**opened);
  for (int records = 0; records < 100000; ++records) {
    auto next = walker.next();
    if (!next) return 0;
    // A null entry marks the end of the records and a failed result an error; only the former goes
    // on to finish().
    if (*next == nullptr) {
      (void)walker.finish();
      return 0;
    }
    if ((*next)->is_folder) continue;
    if (!walker.skip_data()) return 0;
  }
  return 0;
}
