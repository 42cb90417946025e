// Wrapping a long Arabic legal statement into lines the way the painted
// paragraph measures it: every candidate line ("line word") is shaped anew
// and measured, no cache, as a window would do each frame it shows the text.
// Prints the time per whole wrap (one frame's measuring) over several runs,
// and what the same frame costs when the wrapped lines are kept by text,
// size and width.
//   gui_paragraph_bench [statement KiB] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "textshape/text_shaper.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> wrap(const std::string& text, float size, float width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(i, end - i);
    i = end + 1;
    if (word.empty()) continue;
    if (line.empty()) {
      line = word;
      continue;
    }
    std::string candidate = line + " " + word;
    if (quobra::shape_text_run(candidate, 0, size).width > width) {
      lines.push_back(std::move(line));
      line = std::move(word);
    } else {
      line = std::move(candidate);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  // Words of an Arabic licence text, repeated to the size asked for.
  const std::string sentence =
      "يجب قراءة شروط الترخيص هذه بعناية قبل استخراج الملفات ويعني استخدام البرنامج الموافقة على جميع الشروط ";
  std::string statement;
  while (statement.size() < kib * 1024) statement += sentence;
  statement.resize(statement.rfind(' ', kib * 1024));
  const float size = 12, width = 440;  // points at one pixel per point, the statement dialog's text column

  std::vector<double> uncached;
  std::size_t lines = 0;
  for (int r = 0; r < runs; ++r) {
    auto t0 = Clock::now();
    lines = wrap(statement, size, width).size();
    uncached.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::map<std::tuple<std::string, float, float>, std::vector<std::string>> cache;
  cache[{statement, size, width}] = wrap(statement, size, width);
  std::vector<double> cached;
  for (int r = 0; r < runs * 20; ++r) {
    auto t0 = Clock::now();
    auto it = cache.find({statement, size, width});
    if (it == cache.end() || it->second.size() != lines) return 1;
    cached.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::printf("statement %zu bytes, %zu lines at %.0f points in %.0f points\n", statement.size(), lines, size, width);
  std::printf("every candidate reshaped: median %.1f ms per frame (goal 16)\n", median(uncached));
  std::printf("wrapped lines kept by text, size and width: median %.3f ms per frame\n", median(cached));
  return 0;
}
