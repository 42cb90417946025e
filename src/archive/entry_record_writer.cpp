/*
 * Builds a record header in memory and writes it in one call, in the little-endian field order
 * that read_entry_record expects.
 */
#include "qob_format/entry_record_writer.h"

#include <vector>

#include "util/le_bytes.h"

namespace quobra {

IoResult<void> write_entry_record(ByteWriter& out, std::uint8_t type, std::string_view name, std::uint64_t mtime,
                                  std::uint32_t mode, std::optional<std::uint64_t> size) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(name.size() + 32);
  bytes.push_back(type);
  // The length has two bytes, so the caller must keep names within 65,535 bytes.
  put_le<std::uint16_t>(bytes, static_cast<std::uint16_t>(name.size()));
  bytes.insert(bytes.end(), name.begin(), name.end());
  put_le<std::uint64_t>(bytes, mtime);
  put_le<std::uint32_t>(bytes, mode);
  // A record without a size ends after its mode, as the reader expects of folders.
  if (size) put_le<std::uint64_t>(bytes, *size);
  return out.write_all(bytes);
}

IoResult<void> write_end_record(ByteWriter& out, std::uint64_t count) {
  std::vector<std::uint8_t> bytes{0};
  put_le<std::uint64_t>(bytes, count);
  return out.write_all(bytes);
}

}  // namespace quobra
