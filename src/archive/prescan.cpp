/*
 * Decides for each file entry whether it counts as text and what it weighs, from a single read
 * into a buffer shared by the whole call. The size comes from the open descriptor when fstat
 * succeeds, else from the gathered entry. Signatures are tested first, then the byte statistics,
 * and a head that passes as text goes on to the media probe, which can still overrule it. A file
 * that cannot be opened gets text 0 and weight 0.
 */
#include "adders/prescan.h"

#include <sys/stat.h>

#include <limits>
#include <vector>

#include "media/media_probe.h"
#include "media/source_file.h"
#include "util/file_io.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

bool starts_with(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> signature) {
  if (head.size() < signature.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t b : signature)
    if (head[i++] != b) return false;
  return true;
}

// Saturates at the largest 64-bit value instead of wrapping, so a huge size cannot turn into a
// small weight.
std::uint64_t times_six(std::uint64_t size) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return size > kMax / kRecompressionWeightFactor ? kMax : size * kRecompressionWeightFactor;
}

PrescanResult prescan_one(const AddEntry& entry, bool recompression, std::vector<std::uint8_t>& head) {
  auto file = open_for_reading(entry.disk_path);
  if (!file) return {};
  std::uint64_t size = entry.size;
  struct stat st {};
  if (::fstat(file->get(), &st) == 0) size = static_cast<std::uint64_t>(st.st_size);
  FdReader reader(file->get());
  auto got = reader.read(head);  // one read: fewer bytes are used as they come
  // An empty or unreadable file is not text but keeps its size as weight.
  if (!got || *got == 0) return {0, size};
  std::span<const std::uint8_t> bytes = std::span(head).first(*got);
  if (has_recompression_signature(bytes)) {
    if (!recompression) return {0, size};
    return {0, times_six(size)};
  }
  if (!looks_like_text(bytes)) return {0, size};
  FdSourceFile source(file->release());  // takes over the descriptor and closes it
  const bool media = probe_media_file(source, size).status != MediaStatus::NotMedia;
  return {static_cast<std::uint8_t>(media ? 0 : 1), size};
}

}  // namespace

bool has_recompression_signature(std::span<const std::uint8_t> head) {
  return starts_with(head, {0x50, 0x4B, 0x03, 0x04}) || starts_with(head, {0x25, 0x50, 0x44, 0x46, 0x2D}) ||
         starts_with(head, {0x1F, 0x8B, 0x08});
}

bool looks_like_text(std::span<const std::uint8_t> head) {
  std::uint64_t control = 0, high = 0;
  for (std::uint8_t b : head) {
    if (b == 0x00) return false;
    if (b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D) continue;
    if (b < 0x20 || b == 0x7F) ++control;
    else if (b >= 0x80) ++high;
  }
  const std::uint64_t n = head.size();
  // Whole-number form of at most 1% control and 30% high bytes. Of 16,384 bytes, 163 control bytes
  // pass (16,300) and 164 fail (16,400).
  return 100 * control <= n && 100 * high <= 30 * n;
}

void prescan_files(std::span<const AddEntry> entries, std::span<PrescanResult> results, bool recompression) {
  std::vector<std::uint8_t> head(kPrescanBytes);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (CANCEL_REQUESTED.load()) return;
    // Folders keep the caller's result and do not count in FILES_DONE.
    if (entries[i].folder) continue;
    results[i] = prescan_one(entries[i], recompression, head);
    FILES_DONE.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace quobra
