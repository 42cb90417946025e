/*
 * Builds labelled raw Deflate streams together with the plain bytes they came from.
 * corpus_inputs() supplies the plain data; zlib_corpus() compresses it in memory, while
 * program_corpus() runs shell commands through temporary files and strips the gzip or ZIP wrapper
 * from the result. Errors in compressing, running or unwrapping are thrown as exceptions. Streams
 * made by the programs depend on what is installed on the machine, so their bytes can differ
 * between systems.
 */
#include "tolvane/deflate/deflate_corpus.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace tolvane::testing {

namespace {

std::vector<std::uint8_t> read_file(const std::string& path, std::size_t max_bytes, std::size_t skip = 0) {
  // Only the part asked for, in one read: a byte at a time through a stream
  // iterator takes seconds for a large file under a memory checker.
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (!f) throw std::runtime_error("cannot open " + path);
  // The file was opened at its end, so the position is its size.
  const auto size = static_cast<std::size_t>(f.tellg());
  // A file no longer than skip is read from its start instead, so a small file still gives data.
  if (skip >= size) skip = 0;
  std::vector<std::uint8_t> data(std::min(size - skip, max_bytes));
  f.seekg(static_cast<std::streamoff>(skip));
  f.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // gcount() is what was really read, so a short read leaves no zero padding at the end.
  data.resize(static_cast<std::size_t>(f.gcount()));
  return data;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string replace_all(std::string s, const std::string& what, const std::string& with) {
  // The search goes on behind the inserted text, so a replacement that contains the pattern is not
  // expanded again.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size())) {
    s.replace(at, what.size(), with);
  }
  return s;
}

}  // namespace

std::vector<CorpusInput> corpus_inputs(std::size_t max_bytes) {
  std::vector<CorpusInput> inputs;
  inputs.push_back({"gpl3", read_file("/usr/share/common-licenses/GPL-3", max_bytes)});
  inputs.push_back({"binary", read_file("/usr/bin/cmake", max_bytes, 65536)});
  // The generator is used raw, without a standard distribution, because the standard fixes the
  // output of mt19937 but not that of distributions. The random bytes and the words draw from the
  // same sequence, so a different length of the first changes the second.
  std::mt19937 rng(12345);
  std::vector<std::uint8_t> random(std::min<std::size_t>(max_bytes, 20000));
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  inputs.push_back({"random", std::move(random)});
  // Words from a small vocabulary: long repeats and many short matches.
  static const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon ", "zeta ", "eta, ", "theta. ",
                                "iota ", "kappa ", "lambda ", "mu\n", "aaaaaaaaaaaaaaaaaaaa", "0123456789"};
  std::vector<std::uint8_t> text;
  while (text.size() < max_bytes) {
    const char* w = words[rng() % std::size(words)];
    while (*w) text.push_back(static_cast<std::uint8_t>(*w++));
  }
  // The loop adds whole words and can overshoot; this cuts the last one at max_bytes.
  text.resize(max_bytes);
  inputs.push_back({"words", std::move(text)});
  return inputs;
}

// The name becomes part of the encoder label in zlib_corpus(), for example "zlib-6-default".
const char* strategy_name(ZlibStrategy s) {
  switch (s) {
    case ZlibStrategy::Default: return "default";
    case ZlibStrategy::Filtered: return "filtered";
    case ZlibStrategy::HuffmanOnly: return "huffman";
    case ZlibStrategy::Rle: return "rle";
    case ZlibStrategy::Fixed: return "fixed";
  }
  return "?";
}

std::vector<std::uint8_t> zlib_deflate(const std::vector<std::uint8_t>& plain, int level, ZlibStrategy strategy,
                                       int window_bits, int mem_level, std::size_t flush_every, bool full_flush) {
  z_stream z{};
  int zs = strategy == ZlibStrategy::Filtered      ? Z_FILTERED
           : strategy == ZlibStrategy::HuffmanOnly ? Z_HUFFMAN_ONLY
           : strategy == ZlibStrategy::Rle         ? Z_RLE
           : strategy == ZlibStrategy::Fixed       ? Z_FIXED
                                                   : Z_DEFAULT_STRATEGY;
  // A negative window size makes zlib write raw Deflate, with no header or checksum.
  if (deflateInit2(&z, level, Z_DEFLATED, -window_bits, mem_level, zs) != Z_OK) throw std::runtime_error("deflateInit2");
  std::vector<std::uint8_t> out(deflateBound(&z, plain.size()) + 64 + plain.size() / 100 * 8);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  std::size_t done = 0;
  // With 250 input bytes and flush_every 100, the steps are 100, 100 and 50: the first two end in
  // a flush and the last in Z_FINISH. With 200 bytes the second step already finishes, so no flush
  // marker follows it. Empty input still gets one pass, which writes a valid empty stream.
  std::size_t step = flush_every ? flush_every : plain.size();
  do {
    std::size_t n = std::min(step, plain.size() - done);
    z.next_in = const_cast<Bytef*>(plain.data() + done);
    z.avail_in = static_cast<uInt>(n);
    done += n;
    int flush = done == plain.size() ? Z_FINISH : (full_flush ? Z_FULL_FLUSH : Z_SYNC_FLUSH);
    for (;;) {
      // Room is kept well above the few bytes of a flush marker, since zlib may repeat the marker
      // if a flush call returns with a full buffer. Resizing can move the vector, so next_out is
      // set again from the new start.
      if (z.avail_out < 64) {
        std::size_t used = out.size() - z.avail_out;
        out.resize(out.size() * 2);
        z.next_out = out.data() + used;
        z.avail_out = static_cast<uInt>(out.size() - used);
      }
      int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate");
      // A finish is done only at Z_STREAM_END. A flush is done when all input is taken and output
      // space is left; a full buffer could mean that more is waiting.
      if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    }
  } while (done < plain.size());
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> zlib_inflate(const std::vector<std::uint8_t>& deflate) {
  z_stream z{};
  // Raw Deflate with the largest window, which can read streams made with any smaller one.
  if (inflateInit2(&z, -15) != Z_OK) throw std::runtime_error("inflateInit2");
  std::vector<std::uint8_t> out(deflate.size() * 4 + 1024);
  z.next_in = const_cast<Bytef*>(deflate.data());
  z.avail_in = static_cast<uInt>(deflate.size());
  for (;;) {
    // Set anew on each pass, because the resize below can move the buffer.
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    // Z_BUF_ERROR only means that no progress was possible; the checks below tell whether output
    // space or input ran out.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      inflateEnd(&z);
      throw std::runtime_error("inflate failed");
    }
    // Full output is checked first: inflate can have taken all the input and still hold data to
    // write. Only with space left does an empty input mean that the stream was cut off.
    if (z.avail_out == 0) out.resize(out.size() * 2);
    else if (z.avail_in == 0) {
      inflateEnd(&z);
      throw std::runtime_error("inflate: truncated");
    }
  }
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> run_program(const std::string& command_template, const std::vector<std::uint8_t>& input) {
  char dir_template[] = "/tmp/tolvane-corpus-XXXXXX";
  char* dir = mkdtemp(dir_template);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  std::string in = std::string(dir) + "/input.bin";
  std::string out = std::string(dir) + "/output.bin";
  write_file(in, input);
  std::string cmd = replace_all(replace_all(command_template, "{in}", in), "{out}", out);
  // The subshell makes the redirection cover a whole chain of commands. A program that is not
  // installed gives a nonzero status and so ends in the throw below.
  int rc = std::system(("( " + cmd + " ) 2>/dev/null").c_str());
  std::vector<std::uint8_t> result;
  bool ok = rc == 0;
  if (ok) result = read_file(out, SIZE_MAX);
  // The output is already in memory here, and removal comes before the throw, so a failing program
  // does not leave its directory behind.
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  if (!ok) throw std::runtime_error("program failed: " + cmd);
  return result;
}

std::vector<std::uint8_t> gzip_payload(const std::vector<std::uint8_t>& gz) {
  // 18 bytes are the fixed 10-byte header plus the 8-byte trailer.
  if (gz.size() < 18 || gz[0] != 0x1f || gz[1] != 0x8b) throw std::runtime_error("not gzip");
  unsigned flags = gz[3];
  std::size_t p = 10;
  // The optional fields are skipped in the order gzip stores them: extra data with a 2-byte
  // length, file name, comment, header checksum. The two texts end in a zero byte, and at() throws
  // if that byte is not there.
  if (flags & 4) p += 2 + (gz[p] | (gz[p + 1] << 8));
  if (flags & 8) while (gz.at(p++) != 0) {}
  if (flags & 16) while (gz.at(p++) != 0) {}
  if (flags & 2) p += 2;
  // Takes everything up to the trailer of checksum and size, so the input has to be a single
  // member.
  return {gz.begin() + static_cast<std::ptrdiff_t>(p), gz.end() - 8};
}

std::vector<std::uint8_t> zip_payload(const std::vector<std::uint8_t>& zip) {
  if (zip.size() < 30 || zip[0] != 'P' || zip[1] != 'K') throw std::runtime_error("not zip");
  auto u16 = [&](std::size_t at) { return static_cast<std::size_t>(zip.at(at) | (zip.at(at + 1) << 8)); };
  // The size comes from the local header, so the packer must have written it there and not after
  // the data.
  std::size_t csize = u16(18) | (u16(20) << 16);
  // Name and extra field follow the 30 fixed bytes: a 9-byte name such as entry.bin and no extra
  // field put the data at 39.
  std::size_t start = 30 + u16(26) + u16(28);
  if (u16(8) != 8) return {};  // stored: 7zz keeps incompressible data as it is
  if (start + csize > zip.size()) throw std::runtime_error("zip entry size");
  return {zip.begin() + static_cast<std::ptrdiff_t>(start), zip.begin() + static_cast<std::ptrdiff_t>(start + csize)};
}

std::vector<CorpusStream> zlib_corpus(const std::vector<CorpusInput>& inputs) {
  std::vector<CorpusStream> streams;
  for (const auto& in : inputs) {
    for (auto s : {ZlibStrategy::Default, ZlibStrategy::Filtered, ZlibStrategy::HuffmanOnly, ZlibStrategy::Rle,
                   ZlibStrategy::Fixed}) {
      for (int level = 0; level <= 9; ++level) {
        // Level 0 does not compress, so it is covered once, under Default. Each input gives 10 + 4
        // * 9 = 46 streams.
        if (s != ZlibStrategy::Default && level == 0) continue;
        streams.push_back({"zlib-" + std::to_string(level) + "-" + strategy_name(s), in.name, in.bytes,
                           zlib_deflate(in.bytes, level, s)});
      }
    }
  }
  return streams;
}

std::vector<CorpusStream> program_corpus(const std::vector<CorpusInput>& inputs, const std::vector<std::string>& only) {
  struct Program {
    const char* name;
    const char* command;
    bool zip;
  };
  // The commands write to {out}, the path run_program() reads back. The zip flag selects the
  // function that unwraps the result.
  static const Program programs[] = {
      {"gzip-1", "gzip -1 -n -c {in} > {out}", false},
      {"gzip-6", "gzip -6 -n -c {in} > {out}", false},
      {"gzip-9", "gzip -9 -n -c {in} > {out}", false},
      {"pigz-6", "pigz -6 -n -c -p 2 -b 128 {in} > {out}", false},
      {"pigz-11", "pigz -11 -n -c -p 2 {in} > {out}", false},
      {"pigz-independent", "pigz -6 -n -c -p 2 -b 128 --independent {in} > {out}", false},
      {"zopfli", "zopfli --i5 -c {in} > {out}", false},
      {"7zz-gzip", "7zz a -tgzip -mx=9 -si -so dummy < {in} > {out}", false},
      {"7zz-zip", "cd $(dirname {out}) && cp {in} entry.bin && 7zz a -tzip -mx=9 {out}.zip entry.bin >/dev/null && mv {out}.zip {out}", true},
  };
  std::vector<CorpusStream> streams;
  for (const auto& in : inputs) {
    for (const auto& p : programs) {
      // Matches by prefix: "pigz" selects all three pigz entries, "gzip-9" just one.
      auto selected = [&](const std::string& prefix) { return std::string_view(p.name).starts_with(prefix); };
      if (!only.empty() && std::none_of(only.begin(), only.end(), selected)) continue;
      auto packed = run_program(p.command, in.bytes);
      auto raw = p.zip ? zip_payload(packed) : gzip_payload(packed);
      // zip_payload() returns nothing for an entry that is not Deflate, and such a pair of input
      // and program is left out.
      if (!raw.empty()) streams.push_back({p.name, in.name, in.bytes, std::move(raw)});
    }
  }
  return streams;
}

}  // namespace tolvane::testing
