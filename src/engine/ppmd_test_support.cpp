/*
 * Supplies the PPMd tests with inputs, with round trips through the project's own coder in memory,
 * and with a batch runner for the Python reference coder. On the reference side, encode() and
 * decode() write an input file and append a job line, run() starts one process for the whole list,
 * and result() picks up an output file by its ticket. Failures of the project's coder come back as
 * plain values, an empty vector or text with "ERROR: ", so that tests can compare them directly.
 */
#include "engine/ppmd_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include <fmt/format.h>

#include "engine/ppmd_reader.h"
#include "engine/ppmd_writer.h"
#include "util/temp_dir_for_tests.h"
#include "util/memory_streams.h"

namespace quobra::ppmd_testing {

namespace {



// The cut comes after the read, so the limit bounds the result and not the reading.
Bytes read_all(const std::string& path, std::size_t limit) {
  Bytes b = testing::read_file(path);
  if (b.size() > limit) b.resize(limit);
  return b;
}

Bytes source_text(std::size_t size) {
  // Our own sources: real text with real repetition, and nothing third-party.
  std::vector<std::filesystem::path> files;
  // Each folder must exist, as directory_iterator throws on a missing one. Subfolders are not
  // entered.
  for (const char* folder : {"src/engine", "src/job", "src/legal", "src/qob_format", "src/qob_archive", "src/workers",
                             "src/parallel_read", "src/adders", "src/commands", "src/util", "src/cli"})
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QUOBRA_SOURCE_DIR) + "/" + folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  // Directory order is unspecified; sorting makes the same source tree give the same text on each
  // run.
  std::sort(files.begin(), files.end());
  Bytes text;
  for (const auto& f : files) {
    // Asks only for what is still missing: with size 20000 and 15000 bytes collected, at most 5000
    // more are taken. The text so never passes size, and the subtraction cannot wrap.
    Bytes part = read_all(f.string(), size - text.size());
    text.insert(text.end(), part.begin(), part.end());
    if (text.size() >= size) break;
  }
  return text;
}

}  // namespace

// The order is part of the contract: ToleratesAMissingEndMark takes the text sample as element 2.
std::vector<Sample> samples(std::size_t size) {
  std::vector<Sample> all;
  all.push_back({"empty", {}});
  all.push_back({"one byte", {0x41}});
  all.push_back({"text", source_text(size)});
  all.push_back({"binary", read_all("/proc/self/exe", size)});
  all.push_back({"all-equal", Bytes(size, 0x20)});
  Bytes noise(size / 2);
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  for (auto& b : noise) b = static_cast<std::uint8_t>(rng());
  all.push_back({"random", noise});
  return all;
}

// An empty result means failure. It cannot be confused with coded empty input, which still has its
// end mark and flush bytes.
Bytes ppmd_encode(unsigned order, std::uint32_t memory, const Bytes& data) {
  auto coder = PpmdCompressor::create(order, memory);
  if (!coder) return {};
  VectorWriter out;
  // Uneven writes: the model carries over from one write to the next.
  std::size_t pos = 0, step = 1;
  // The pieces grow as 1, 4, 13, 40 and so on, the last cut to what is left: 10 bytes go in as 1,
  // 4 and 5. Empty data skips the loop and goes straight to finish().
  while (pos < data.size()) {
    std::size_t n = std::min(step, data.size() - pos);
    if (!(*coder)->write(std::span(data).subspan(pos, n), out)) return {};
    pos += n;
    step = step * 3 + 1;
  }
  if (!(*coder)->finish(out)) return {};
  return out.bytes;
}

std::string ppmd_decode(unsigned order, std::uint32_t memory, const Bytes& coded) {
  SpanReader in(coded);
  auto reader = PpmdStreamReader::open(in, order, memory);
  if (!reader) return "ERROR: " + reader.error().message();
  std::string out;
  std::vector<std::uint8_t> chunk(100000);
  for (;;) {
    auto got = (*reader)->read(chunk);
    // Bytes decoded before the failure stay in front of the error text, so one comparison checks
    // both.
    if (!got) return out + "ERROR: " + got.error().message();
    if (*got == 0) break;
    out.append(reinterpret_cast<const char*>(chunk.data()), *got);
  }
  // Asked only after a block that ended without an error, where leftover input would otherwise go
  // unnoticed.
  if ((*reader)->has_unused_input()) out += "ERROR: unused input";
  return out;
}

std::size_t ReferenceCoder::encode(unsigned order, std::uint32_t memory, const Bytes& data) {
  // Both kinds of job draw on one counter, so file names never clash within a run: ticket 3 reads
  // in3 and writes out3.
  std::size_t ticket = count_++;
  std::string in = fmt::format("{}/in{}", folder_, ticket);
  testing::write_file(in, data);
  jobs_ += fmt::format("e {} {} {} {}/out{}\n", order, memory, in, folder_, ticket);
  return ticket;
}

std::size_t ReferenceCoder::decode(unsigned order, std::uint32_t memory, std::size_t length, const Bytes& coded) {
  std::size_t ticket = count_++;
  std::string in = fmt::format("{}/in{}", folder_, ticket);
  testing::write_file(in, coded);
  jobs_ += fmt::format("d {} {} {} {} {}/out{}\n", order, memory, length, in, folder_, ticket);
  return ticket;
}

std::string ReferenceCoder::run() {
  std::string list = folder_ + "/jobs";
  testing::write_file(list, jobs_);
  // Debian's Python, where python3-ppmd lives, whatever python3 comes first on PATH.
  std::string command = fmt::format("/usr/bin/python3 '{}/src/engine/ppmd_oracle.py' '{}' 2>&1", QUOBRA_SOURCE_DIR, list);
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  // The output is read to its end before pclose(), since closing the pipe early would make the
  // script's later writes fail.
  std::string output;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  int status = ::pclose(pipe);
  // This is the raw wait status, so a script exiting with 1 shows as 256. The captured text, error
  // output included, is reported only here.
  if (status != 0) return fmt::format("reference coder failed ({}): {}", status, output);
  return "";
}

Bytes ReferenceCoder::result(std::size_t ticket) const {
  return testing::read_file(fmt::format("{}/out{}", folder_, ticket));
}

}  // namespace quobra::ppmd_testing
