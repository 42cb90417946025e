/*
 * Names a file's kind by comparing its first 8 bytes with known signatures. sniff_file() fetches
 * those bytes and leaves the decision to sniff_file_kind(); a failure to open or read becomes
 * Other and not an error.
 */
#include "file_kind/file_kind.h"

#include <algorithm>
#include <string_view>

#include "package/package_format.h"
#include "qob_format/archive_format.h"
#include "soundbank/sound_bank_info.h"
#include "util/file_io.h"

namespace quobra {

namespace {

constexpr std::size_t kSignatureSize = 8;

// Where char is signed, '\x89' is -119 while the byte is 137, so the cast is needed for them to
// match.
bool starts_with_text(std::span<const std::uint8_t> head, std::string_view signature) {
  return head.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), head.begin(),
                    [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

}  // namespace

FileKind sniff_file_kind(std::span<const std::uint8_t> head) {
  // This must come first: the archive comparison below does not check the length of head itself.
  if (head.size() < kSignatureSize) return FileKind::Other;
  if (std::equal(kArchiveSignature.begin(), kArchiveSignature.end(), head.begin())) return FileKind::NativeArchive;
  if (starts_with_text(head, kPackageSignature)) return FileKind::Package;
  if (sound_bank_kind_of(head)) return FileKind::SoundBank;
  return FileKind::Other;
}

FileKind sniff_file(const std::string& path) {
  auto file = open_for_probing(path);
  if (!file) return FileKind::Other;
  std::uint8_t head[kSignatureSize];
  FdReader reader(file->get());
  if (!reader.read_exact(head)) return FileKind::Other;
  return sniff_file_kind(head);
}

}  // namespace quobra
