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
