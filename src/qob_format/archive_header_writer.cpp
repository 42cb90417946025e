/*
 * Serialises a header in one pass: the signature, four fixed bytes, then the optional sections,
 * each announced by a bit in the flags byte. The sections carry no tags of their own, so their
 * order here must match the order in which the reader takes them.
 */
#include "qob_format/archive_header_writer.h"

#include "util/le_bytes.h"

namespace quobra {

std::vector<std::uint8_t> encode_archive_header(const ArchiveHeader& header) {
  std::vector<std::uint8_t> out;
  out.reserve(64);
  out.insert(out.end(), kArchiveSignature.begin(), kArchiveSignature.end());
  // Presence alone sets a bit: a volume size of 0 or an empty legal text is still flagged and
  // written, and the reader refuses both.
  std::uint8_t flags = 0;
  if (header.encrypted) flags |= kFlagEncrypted;
  if (header.legal_text) flags |= kFlagLegal;
  if (header.cover) flags |= kFlagCover;
  if (header.volume_size) flags |= kFlagVolumeSize;
  out.push_back(kFormatVersion);
  out.push_back(flags);
  out.push_back(static_cast<std::uint8_t>(header.engine));
  out.push_back(0);
  if (header.encrypted) {
    put_le<std::uint32_t>(out, header.kdf_memory_kib);
    put_le<std::uint32_t>(out, header.kdf_passes);
    put_le<std::uint32_t>(out, header.kdf_lanes);
    out.insert(out.end(), header.salt.begin(), header.salt.end());
    out.insert(out.end(), header.nonce_prefix.begin(), header.nonce_prefix.end());
  }
  if (header.legal_text) {
    put_le<std::uint32_t>(out, static_cast<std::uint32_t>(header.legal_text->size()));
    out.insert(out.end(), header.legal_text->begin(), header.legal_text->end());
  }
  if (header.cover) {
    put_le<std::uint32_t>(out, static_cast<std::uint32_t>(header.cover->size()));
    out.insert(out.end(), header.cover->begin(), header.cover->end());
  }
  if (header.volume_size) put_le<std::uint64_t>(out, *header.volume_size);
  return out;
}

}  // namespace quobra
