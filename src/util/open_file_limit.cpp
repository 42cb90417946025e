#include "util/open_file_limit.h"

#include <sys/resource.h>

#include <algorithm>

namespace quobra {

std::uint64_t raise_open_file_limit() {
  constexpr rlim_t kMost = 65536;
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  const rlim_t wanted = std::min(limit.rlim_max, kMost);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? kMost : static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace quobra
