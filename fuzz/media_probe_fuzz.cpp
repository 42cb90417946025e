// Probes arbitrary bytes as a media file, and where they are media, runs the
// trial over them: neither may crash or read outside the buffer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "media/media_probe.h"
#include "media/media_trial.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  quobra::MemorySourceFile file(bytes);
  // Files below 8 KiB are never probed; let short inputs stand for the head of a larger file.
  const std::uint64_t claimed = size < 8192 ? 8192 : size;
  const auto probe = quobra::probe_media_file(file, claimed);
  if (probe.status == quobra::MediaStatus::NotMedia) return 0;
  (void)quobra::measure_media_methods(file, probe, 0, false);
  return 0;
}
