#pragma once
// Process-wide progress counters, the cancel flag and the warning list through
// which a running job and the windows talk. One instance per process; every
// counter is a single atomic word and no ordering between them is relied on.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

extern std::atomic<bool> CANCEL_REQUESTED;
extern std::atomic<std::uint64_t> BYTES_DONE;
extern std::atomic<std::uint64_t> BYTES_TOTAL;
extern std::atomic<std::uint64_t> BYTES_WRITTEN;
extern std::atomic<std::uint64_t> FILES_DONE;
extern std::atomic<std::uint64_t> FILES_TOTAL;
extern std::atomic<std::uint8_t> PROGRESS_PHASE;

// 1 while a guarded call into the Deflate reconstruction engine runs on this
// thread; the panic report stays silent then.
extern thread_local std::uint8_t QuietPanicFlag;

inline constexpr std::size_t kMaxWarningsKept = 1000;

// Raises counter to value unless it already holds more; safe from any thread.
void raise_progress(std::atomic<std::uint64_t>& counter, std::uint64_t value);

// Takes up to `amount` from counter without going below 0 and returns what
// was taken, so that exactly that can be given back later: a layer that
// holds work back (a coder's queued input) withholds it from the progress.
std::uint64_t withhold_progress(std::atomic<std::uint64_t>& counter, std::uint64_t amount);

// Work read but finished elsewhere (an entry a rebuild worker completes)
// stays out of BYTES_DONE until it is done: hold_progress takes up to
// `amount` from BYTES_DONE and notes it in BYTES_HELD, returning what it
// took; release_progress gives exactly that back. A reader that publishes
// positions raises BYTES_DONE to raised_position(position), so what is held
// stays out of it. Reading thread only (the windows just read the counters).
extern std::atomic<std::uint64_t> BYTES_HELD;
std::uint64_t hold_progress(std::uint64_t amount);
void release_progress(std::uint64_t held);
std::uint64_t raised_position(std::uint64_t position);

// Where a layer that feeds input on (an adder's entry encoder) says how many
// input bytes it has handed to its output; the implementation decides when
// they count as done. Any thread that owns the layer.
class InputProgress {
 public:
  virtual void handed_on(std::uint64_t bytes) = 0;

 protected:
  ~InputProgress() = default;
};
// Adds to BYTES_DONE at once: for an output that compresses what it is
// handed before it takes more.
InputProgress& input_done_at_once();

// Writes "WARNING: {}\n" to standard error and records the text in WARNINGS
// while fewer than 1,000 are kept. Safe from any thread.
void print_warning(std::string_view text);

// Records the text in WARNINGS like print_warning, printing nothing: for
// quiet runs whose caller reads the list afterwards.
void record_warning(std::string_view text);

// A copy of the recorded warnings of the running job.
std::vector<std::string> warnings_snapshot();
// Empties the list (the test command does so before a foreign archive).
void clear_warnings();

// The entry most recently finished by an extraction, for progress displays.
void set_current_entry_name(std::string name);
std::string current_entry_name();

// Byte counts as "1023 B", "1.5 MiB" (powers of 1024) and "15.3 KB"
// (powers of 1000, two, one or no decimals by magnitude).
std::string format_size_binary(std::uint64_t bytes);
std::string format_size_decimal(std::uint64_t bytes);

}  // namespace quobra
