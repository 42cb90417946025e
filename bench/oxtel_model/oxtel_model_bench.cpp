// The browser model at scale: building the view of a listing of N entries
// (time and heap beyond the listing), one sort by each column, and search
// keystrokes; with an archive and an entry name, how long a preview inside
// that entry takes to stop once cancelled.
//   oxtel_model_bench [entries]
//   oxtel_model_bench --cancel archive.qob entry

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/model/entry_preview.h"
#include "util/progress_state.h"

namespace {

using Clock = std::chrono::steady_clock;

// Thread CPU time: on a shared machine it says what the work costs, where
// wall time also counts the other processes.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Stopwatch {
  Clock::time_point wall = Clock::now();
  double cpu = cpu_seconds();
  std::string text() const {
    return fmt::format("{:.3f} s ({:.3f} s CPU)", std::chrono::duration<double>(Clock::now() - wall).count(),
                       cpu_seconds() - cpu);
  }
};

// Large vectors live in mapped blocks, which uordblks leaves out.
std::size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Folders of 1,000 files two levels deep, names like a real source tree.
quobra::Listing synthetic_listing(std::size_t entries) {
  quobra::Listing listing;
  listing.rows.reserve(entries);
  for (std::size_t i = 0; i < entries; ++i) {
    quobra::ListingRow row;
    row.name = fmt::format("project/module{:03}/part{:02}/File_{:07}.{}", i / 10000, (i / 1000) % 10, i,
                           i % 3 == 0 ? "cpp" : (i % 3 == 1 ? "h" : "TXT"));
    row.size = (i * 2654435761u) % 100000;
    row.modified = static_cast<std::int64_t>(1600000000 + (i * 7919) % 100000000);
    listing.rows.push_back(std::move(row));
  }
  return listing;
}

int model_bench(std::size_t entries) {
  quobra::Listing listing = synthetic_listing(entries);
  const std::size_t before = heap_in_use();
  Stopwatch start;
  quobra::ArchiveView view = quobra::build_archive_view("bench.qob", std::nullopt, std::move(listing));
  const std::string build = start.text();
  const std::size_t grown = heap_in_use() - before;
  fmt::print("{} entries: build {}, {:.0f} bytes per entry beyond the listing ({} nodes)\n", entries, build,
             static_cast<double>(grown) / static_cast<double>(entries), view.nodes.size());

  // A search for a common fragment matches every entry, the worst case for
  // the sort that follows.
  view.search_text = "file_";
  for (auto column : {quobra::SortColumn::Name, quobra::SortColumn::Size, quobra::SortColumn::Type,
                      quobra::SortColumn::Modified}) {
    view.sort_column = column;
    view.rows_dirty = true;
    start = Stopwatch();
    quobra::refresh_search_results(view);
    fmt::print("  search of all {} rows sorted by column {}: {}\n", view.rows.size(), static_cast<int>(column),
               start.text());
  }
  view.sort_column = quobra::SortColumn::Name;
  for (const char* text : {"f", "fi", "fil", "file_0012", "file_00123", "file_001234"}) {
    view.search_text = text;
    view.rows_dirty = true;
    start = Stopwatch();
    quobra::refresh_search_results(view);
    fmt::print("  keystroke \"{}\": {} rows in {}\n", text, view.rows.size(), start.text());
  }
  return 0;
}

int cancel_bench(const char* archive, const char* entry) {
  quobra::CANCEL_REQUESTED = false;
  Clock::time_point cancelled_at;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    cancelled_at = Clock::now();
    quobra::CANCEL_REQUESTED = true;
  });
  quobra::JobMsg msg = quobra::read_entry_preview({archive, entry, std::nullopt, 0});
  const auto returned = Clock::now();
  canceller.join();
  const auto* failed = std::get_if<quobra::FailedMsg>(&msg);
  fmt::print("preview of '{}': {} after the cancel flag: {:.3f} s\n", entry,
             failed ? failed->error.message : std::string("finished before the flag"),
             std::chrono::duration<double>(returned - cancelled_at).count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--cancel") return cancel_bench(argv[2], argv[3]);
  const std::size_t entries = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  return model_bench(entries);
}
