// The native header and entry records on arbitrary bytes: whatever decodes
// is written again and must read back equal, and the record reader walks the
// bytes without reading past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <variant>

#include "qob_format/archive_header_reader.h"
#include "qob_format/archive_header_writer.h"
#include "qob_format/entry_record_reader.h"
#include "qob_format/entry_record_writer.h"
#include "util/memory_streams.h"

namespace {

// The version is not compared here, because the decoder gives it beside the header and a header of
// another version has to pass as well.
bool same_header(const quobra::ArchiveHeader& a, const quobra::ArchiveHeader& b) {
  return a.encrypted == b.encrypted && a.engine == b.engine && a.kdf_memory_kib == b.kdf_memory_kib &&
         a.kdf_passes == b.kdf_passes && a.kdf_lanes == b.kdf_lanes && a.salt == b.salt &&
         a.nonce_prefix == b.nonce_prefix && a.legal_text == b.legal_text && a.cover == b.cover &&
         a.volume_size == b.volume_size;
}

// Derives the type to write from the decoded fields. The folder test comes first, so a folder is
// written as a folder whatever its filter field holds.
std::uint8_t record_type(const quobra::EntryRecord& record) {
  if (record.is_folder) return quobra::kRecordFolder;
  return record.filter ? quobra::kRecordFiltered : quobra::kRecordFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (auto decoded = quobra::decode_archive_header(bytes, "fuzz.qob")) {
    if (!std::equal(decoded->bytes.begin(), decoded->bytes.end(), bytes.begin())) std::abort();
    const std::vector<std::uint8_t> again = quobra::encode_archive_header(decoded->header);
    // Byte equality is asked only of the current version. A header of another version may be
    // encoded differently, but its fields must still survive the second decode below.
    if (decoded->version == quobra::kFormatVersion && again != decoded->bytes) std::abort();
    auto reread = quobra::decode_archive_header(again, "fuzz.qob");
    if (!reread || !same_header(reread->header, decoded->header)) std::abort();
  }

  // Records from the first byte on, each one written again and read back.
  quobra::SpanReader in(bytes, 7);
  // The reader keeps its position between rounds, so each record starts where the last one ended.
  // The cap of 64 bounds the work for one input.
  for (int records = 0; records < 64; ++records) {
    auto next = quobra::read_entry_record(in);
    if (!next) break;
    if (std::holds_alternative<quobra::EndRecord>(*next)) break;
    const quobra::EntryRecord& record = std::get<quobra::EntryRecord>(*next);
    if (in.position() > size) std::abort();
    quobra::VectorWriter out;
    // Refers to the writer's own buffer, so the filter bytes pushed below land directly behind the
    // record.
    std::vector<std::uint8_t>& written = out.bytes;
    // A folder is written without a size, yet its size is compared below too, so both reads must
    // give the same value.
    const std::optional<std::uint64_t> record_size = record.is_folder ? std::nullopt : std::optional(record.size);
    if (!quobra::write_entry_record(out, record_type(record), record.name, record.mtime, record.mode, record_size))
      std::abort();
    // The write call is given no filter, so that part is appended by hand: kind, method, one
    // length byte, then the parameters.
    if (record.filter) {
      written.push_back(record.filter->kind);
      written.push_back(record.filter->method);
      written.push_back(static_cast<std::uint8_t>(record.filter->params.size()));
      written.insert(written.end(), record.filter->params.begin(), record.filter->params.end());
    }
    quobra::SpanReader back_in(written);
    auto back = quobra::read_entry_record(back_in);
    if (!back || !std::holds_alternative<quobra::EntryRecord>(*back)) std::abort();
    const quobra::EntryRecord& again = std::get<quobra::EntryRecord>(*back);
    // The position check makes the second read use up every written byte; a leftover would mean
    // that writer and reader disagree on the record's length.
    if (again.name != record.name || again.mtime != record.mtime || again.mode != record.mode ||
        again.size != record.size || again.is_folder != record.is_folder ||
        again.filter.has_value() != record.filter.has_value() || back_in.position() != written.size())
      std::abort();
    // Both filters can be dereferenced here, since the check above has made sure that they are
    // present or absent together.
    if (record.filter && (again.filter->kind != record.filter->kind || again.filter->method != record.filter->method ||
                          again.filter->params != record.filter->params))
      std::abort();
  }
  return 0;
}
