#include "util/ring_watch_for_tests.h"

#include <algorithm>
#include <chrono>

#include "util/progress_state.h"

namespace quobra::testing {

RingWatch::RingWatch() {
  thread_ = std::thread([this] {
    while (!over_.load()) {
      const std::uint64_t done = BYTES_DONE.load(), total = BYTES_TOTAL.load();
      samples_.push_back({done, total, BYTES_WRITTEN.load()});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

RingWatch::~RingWatch() { stop(); }

void RingWatch::stop() {
  over_ = true;
  if (thread_.joinable()) thread_.join();
}

double worst_ring_lead(const std::vector<RingSample>& samples, std::uint64_t final_size, std::uint64_t buffered) {
  const double size = static_cast<double>(final_size);
  double worst = -1;
  for (const RingSample& s : samples) {
    if (s.total == 0 || final_size == 0) continue;
    const double shown = static_cast<double>(std::min(s.done, s.total)) / static_cast<double>(s.total);
    const double written = std::min(size, static_cast<double>(s.written + buffered));
    worst = std::max(worst, shown - written / size);
  }
  return worst;
}

bool ring_went_down(const std::vector<RingSample>& samples) {
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i].done < samples[i - 1].done) return true;
  return false;
}

}  // namespace quobra::testing
