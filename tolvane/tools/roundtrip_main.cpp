// Round-trip tool: analyses and rebuilds every stream of a corpus made at run
// time and prints, per encoder, how many rebuilt exactly, the record size as
// a share of the compressed size, and the failures by error code. A stream
// that analyses but rebuilds differently is a fault and makes the exit
// status 1.
//
//   tolvane_roundtrip [max_input_bytes] [--programs[=gzip,pigz,...]] [--zlib=6,9] [--full] [files...]
//
// --programs=LIST keeps the programs whose names start with an entry of the
// list; --zlib=LEVELS replaces the zlib corpus by default-strategy streams at
// those levels.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tolvane/deflate/deflate_corpus.h"
#include "tolvane/stream_processor.h"

using namespace tolvane;
using tolvane::testing::CorpusStream;

namespace {

// Sums for one row of the table. record and compressed_ok grow only for streams that rebuilt
// exactly, so the printed share is not distorted by failed ones.
struct Tally {
  unsigned streams = 0, rebuilt = 0, wrong = 0;
  std::uint64_t compressed = 0, compressed_ok = 0, record = 0, plain = 0;
  std::map<std::string, unsigned> failures;
};

std::string family(const std::string& encoder) {
  // "zlib-6-default-w15-m8" -> keep as is; the table is small enough.
  return encoder;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t max_bytes = 64 * 1024;
  bool programs = false, full = false;
  std::vector<std::string> only_programs;
  std::vector<int> zlib_levels;
  // Splits at commas and drops empty entries: "6,,9," gives "6" and "9". The terminating zero
  // takes the same branch as a comma, so the last entry is stored before the loop ends.
  auto split = [](const char* list) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = list; ; ++c) {
      if (*c == ',' || *c == 0) {
        if (!part.empty()) parts.push_back(part);
        part.clear();
        if (*c == 0) break;
      } else {
        part += *c;
      }
    }
    return parts;
  };
  std::vector<testing::CorpusInput> inputs;
  for (int i = 1; i < argc; ++i) {
    // The bare option is matched whole, the next one by its 11-character prefix including '='.
    // Anything that is no option and starts with a digit is taken as the byte limit, so a file
    // named "7.bin" has to be given as "./7.bin".
    if (!std::strcmp(argv[i], "--programs")) programs = true;
    else if (!std::strncmp(argv[i], "--programs=", 11)) programs = true, only_programs = split(argv[i] + 11);
    else if (!std::strncmp(argv[i], "--zlib=", 7)) {
      for (const auto& level : split(argv[i] + 7)) zlib_levels.push_back(std::stoi(level));
    }
    else if (!std::strcmp(argv[i], "--full")) full = true;
    else if (argv[i][0] >= '0' && argv[i][0] <= '9') max_bytes = std::stoul(argv[i]);
    else {
      std::ifstream f(argv[i], std::ios::binary);
      std::vector<std::uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      // Cut to the limit read so far, so a byte limit on the command line affects only the files
      // named after it.
      if (d.size() > max_bytes) d.resize(max_bytes);
      inputs.push_back({argv[i], std::move(d)});
    }
  }
  // The generated inputs stand in only when no file was named.
  if (inputs.empty()) inputs = testing::corpus_inputs(max_bytes);
  std::vector<CorpusStream> streams;
  if (zlib_levels.empty()) {
    streams = testing::zlib_corpus(inputs);
  } else {
    for (const auto& in : inputs) {
      for (int level : zlib_levels) {
        streams.push_back({"zlib-" + std::to_string(level) + "-default", in.name, in.bytes,
                           testing::zlib_deflate(in.bytes, level, testing::ZlibStrategy::Default)});
      }
    }
  }
  // Adds to the streams chosen above: 3 window sizes x 3 memory levels x 3 compression levels x 2
  // flush settings make 54 per input, and the stream after the loops makes 55.
  if (full) {
    for (const auto& in : inputs) {
      for (int wbits : {9, 12, 15}) {
        for (int mem : {1, 8, 9}) {
          for (int level : {1, 6, 9}) {
            for (std::size_t flush : {std::size_t{0}, std::size_t{8192}}) {
              // Each parameter set gets its own name and therefore its own row, for example
              // "zlib-6-w15-m8-sync8k".
              std::string name = "zlib-" + std::to_string(level) + "-w" + std::to_string(wbits) + "-m" +
                                 std::to_string(mem) + (flush ? "-sync8k" : "");
              streams.push_back({name, in.name, in.bytes,
                                 testing::zlib_deflate(in.bytes, level, testing::ZlibStrategy::Default, wbits, mem,
                                                       flush)});
            }
          }
        }
      }
      streams.push_back({"zlib-6-full4k", in.name, in.bytes,
                         testing::zlib_deflate(in.bytes, 6, testing::ZlibStrategy::Default, 15, 8, 4096, true)});
    }
  }
  if (programs) {
    auto more = testing::program_corpus(inputs, only_programs);
    streams.insert(streams.end(), more.begin(), more.end());
  }
  // The ordered map makes the rows come out sorted by encoder name.
  std::map<std::string, Tally> tallies;
  double analyse_s = 0, rebuild_s = 0;
  std::uint64_t plain_total = 0;
  int status = 0;
  for (const auto& s : streams) {
    Tally& t = tallies[family(s.encoder)];
    ++t.streams;
    t.compressed += s.deflate.size();
    // A new state for each stream. It has to outlive the rebuild, which takes the plain data from
    // it.
    AnalysisState state;
    auto t0 = std::chrono::steady_clock::now();
    auto a = analyze_deflate_stream(state, s.deflate);
    auto t1 = std::chrono::steady_clock::now();
    // Taken before the error check, so failed analyses add to the time but not to plain_total,
    // which lowers the printed speed.
    analyse_s += std::chrono::duration<double>(t1 - t0).count();
    if (!a) {
      std::string code(error_code_name(a.error().code()));
      ++t.failures[code];
      // It is enough that the variable is set; its value is not looked at.
      if (getenv("TOLVANE_VERBOSE")) {
        std::fprintf(stderr, "%s %s: %s\n", s.encoder.c_str(), s.input.c_str(), a.error().message().c_str());
      }
      // A stream that cannot be analysed is only tallied by its code; the exit status stays as it
      // is.
      continue;
    }
    auto r = recreate_deflate_stream(state.plain(), a->reconstruction);
    auto t2 = std::chrono::steady_clock::now();
    rebuild_s += std::chrono::duration<double>(t2 - t1).count();
    plain_total += state.plain().size();
    // The analysis may consume less than the whole stream, and only the consumed bytes have to
    // come back.
    std::vector<std::uint8_t> expected(s.deflate.begin(), s.deflate.begin() + static_cast<std::ptrdiff_t>(a->consumed));
    // A rebuild that returns an error counts as wrong just like one with different bytes. Testing
    // r first keeps *r from being read when there is no value.
    if (!r || *r != expected) {
      ++t.wrong;
      status = 1;
      std::fprintf(stderr, "WRONG REBUILD %s %s: %s\n", s.encoder.c_str(), s.input.c_str(),
                   r ? "bytes differ" : r.error().message().c_str());
      continue;
    }
    ++t.rebuilt;
    t.record += a->reconstruction.size();
    t.compressed_ok += a->consumed;
    t.plain += state.plain().size();
  }
  std::printf("%-28s %7s %7s %6s %9s  %s\n", "encoder", "streams", "rebuilt", "wrong", "record%", "failures");
  unsigned all = 0, ok = 0;
  for (const auto& [name, t] : tallies) {
    std::string f;
    for (const auto& [code, n] : t.failures) f += code + "=" + std::to_string(n) + " ";
    // A record of 50 bytes for 10000 compressed bytes prints as 0.500%. With nothing rebuilt the
    // divisor would be zero, so 0 is printed.
    std::printf("%-28s %7u %7u %6u %8.3f%%  %s\n", name.c_str(), t.streams, t.rebuilt, t.wrong,
                t.compressed_ok ? 100.0 * double(t.record) / double(t.compressed_ok) : 0.0, f.c_str());
    all += t.streams;
    ok += t.rebuilt;
  }
  // Megabytes are 10^6 bytes: 50000000 plain bytes in 0.5 s give 100.0 MB/s. A measured time of
  // zero is replaced by one second to avoid dividing by it.
  std::printf("total %u streams, %u rebuilt; analysis %.1f MB/s, rebuild %.1f MB/s of plain data\n", all, ok,
              plain_total / 1e6 / (analyse_s > 0 ? analyse_s : 1), plain_total / 1e6 / (rebuild_s > 0 ? rebuild_s : 1));
  return status;
}
