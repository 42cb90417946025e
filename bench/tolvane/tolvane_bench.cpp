// Analysis and rebuild speed of the reconstruction engine on one file at one
// zlib level, beside zlib's own deflate and inflate of the same data, single
// threaded: tolvane_bench <level> <file> [max_bytes]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tolvane/deflate/deflate_corpus.h"
#include "tolvane/stream_processor.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// Exits with 0 only when the rebuilt stream is exact, 1 when the analysis fails or the bytes
// differ, and 2 on too few arguments.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tolvane_bench <level> <file> [max_bytes]\n");
    return 2;
  }
  const int level = std::atoi(argv[1]);
  std::ifstream in(argv[2], std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The minimum means that resize can only shorten the data, never pad it with zeros: a limit of
  // 1000000 on a 5 MB file keeps its first 1 MB.
  if (argc > 3) plain.resize(std::min<std::size_t>(plain.size(), std::strtoull(argv[3], nullptr, 10)));
  // All four speeds divide this plain size by the time, including those that read the compressed
  // stream, so they compare directly.
  const double mb = static_cast<double>(plain.size()) / 1e6;

  auto t0 = std::chrono::steady_clock::now();
  auto deflate = tolvane::testing::zlib_deflate(plain, level, tolvane::testing::ZlibStrategy::Default);
  double zlib_deflate_s = seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  auto inflated = tolvane::testing::zlib_inflate(deflate);
  double zlib_inflate_s = seconds_since(t0);

  tolvane::AnalysisState state;
  t0 = std::chrono::steady_clock::now();
  auto analysed = tolvane::analyze_deflate_stream(state, deflate);
  double analyse_s = seconds_since(t0);
  if (!analysed) {
    std::printf("%-28s zlib-%d  analysis failed: %s\n", argv[2], level, analysed.error().message().c_str());
    return 1;
  }
  t0 = std::chrono::steady_clock::now();
  // The rebuild works from the plain data held in state, so state has to live until this call is
  // done.
  auto rebuilt = tolvane::recreate_deflate_stream(state.plain(), analysed->reconstruction);
  double rebuild_s = seconds_since(t0);
  // The test of rebuilt comes first, so it is dereferenced only when it holds a stream. Comparing
  // inflated with plain also checks zlib's own round trip.
  bool exact = rebuilt && *rebuilt == deflate && inflated == plain;
  // The record figure is the reconstruction data's share of the compressed stream: 2,000 bytes for
  // a stream of 1,000,000 print as 0.200%.
  std::printf("%-28s zlib-%d %7.1f MB  analyse %6.1f MB/s  rebuild %6.1f MB/s  | zlib deflate %6.1f MB/s  inflate %6.1f MB/s"
              "  record %.3f%% %s\n",
              argv[2], level, mb, mb / analyse_s, mb / rebuild_s, mb / zlib_deflate_s, mb / zlib_inflate_s,
              100.0 * static_cast<double>(analysed->reconstruction.size()) / static_cast<double>(deflate.size()),
              exact ? "" : "NOT EXACT");
  return exact ? 0 : 1;
}
