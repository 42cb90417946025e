#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "util/ascii_case.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/le_bytes.h"
#include "util/open_file_limit.h"
#include "util/reserved_bytes.h"
#include "util/secret_memory.h"
#include "util/secret_string.h"
#include "util/unicode_trim.h"
#include "util/usable_cores.h"
#include "util/utf8_check.h"

namespace quobra {
namespace {

TEST(DisplayText, ReplacesInvalidUtf8) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_text(c.in), c.out) << c.in;
}

// One well-formed sequence, its length and value; what is not one has length 0,
// and a proper beginning cut short by the end is told apart.
TEST(Utf8Sequence, LengthValueAndCutShortBeginnings) {
  struct Case { std::string in; std::size_t length; char32_t value; bool incomplete; };
  const Case cases[] = {
      {"A", 1, U'A', false},
      {"\xC3\xA9", 2, U'\u00E9', false},
      {"\xE3\x80\x80", 3, U'\u3000', false},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600', false},
      {"\xC0\xA0", 0, 0, false},       // overlong space
      {"\xE0\x80\xA0", 0, 0, false},  // overlong
      {"\xED\xA0\x80", 0, 0, false},  // surrogate
      {"\xF4\x90\x80\x80", 0, 0, false},  // above U+10FFFF
      {"\x80", 0, 0, false},            // a continuation byte alone
      {"\xC2\x20", 0, 0, false},       // a lead byte before ASCII
      {"\xE3\x80", 0, 0, true},        // cut short
      {"\xF0\x9F", 0, 0, true},
      {"", 0, 0, false},
  };
  for (const Case& c : cases) {
    bool incomplete = false;
    const std::size_t n = utf8_sequence_length(c.in, &incomplete);
    EXPECT_EQ(n, c.length) << testing::PrintToString(c.in);
    EXPECT_EQ(incomplete, c.incomplete) << testing::PrintToString(c.in);
    if (n != 0) {
      EXPECT_EQ(utf8_scalar_value(c.in, n), c.value) << testing::PrintToString(c.in);
    }
    EXPECT_EQ(is_valid_utf8(c.in), n == c.in.size()) << testing::PrintToString(c.in);
  }
  for (char32_t scalar : {U'A', U'\u00E9', U'\u3000', U'\U0001F600', U'\U0010FFFF'}) {
    std::string encoded;
    append_utf8(encoded, scalar);
    ASSERT_EQ(utf8_sequence_length(encoded), encoded.size());
    EXPECT_EQ(utf8_scalar_value(encoded, encoded.size()), scalar);
  }
}

// Unicode white space goes at both ends; bytes that are not UTF-8 are never
// white space, even where their bits would decode to a space, and are kept.
TEST(UnicodeTrim, TrimsWhiteSpaceAndKeepsBrokenBytes) {
  struct Case { std::string in, out; };
  const Case cases[] = {
      {"  name  ", "name"},
      {"\xC2\xA0\xE3\x80\x80name\xE2\x80\xAF\t", "name"},
      {"\xE2\x80\x83", ""},
      {"", ""},
      {"\xC0\xA0name\xC0\xA0", "\xC0\xA0name\xC0\xA0"},  // overlong spaces are not spaces
      {"\xC2 name", "\xC2 name"},                          // a broken lead byte stays
      {"name \xE3\x80", "name \xE3\x80"},                // a cut-short end stays
      {"\x80\x80 a", "\x80\x80 a"},
      {"a\xA0", "a\xA0"},                                  // a lone continuation byte is no NBSP
      {" \xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.out) << testing::PrintToString(c.in);
}

// What a hostile name or statement could do to a terminal, and what is shown
// instead: every control and every invisible format character becomes
// U+FFFD, printable text (accents, emoji, U+00A0 and U+FFFD itself) stays as
// it is.
TEST(TerminalSafeText, ReplacesEveryControlAndKeepsText) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case { std::string in, line, statement; };
  const Case cases[] = {
      {"plain name.txt", "plain name.txt", "plain name.txt"},
      {"evil\x1B[2J\x1B]0;pwned\x07name", "evil" + r + "[2J" + r + "]0;pwned" + r + "name",
       "evil" + r + "[2J" + r + "]0;pwned" + r + "name"},
      {"abc\b\b\bxyz", "abc" + r + r + r + "xyz", "abc" + r + r + r + "xyz"},
      {"line\none\ttab\r", "line" + r + "one" + r + "tab" + r, "line\none\ttab" + r},
      {std::string("nul\0byte", 8), "nul" + r + "byte", "nul" + r + "byte"},
      {"del\x7F", "del" + r, "del" + r},
      {"c1 \xC2\x9B" "31m and \xC2\x80", "c1 " + r + "31m and " + r, "c1 " + r + "31m and " + r},
      {"\xC2\xA0nbsp \xC2\xA9", "\xC2\xA0nbsp \xC2\xA9", "\xC2\xA0nbsp \xC2\xA9"},
      {"\x9B" "31m raw C1 byte", r + "31m raw C1 byte", r + "31m raw C1 byte"},
      {"\xFF\x1B[31m", r + r + "[31m", r + r + "[31m"},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD", "\xE2\x82\xAC \xF0\x9F\x98\x80 " + r,
       "\xE2\x82\xAC \xF0\x9F\x98\x80 " + r},
      // Format characters that disguise a name: a right-to-left override
      // (U+202E), an isolate (U+2067), marks (U+200F, U+061C), zero-width
      // characters (U+200B, U+2060, U+FEFF) and a tag (U+E0041). Their
      // neighbours (U+200A, U+2010, U+2065, U+0606) are text.
      // A statement is prose and keeps its writer's direction marks.
      {"invoice\xE2\x80\xAEgpj.exe", "invoice" + r + "gpj.exe", "invoice\xE2\x80\xAEgpj.exe"},
      {"g\xE2\x81\xA7h\xE2\x80\x8Fi\xD8\x9Cj", "g" + r + "h" + r + "i" + r + "j", "g\xE2\x81\xA7h\xE2\x80\x8Fi\xD8\x9Cj"},
      {"\xE2\x80\x8Bpay\xE2\x81\xA0pal\xEF\xBB\xBF\xF3\xA0\x81\x81", r + "pay" + r + "pal" + r + r,
       "\xE2\x80\x8Bpay\xE2\x81\xA0pal\xEF\xBB\xBF\xF3\xA0\x81\x81"},
      // A first-strong isolate closed by its pop stays (a window's value in
      // a translated line); one left open, or any other isolate, does not.
      {"to \xE2\x81\xA8/home/ada\xE2\x81\xA9 now", "to \xE2\x81\xA8/home/ada\xE2\x81\xA9 now",
       "to \xE2\x81\xA8/home/ada\xE2\x81\xA9 now"},
      {"a\xE2\x81\xA8" "b \xE2\x81\xA7" "c\xE2\x81\xA9", "a\xE2\x81\xA8" "b " + r + "c\xE2\x81\xA9",
       "a\xE2\x81\xA8" "b \xE2\x81\xA7" "c\xE2\x81\xA9"},
      {"x\xE2\x81\xA8y", "x" + r + "y", "x\xE2\x81\xA8y"},
      // The non-joiner and joiner spell Persian and Indic names: kept.
      {"\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x85", "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x85",
       "\xD9\x85\xDB\x8C\xE2\x80\x8C\xD8\xAE\xD9\x88\xD8\xA7\xD9\x85"},
      {"\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7", "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7",
       "\xE0\xA4\x95\xE0\xA5\x8D\xE2\x80\x8D\xE0\xA4\xB7"},
      {"\xE2\x80\x8A\xE2\x80\x90\xE2\x81\xA5\xD8\x86", "\xE2\x80\x8A\xE2\x80\x90\xE2\x81\xA5\xD8\x86",
       "\xE2\x80\x8A\xE2\x80\x90\xE2\x81\xA5\xD8\x86"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(terminal_safe_text(c.in), c.line) << c.in;
    EXPECT_EQ(terminal_safe_text(c.in, TerminalTextMode::Statement), c.statement) << c.in;
  }
}

TEST(TerminalSafeText, NoControlByteSurvivesAnyInput) {
  // Every byte value after every lead byte: the output holds no byte below
  // 0x20, no DEL, no C1 sequence, and is valid UTF-8.
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::string in{static_cast<char>(a), static_cast<char>(b), '\xBF'};
      const std::string out = terminal_safe_text(in);
      EXPECT_EQ(display_text(out), out);
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        ASSERT_FALSE(byte < 0x20 || byte == 0x7F) << a << ' ' << b;
        if (byte == 0xC2 && i + 1 < out.size()) {
          ASSERT_FALSE(static_cast<unsigned char>(out[i + 1]) <= 0x9F) << a << ' ' << b;
        }
      }
    }
  }
}

TEST(AsciiCase, OnlyAsciiLettersFold) {
  // Bytes of other letters (here UTF-8 of "É" and "ß") and punctuation next
  // to A and Z stay as they are.
  EXPECT_EQ(ascii_lower("ZIP.Tar.GZ @[`{ \xC3\x89\xC3\x9F"), "zip.tar.gz @[`{ \xC3\x89\xC3\x9F");
  const struct {
    std::string_view text, prefix;
    bool starts;
  } cases[] = {
      {"C:Docs/a", "c:", true}, {"c:", "C:", true}, {"abc", "", true},
      {"c", "c:", false},       {"D:a", "c:", false}, {"\xC3\x89t\xC3\xA9", "\xC3\xA9", false},
  };
  for (const auto& c : cases) EXPECT_EQ(starts_with_ignoring_ascii_case(c.text, c.prefix), c.starts) << c.text;
}

TEST(LeBytes, ReadsBackWhatWasWrittenAtAnyOffset) {
  std::vector<std::uint8_t> bytes{0xEE};
  put_le<std::uint16_t>(bytes, 0xA1B2);
  put_le<std::uint32_t>(bytes, 0xC3D4E5F6u);
  put_le<std::uint64_t>(bytes, 0x0102030405060708ull);
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xEE, 0xB2, 0xA1, 0xF6, 0xE5, 0xD4, 0xC3, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(get_le<std::uint16_t>(bytes, 1), 0xA1B2);
  EXPECT_EQ(get_le<std::uint32_t>(bytes, 3), 0xC3D4E5F6u);
  EXPECT_EQ(get_le<std::uint64_t>(bytes, 7), 0x0102030405060708ull);
}

TEST(Crc32, KnownValues) {
  const char* text = "123456789";
  EXPECT_EQ(crc32_of({reinterpret_cast<const std::uint8_t*>(text), 9}), 0xCBF43926u);
  EXPECT_EQ(crc32_of({}), 0u);
}

// The VmFlags of the mapping that holds `address` in /proc/self/smaps; empty
// when no mapping holds it.
std::string mapping_flags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%zx-%zx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

TEST(SecretMemory, BlocksAreLeftOutOfCoreDumpsAndUnmappedWhenFreed) {
  for (std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{70'000}}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<std::uint8_t*>(allocate_secret_memory(size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[size - 1], 0);
    block[size - 1] = 7;
    EXPECT_NE(mapping_flags(block).find(" dd"), std::string::npos) << mapping_flags(block);
    EXPECT_NE(mapping_flags(block + size - 1).find(" dd"), std::string::npos);
    free_secret_memory(block, size);
    EXPECT_EQ(mapping_flags(block), "");
  }
  EXPECT_EQ(allocate_secret_memory(0), nullptr);
  free_secret_memory(nullptr, 10);
}

TEST(SecretBytes, LiveInSecretMemoryThroughGrowthAndMoves) {
  SecretBytes secret("pass");
  EXPECT_NE(mapping_flags(secret.data()).find(" dd"), std::string::npos);
  for (int i = 0; i < 10'000; ++i) secret.push_back('x');
  EXPECT_NE(mapping_flags(secret.data()).find(" dd"), std::string::npos);
  SecretBytes copy = secret.clone();
  EXPECT_NE(mapping_flags(copy.data()).find(" dd"), std::string::npos);
}

TEST(SecretBytes, MovesAndGrows) {
  SecretBytes secret("pass");
  secret.push_back('!');
  SecretBytes moved = std::move(secret);
  EXPECT_EQ(moved.view(), "pass!");
  EXPECT_TRUE(secret.empty());
  moved.pop_back();
  EXPECT_EQ(moved.clone().view(), "pass");
}

}  // namespace
}  // namespace quobra

#include <cstdint>
#include <limits>

#include "util/saturating_cast.h"

namespace {

// A reservation far larger than the bytes written costs only those bytes,
// and the bytes stay where they are as the run grows.
TEST(ReservedBytes, GrowsInPlaceAndCommitsOnlyWhatIsWritten) {
  quobra::ReservedBytes run(std::size_t{64} << 30, 1 << 20);
  ASSERT_GE(run.capacity(), std::size_t{1} << 20);
  run.resize(4096);
  const std::uint8_t* at = run.bytes().data();
  EXPECT_EQ(std::count(run.bytes().begin(), run.bytes().end(), 0), 4096);
  std::fill(run.bytes().begin(), run.bytes().end(), 7);
  run.resize(run.capacity() / 2);
  run.resize(2);
  run.resize(8192);
  EXPECT_EQ(run.bytes().data(), at);
  EXPECT_EQ(run.bytes()[4095], 7);  // what a shrink uncovers again is kept
  EXPECT_EQ(run.bytes()[4096], 0);
  quobra::ReservedBytes moved = std::move(run);
  EXPECT_EQ(moved.bytes().data(), at);
  EXPECT_EQ(run.capacity(), 0u);
}

TEST(SaturatingCast, NanGivesZeroAndRangesClamp) {
  using quobra::saturating_cast;
  using quobra::saturating_round;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(saturating_cast<int>(nan), 0);
  EXPECT_EQ(saturating_cast<int>(inf), std::numeric_limits<int>::max());
  EXPECT_EQ(saturating_cast<int>(-inf), std::numeric_limits<int>::min());
  EXPECT_EQ(saturating_cast<unsigned>(-3.5f), 0u);
  EXPECT_EQ(saturating_cast<std::uint8_t>(300.0), 255);
  EXPECT_EQ(saturating_cast<std::int32_t>(2147483648.0), 2147483647);
  EXPECT_EQ(saturating_cast<std::int32_t>(-2147483648.0), -2147483647 - 1);
  EXPECT_EQ(saturating_cast<std::int64_t>(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturating_cast<int>(-2.9), -2);
  EXPECT_EQ(saturating_round<int>(2.5), 3);
  EXPECT_EQ(saturating_round<int>(-2.5), -3);
  EXPECT_EQ(saturating_round<std::uint32_t>(std::numeric_limits<double>::quiet_NaN()), 0u);
}

}  // namespace

namespace quobra {
namespace {

// A thread pinned to one CPU (as taskset pins a process) may use one core,
// however many the machine has online.
TEST(UsableCores, FollowTheAffinityMask) {
  cpu_set_t allowed;
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&allowed)));
  unsigned pinned = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &allowed)) {
        CPU_SET(cpu, &one);
        break;
      }
    if (::sched_setaffinity(0, sizeof one, &one) == 0) pinned = usable_cores();
  }).join();
  EXPECT_EQ(pinned, 1u);
}

// A soft limit below the hard one is raised to it (up to 65,536), and the
// limit in effect is what comes back; a second call changes nothing.
TEST(OpenFileLimit, TakesTheHardLimitWhileHeldAndGivesItBack) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const std::uint64_t expected = std::min<std::uint64_t>(before.rlim_max, 65536);
  auto soft_limit = [] {
    rlimit now{};
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &now), 0);
    return now.rlim_cur;
  };
  {
    RaisedOpenFileLimit outer;
    EXPECT_EQ(outer.limit(), expected);
    EXPECT_EQ(soft_limit(), expected);
    {
      RaisedOpenFileLimit inner;  // a second run beside the first
      EXPECT_EQ(inner.limit(), expected);
    }
    EXPECT_EQ(soft_limit(), expected) << "the first run still holds its files";
  }
  EXPECT_EQ(soft_limit(), low.rlim_cur) << "programs started later get the limit found";
  ::setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
}  // namespace quobra
