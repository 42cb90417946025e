#pragma once
// The progress counters as a window's ring reads them, sampled on a thread
// of its own while a test runs a job, and set beside the share of the job's
// output written by then.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace quobra::testing {

struct RingSample {
  std::uint64_t done = 0, total = 0, written = 0;  // BYTES_DONE, BYTES_TOTAL, BYTES_WRITTEN
};

// Samples from construction until stop() (or destruction), about every
// millisecond. The samples are read after stop(), on the thread that made it.
class RingWatch {
 public:
  RingWatch();
  ~RingWatch();
  RingWatch(const RingWatch&) = delete;
  RingWatch& operator=(const RingWatch&) = delete;

  void stop();
  const std::vector<RingSample>& samples() const { return samples_; }

 private:
  std::vector<RingSample> samples_;
  std::atomic<bool> over_{false};
  std::thread thread_;
};

// The most the ring (done of total, samples with a total) ran ahead of the
// share of the output written (written of final_size, with up to `buffered`
// bytes more that were coded but still wait in a buffer); -1 without such a
// sample.
double worst_ring_lead(const std::vector<RingSample>& samples, std::uint64_t final_size, std::uint64_t buffered);

// Whether BYTES_DONE ever went down from one sample to the next.
bool ring_went_down(const std::vector<RingSample>& samples);

}  // namespace quobra::testing
