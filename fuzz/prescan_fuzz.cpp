// Prescans arbitrary bytes as the start of a file to add, with and without
// recompression: the classification must not crash, must weigh a file
// by its size (six times for a recompression candidate), and must agree with
// the byte rules it is built from.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "adders/prescan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const int fd = ::memfd_create("prescan", MFD_CLOEXEC);
  if (fd < 0) return 0;
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  quobra::AddEntry entry;
  entry.disk_path = "/proc/self/fd/" + std::to_string(fd);
  entry.entry_name = "f";
  std::span<const std::uint8_t> head(data, size < quobra::kPrescanBytes ? size : quobra::kPrescanBytes);
  for (bool recompression : {false, true}) {
    quobra::PrescanResult result;
    quobra::prescan_files({&entry, 1}, {&result, 1}, recompression);
    const bool candidate = recompression && quobra::has_recompression_signature(head);
    if (result.weight != (candidate ? 6 * size : size)) std::abort();
    if (result.is_text && (candidate || !quobra::looks_like_text(head) || size == 0)) std::abort();
  }
  return 0;
}
