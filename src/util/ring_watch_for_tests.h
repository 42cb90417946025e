#pragma once
// The progress counters as a window's ring reads them, sampled on a thread
// of its own while a test runs a job, and set beside the share of the job's
// output written by then and the bytes the process has read.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace quobra::testing {

struct RingSample {
  std::uint64_t done = 0, total = 0, written = 0;  // BYTES_DONE, BYTES_TOTAL, BYTES_WRITTEN
  double seconds = 0;                              // since the watch started
  std::uint64_t read = 0;                          // bytes the process read since then
};

// The bytes this process has read so far, from any file (/proc/self/io).
std::uint64_t bytes_read_by_process();

// Samples from construction until stop() (or destruction), about every
// millisecond. It zeroes the three counters first, so that no sample shows
// what an earlier job left before the watched one starts. The samples are
// read after stop(), on the thread that made it.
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

// The most the ring ran behind the share of the output written (written of
// final_size); -1 without a sample with a total.
double worst_ring_lag(const std::vector<RingSample>& samples, std::uint64_t final_size);

// The seconds from the first sample with a total to the last one before the
// ring is full.
double ring_run_seconds(const std::vector<RingSample>& samples);
// The longest stretch of that run in which BYTES_DONE stood still while the
// process read at least `read` bytes; 0 without one.
double longest_still_while_reading(const std::vector<RingSample>& samples, std::uint64_t read);

// Whether BYTES_DONE ever went down from one sample to the next.
bool ring_went_down(const std::vector<RingSample>& samples);

}  // namespace quobra::testing
