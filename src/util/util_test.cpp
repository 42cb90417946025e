#include <gtest/gtest.h>

#include <cstring>

#include "util/crc32.h"
#include "util/display_text.h"
#include "util/secret_string.h"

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

TEST(Crc32, KnownValues) {
  const char* text = "123456789";
  EXPECT_EQ(crc32_of({reinterpret_cast<const std::uint8_t*>(text), 9}), 0xCBF43926u);
  EXPECT_EQ(crc32_of({}), 0u);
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
