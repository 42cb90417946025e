// Measuring a paragraph of a 64 KiB Arabic legal statement, as a dialog does
// every frame to size its scroll area. The first measurement shapes every
// candidate line; later frames take the wrapped lines kept by text, size and
// width. Prints both, and the same with nothing kept (a new width each time).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/recording_toolkit.h"
#include "window_kit/painted_widgets.h"

int main() {
  using namespace quobra;
  const std::vector<std::string> words = {"\u0627\u0644\u0645\u0633\u062A\u062E\u062F\u0645", "\u064A\u0648\u0627\u0641\u0642",
                                          "\u0639\u0644\u0649", "\u0634\u0631\u0648\u0637",
                                          "\u0627\u0644\u062A\u0631\u062E\u064A\u0635", "\u0648\u0627\u0644\u0627\u0633\u062A\u062E\u062F\u0627\u0645"};
  std::string text;
  for (std::size_t i = 0; text.size() < 64 * 1024; ++i) text += words[i % words.size()] + (i % 17 == 16 ? ". " : " ");
  toolkit::RecordingContext ctx;
  auto timed = [&](float width, float& height) {
    const auto start = std::chrono::steady_clock::now();
    height = measure_paragraph_height(ctx, text, width, 12);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  float height = 0;
  std::vector<double> fresh, kept;
  for (int run = 0; run < 7; ++run) fresh.push_back(timed(300.0f + static_cast<float>(run), height));
  const double first = timed(404, height);
  for (int run = 0; run < 50; ++run) kept.push_back(timed(404, height));
  std::sort(fresh.begin(), fresh.end());
  std::sort(kept.begin(), kept.end());
  std::printf("64 KiB Arabic paragraph (%zu bytes) at 404 points: %.0f points high, %.0f lines\n", text.size(), height,
              height / (12 * 1.6));
  std::printf("  wrapped anew: median %.1f ms (first at 404 points %.1f ms); lines kept: median %.3f ms, worst %.3f ms"
              " (goal 16 ms a frame)\n",
              fresh[fresh.size() / 2], first, kept[kept.size() / 2], kept.back());
}
