/*
 * Samples the progress counters from a thread of its own while a job runs, then judges the samples
 * for how honestly the ring moved. RingWatch zeroes the counters, so it has to be built before the
 * job starts counting, and stop() ends the sampling. The functions after it work on the finished
 * list, comparing the share shown, done over total, with the bytes written, the time and the bytes
 * read.
 */
#include "util/ring_watch_for_tests.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "util/progress_state.h"

namespace quobra::testing {

std::uint64_t bytes_read_by_process() {
  std::FILE* io = std::fopen("/proc/self/io", "r");
  if (!io) return 0;
  char key[32];
  unsigned long long value = 0;
  std::uint64_t read = 0;
  // Each line is a key and a number; the width of 31 leaves room in `key` for the closing zero.
  while (std::fscanf(io, "%31s %llu", key, &value) == 2)
    if (std::strcmp(key, "rchar:") == 0) read = value;
  std::fclose(io);
  return read;
}

RingWatch::RingWatch() {
  BYTES_DONE = 0;
  BYTES_TOTAL = 0;
  BYTES_WRITTEN = 0;
  const auto start = std::chrono::steady_clock::now();
  // Taken before the thread starts, so samples count only what was read since then.
  const std::uint64_t read_before = bytes_read_by_process();
  thread_ = std::thread([this, start, read_before] {
    while (!over_.load()) {
      const std::uint64_t done = BYTES_DONE.load(), total = BYTES_TOTAL.load(), written = BYTES_WRITTEN.load();
      samples_.push_back({done, total, written,
                          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                          bytes_read_by_process() - read_before});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
}

RingWatch::~RingWatch() { stop(); }

void RingWatch::stop() {
  over_ = true;
  // The check lets the destructor call stop() again after an explicit call.
  if (thread_.joinable()) thread_.join();
}

double worst_ring_lead(const std::vector<RingSample>& samples, std::uint64_t final_size, std::uint64_t buffered) {
  const double size = static_cast<double>(final_size);
  double worst = -1;
  for (const RingSample& s : samples) {
    // Without a total or a final size there is no share to compute; if no sample qualifies, the
    // result stays -1.
    if (s.total == 0 || final_size == 0) continue;
    const double shown = static_cast<double>(std::min(s.done, s.total)) / static_cast<double>(s.total);
    const double written = std::min(size, static_cast<double>(s.written + buffered));
    // With 50 of 100 done, 20 of 100 written and 10 buffered, the ring leads by 0.5 - 0.3 = 0.2.
    worst = std::max(worst, shown - written / size);
  }
  return worst;
}

double worst_ring_lag(const std::vector<RingSample>& samples, std::uint64_t final_size) {
  double worst = -1;
  for (const RingSample& s : samples) {
    if (s.total == 0 || final_size == 0) continue;
    const double shown = static_cast<double>(std::min(s.done, s.total)) / static_cast<double>(s.total);
    // The reverse of the lead, with no allowance for buffering: 60 of 100 written while 50 of 100
    // is shown gives 0.1.
    worst = std::max(worst, static_cast<double>(s.written) / static_cast<double>(final_size) - shown);
  }
  return worst;
}

namespace {
// The last sample of the run: the last one before the ring is full.
double run_end(const std::vector<RingSample>& samples) {
  double end = 0;
  for (const RingSample& s : samples)
    if (s.total != 0 && s.done < s.total) end = s.seconds;
  return end;
}
}  // namespace

double ring_run_seconds(const std::vector<RingSample>& samples) {
  // Counts from the first sample with a total; a ring already full by then leaves run_end() at 0,
  // and the maximum turns the negative span into 0.
  for (const RingSample& s : samples)
    if (s.total != 0) return std::max(0.0, run_end(samples) - s.seconds);
  return 0;
}

double longest_still_while_reading(const std::vector<RingSample>& samples, std::uint64_t read) {
  const double end = run_end(samples);
  double longest = 0;
  for (std::size_t from = 0, i = 0; i < samples.size() && samples[i].seconds <= end; ++i) {
    // `from` marks where the present standstill began and moves up whenever `done` changes or no
    // total is set. A standstill counts only once at least `read` bytes came in during it, so
    // waiting without reading is left out.
    if (samples[i].total == 0 || samples[i].done != samples[from].done) from = i;
    if (samples[i].read - samples[from].read >= read)
      longest = std::max(longest, samples[i].seconds - samples[from].seconds);
  }
  return longest;
}

bool ring_went_down(const std::vector<RingSample>& samples) {
  // Starts at 1 because each sample is compared with the one before it; fewer than two samples
  // give false.
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i].done < samples[i - 1].done) return true;
  return false;
}

}  // namespace quobra::testing
