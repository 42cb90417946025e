#include "file_kind/file_kind.h"

#include <algorithm>
#include <fstream>
#include <string_view>

#include "package/package_format.h"
#include "qob_format/archive_format.h"
#include "soundbank/sound_bank_info.h"

namespace quobra {

namespace {

constexpr std::size_t kSignatureSize = 8;

bool starts_with_text(std::span<const std::uint8_t> head, std::string_view signature) {
  return head.size() >= signature.size() &&
         std::equal(signature.begin(), signature.end(), head.begin(),
                    [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

}  // namespace

FileKind sniff_file_kind(std::span<const std::uint8_t> head) {
  if (head.size() < kSignatureSize) return FileKind::Other;
  if (std::equal(kArchiveSignature.begin(), kArchiveSignature.end(), head.begin())) return FileKind::NativeArchive;
  if (starts_with_text(head, kPackageSignature)) return FileKind::Package;
  if (sound_bank_kind_of(head)) return FileKind::SoundBank;
  return FileKind::Other;
}

FileKind sniff_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[kSignatureSize];
  if (!in.read(head, kSignatureSize)) return FileKind::Other;
  return sniff_file_kind(std::span(reinterpret_cast<const std::uint8_t*>(head), kSignatureSize));
}

}  // namespace quobra
