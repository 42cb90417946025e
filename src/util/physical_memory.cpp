/*
 * Multiplies the system's count of memory pages by the page size, asking for both on each call.
 */
#include "util/physical_memory.h"

#include <unistd.h>

namespace quobra {

std::uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  // sysconf gives -1 on failure, which the cast below would turn into a huge size.
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace quobra
