// The file viewer and the archive browser at their sizes: a viewer opened on
// 16 MiB of line feeds (decode and rows, peak memory), a find keystroke over
// 16 MiB of text, rows rebuilt for a new wrap width as a resize does, the
// viewer's frames while it scrolls along a line of megabytes (the longest
// frame is the pause a person would see), and the browser drawn on the
// recording toolkit with 10^5 entries in one folder while it scrolls, with
// short Latin names or with long names in Arabic, Hindi, Chinese and mixed
// scripts that each row cuts to its column.
//   oxtel_browser_bench viewer FILE
//   oxtel_browser_bench scroll FILE [frames]
//   oxtel_browser_bench browser [entries]
//   oxtel_browser_bench long-names [entries]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "oxtel/browser/browser_screen.h"
#include "oxtel/browser/file_viewer_screen.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/viewer/text_viewer.h"
#include "toolkit/recording_toolkit.h"
#include "window_kit/window_fonts.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Stopwatch {
  Clock::time_point wall = Clock::now();
  double cpu = cpu_seconds();
  double ms() const { return std::chrono::duration<double, std::milli>(Clock::now() - wall).count(); }
  double cpu_ms() const { return (cpu_seconds() - cpu) * 1000; }
  std::string text() const { return fmt::format("{:.1f} ms ({:.1f} ms CPU)", ms(), (cpu_seconds() - cpu) * 1000); }
};

long peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

int viewer(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fmt::print("viewer: {} bytes from {}\n", bytes.size(), path);
  const std::uint64_t size = bytes.size();
  Stopwatch open;
  quobra::ViewerState state = quobra::open_viewer("big.txt", std::move(bytes), size, false, 1, nullptr);
  quobra::ensure_rows(state, quobra::kNoWrap);
  fmt::print("  open (decode and rows): {}, {} rows, peak RSS {} MiB\n", open.text(), state.rows.size(), peak_rss_mib());

  // A scrolling frame lays out the visible rows: 40 rows from a place deep in the file.
  Stopwatch frame;
  std::uint64_t sink = 0;
  for (int f = 0; f < 100; ++f) {
    const std::size_t first = (state.rows.size() / 100) * static_cast<std::size_t>(f);
    for (std::size_t r = first; r < std::min(first + 40, state.rows.size()); ++r) sink += state.rows.at(r).end;
  }
  fmt::print("  rows of one scrolled frame: {:.3f} ms (average of 100)\n", frame.ms() / 100);

  {
    // The viewer drawn on the recording toolkit while it scrolls through the file.
    quobra::toolkit::RecordingContext ctx;
    if (!quobra::install_window_fonts(ctx.font_set())) return 1;
    quobra::toolkit::RecordingPainter painter;
    quobra::ViewerWindowMemory memory;
    std::vector<quobra::BrowserAction> actions;
    const int frames = 100;
    Stopwatch painting;
    for (int f = 0; f < frames; ++f) {
      state.scroll = static_cast<float>(f) * 19.0f * static_cast<float>(state.rows.size()) / frames;
      painter.clear();
      ctx.begin_frame(quobra::toolkit::PointerInput{});
      quobra::show_file_viewer(ctx, painter, {{0, 0}, {1118, 718}}, state, false, false, memory, actions);
    }
    fmt::print("  viewer frame while scrolling: {:.2f} ms on average\n", painting.ms() / frames);
  }

  state.find_text = "x";
  Stopwatch find;
  quobra::refresh_find(state);
  fmt::print("  find keystroke \"x\": {} ({} matches)\n", find.text(), state.matches.size());
  state.find_text = "needle in";
  Stopwatch find2;
  quobra::refresh_find(state);
  fmt::print("  find keystroke \"needle in\": {} ({} matches)\n", find2.text(), state.matches.size());

  state.wrap = true;
  Stopwatch resize;
  for (std::uint64_t columns = 80; columns < 90; ++columns) quobra::ensure_rows(state, columns);
  fmt::print("  wrap rebuild for a new width: {:.1f} ms a frame ({:.1f} frames a second), peak RSS {} MiB\n",
             resize.ms() / 10, 10000 / resize.ms(), peak_rss_mib());
  return sink == 42 ? 1 : 0;
}

// Frames of the viewer on FILE (one long line) while the view moves 40
// points a frame along the line, the way the viewer lets it go (to the left
// for a right-to-left line where the viewer sets it from the right edge),
// then one frame far along it and those that follow.
int scroll(const char* path, int frames) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fmt::print("scroll: {} bytes from {}\n", bytes.size(), path);
  quobra::toolkit::RecordingContext ctx;
  if (!quobra::install_window_fonts(ctx.font_set())) return 1;
  quobra::toolkit::RecordingPainter painter;
  quobra::ViewerWindowMemory memory;
  std::vector<quobra::BrowserAction> actions;
  const std::uint64_t size = bytes.size();
  Stopwatch open;
  quobra::ViewerState state = quobra::open_viewer("line.txt", std::move(bytes), size, false, 1, nullptr);
  auto frame = [&](float offset) {
    memory.horizontal_offset = offset;
    painter.clear();
    ctx.begin_frame(quobra::toolkit::PointerInput{});
    // CPU time, which the other work of a busy machine does not lengthen.
    Stopwatch one;
    quobra::show_file_viewer(ctx, painter, {{0, 0}, {1118, 718}}, state, false, false, memory, actions);
    return one.cpu_ms();
  };
  const double first = frame(0);
  fmt::print("  open and first frame: {} (first frame {:.2f} ms CPU), peak RSS {} MiB\n", open.text(), first,
             peak_rss_mib());
  (void)frame(-400);
  const float along = memory.horizontal_offset < 0 ? -40.0f : 40.0f;
  std::vector<double> times;
  for (int f = 1; f <= frames; ++f) times.push_back(frame(along * static_cast<float>(f)));
  const float reached = memory.horizontal_offset;
  std::size_t longest = 0;
  for (const auto& call : painter.calls())
    if (call.kind == quobra::toolkit::PaintKind::Text) longest = std::max(longest, call.text.size());
  std::sort(times.begin(), times.end());
  double total = 0;
  for (double t : times) total += t;
  fmt::print("  {} frames 40 points apart ({} points along), CPU: {:.2f} ms on average, {:.2f} ms at the 99th "
             "percentile, {:.2f} ms at most; the last laid out {} bytes of the line\n",
             frames, std::abs(reached), total / static_cast<double>(times.size()),
             times[times.size() * 99 / 100], times.back(), longest);
  std::vector<double> jump;
  for (int f = 0; f < 20; ++f) jump.push_back(frame(along * 50'000));
  fmt::print("  a jump 2,000,000 points along, CPU: {:.2f} ms, the next 19 frames {:.2f} ms at most\n", jump[0],
             *std::max_element(jump.begin() + 1, jump.end()));
  return 0;
}

int browser(std::size_t entries, bool long_names) {
  static constexpr const char* kLongNames[] = {
      "تقرير الربع السنوي لمجلس الإدارة الكامل مع الملاحق {:06}.pdf",
      "वार्षिक प्रतिवेदन निदेशक मंडल की पूरी बैठक के साथ {:06}.pdf",
      "Пакет 包 حزمة ملفات طويلة جدا مع نسخة احتياطية {:06}.qob",
      "董事会季度报告完整版附录以及所有补充材料和说明文件 {:06}.pdf",
  };
  quobra::Listing listing;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::string name = long_names ? fmt::format(fmt::runtime(kLongNames[i % 4]), i)
                                        : fmt::format("file_{:06}.txt", i);
    listing.rows.push_back({"many/" + name, "", i, 1700000000, 0644, 0, false});
  }
  listing.archive_size = entries * 10;
  listing.engine = quobra::PayloadEngine::ZstdStream;
  quobra::ArchiveView view = quobra::build_archive_view("/tmp/bench.qob", std::nullopt, std::move(listing));
  quobra::toolkit::RecordingContext ctx;
  if (!quobra::install_window_fonts(ctx.font_set())) return 1;
  quobra::toolkit::RecordingPainter painter;
  struct : quobra::BrowserHost {
    void play_sound(quobra::BrowserSound) override {}
    void copy_text(std::string_view) override {}
    void close_window() override {}
    void update_ui_scale(bool) override {}
    quobra::ChooserAnswer choose_file(std::string_view, std::string_view, std::string_view) override { return {}; }
    void open_file_in_window(const std::string&) override {}
    std::optional<std::string> find_archiver_program() override { return {}; }
    std::expected<void, std::string> start_program(const quobra::ProgramStart&) override { return {}; }
    void open_with_desktop(std::string_view) override {}
  } host;
  quobra::BrowserScreenInput input;
  std::vector<quobra::BrowserAction> actions;
  quobra::go_to_folder(view, view.nodes[0].children.front());
  auto frame = [&] {
    painter.clear();
    ctx.begin_frame(quobra::toolkit::PointerInput{});
    actions.clear();
    quobra::show_archive_browser(ctx, painter, host, view, input, {{0, 0}, {1280, 800}}, actions);
  };
  Stopwatch first;
  frame();
  fmt::print("browser: {} entries{} in one folder; first frame (rows built and sorted) {}\n", entries,
             long_names ? " with long names in four scripts" : "", first.text());
  Stopwatch scrolling;
  const int frames = 200;
  for (int f = 0; f < frames; ++f) {
    view.list_scroll = static_cast<float>(f) * 32.0f * static_cast<float>(entries) / frames;
    frame();
  }
  fmt::print("  scrolling frame: {:.2f} ms on average ({} paint calls in the last), peak RSS {} MiB\n",
             scrolling.ms() / frames, painter.calls().size(), peak_rss_mib());
  // An idle window must not ask for frames of its own.
  fmt::print("  repaints asked for by {} frames: {} at once, shortest delay {}\n", frames + 1, ctx.immediate_repaints(),
             ctx.shortest_delay() ? fmt::format("{:.3f} s", *ctx.shortest_delay()) : std::string("none"));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "viewer" && argc > 2) return viewer(argv[2]);
  if (mode == "scroll" && argc > 2) return scroll(argv[2], argc > 3 ? std::stoi(argv[3]) : 300);
  if (mode == "browser" || mode == "long-names")
    return browser(argc > 2 ? std::stoul(argv[2]) : 100000, mode == "long-names");
  std::fprintf(stderr,
               "usage: oxtel_browser_bench viewer FILE | scroll FILE [frames] | browser [entries] | long-names [entries]\n");
  return 2;
}
