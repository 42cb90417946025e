/*
 * Counts the living holders under one mutex: the first saves and raises the soft limit, the last
 * puts it back.
 */
#include "util/open_file_limit.h"

#include <algorithm>
#include <mutex>

namespace quobra {
namespace {

// The raises of this process: how many live, and the soft limit found
// before the first.
std::mutex g_mutex;
int g_holders = 0;
rlimit g_found{};
bool g_raised = false;

std::uint64_t soft_limit_now() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  // An unlimited soft limit is reported as a finite 65536.
  return limit.rlim_cur == RLIM_INFINITY ? 65536 : static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace

RaisedOpenFileLimit::RaisedOpenFileLimit() {
  constexpr rlim_t kMost = 65536;
  std::lock_guard lock(g_mutex);
  if (g_holders++ == 0) {
    g_raised = false;
    if (::getrlimit(RLIMIT_NOFILE, &g_found) == 0) {
      // A hard limit of 4096 gives 4096, one of 1048576 gives 65536.
      const rlim_t wanted = std::min(g_found.rlim_max, kMost);
      if (g_found.rlim_cur != RLIM_INFINITY && g_found.rlim_cur < wanted) {
        rlimit raised = g_found;
        raised.rlim_cur = wanted;
        g_raised = ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
      }
    }
  }
  limit_ = soft_limit_now();
}

RaisedOpenFileLimit::~RaisedOpenFileLimit() {
  std::lock_guard lock(g_mutex);
  // g_raised is set only by a successful setrlimit, so an untouched limit is not written back.
  if (--g_holders == 0 && g_raised) {
    (void)::setrlimit(RLIMIT_NOFILE, &g_found);
    g_raised = false;
  }
}

}  // namespace quobra
