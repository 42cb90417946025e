#include "util/pipe_probe_for_tests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

namespace quobra::testing {

bool make_named_pipe(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool returns_without_a_writer(const std::string& pipe_path, const std::function<void()>& look) {
  using namespace std::chrono_literals;
  auto done = std::async(std::launch::async, look);
  if (done.wait_for(30s) == std::future_status::ready) {
    done.get();
    return true;
  }
  // Each opening for writing wakes one waiting open; the look may open the
  // pipe more than once, so this goes on until it has finished.
  for (int tries = 0; tries < 600 && done.wait_for(100ms) != std::future_status::ready; ++tries) {
    int fd = ::open(pipe_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  done.wait();
  return false;
}

}  // namespace quobra::testing
