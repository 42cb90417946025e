/*
 * Pins down how the header JSON reader, the string escaping, the decimal parser and the Base64
 * functions treat ordinary, malformed and borderline input. Most checks are rows of a table run
 * through one loop, with the input text streamed into the failure message so that a failing row
 * can be told apart. Round trips then tie each encoder to its decoder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "package/base64.h"
#include "package/json_field.h"

namespace quobra {
namespace {

TEST(JsonField, LookupTable) {
  struct Case {
    const char* text;
    const char* key;
    // No value means the lookup gave none, which differs from an empty string: {"a":""} must give
    // "", while null gives none.
    std::optional<std::string> want;
  };
  // Raw strings hand backslashes to the reader untouched. Rows that need exact bytes use ordinary
  // literals, such as the one with U+00A0 and U+3000 around the 7, both of which must be trimmed.
  const Case cases[] = {
      {R"({"a":1,"b":"x"})", "a", "1"},
      {R"({"a":1,"b":"x"})", "b", "x"},
      {R"({"a":1,"b":"x"})", "c", std::nullopt},
      {R"({"a": null ,"b":"x"})", "a", std::nullopt},
      {R"({"a": null ,"b":"x"})", "b", "x"},
      {R"({"a":""})", "a", ""},
      {R"([{"a":1}])", "a", std::nullopt},
      {"", "a", std::nullopt},
      {"{}", "a", std::nullopt},
      {R"({"a":[1,2],"b":3})", "a", "[1"},
      {R"({"a":[1,2],"b":3})", "b", std::nullopt},
      {R"({"a":"first","a":"second"})", "a", "first"},
      {R"({"n\u0061me":"Ann"})", "name", "Ann"},
      {R"({"a":"\ud83d\ude00"})", "a", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"({"a":"\u+041"})", "a", "A"},
      {R"({"a":"\u00g1"})", "a", std::nullopt},
      // A broken string anywhere before the key hides everything after it.
      {R"({"x":"\u00g1","a":1})", "a", std::nullopt},
      {R"({"a":"\x\/\"\\"})", "a", "x/\"\\"},
      {R"({"a":"\b\f\n\r\t"})", "a", "\b\f\n\r\t"},
      {"{\"a\":\"\\\xC3\xA9\"}", "a", std::nullopt},
      {R"({"a":"unterminated)", "a", std::nullopt},
      {"{\"a\":\"x\\", "a", std::nullopt},
      {" \t{ \"a\" : \"spaced\" , \"b\":2}", "b", "2"},
      {R"({"a":true})", "a", "true"},
      {R"({"a":1 "b":2})", "b", std::nullopt},
      {"{\"a\": \xC2\xA0" "7\xE3\x80\x80}", "a", "7"},
      {R"({"a":"é/"})", "a", "é/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_json_field(c.text, c.key), c.want) << c.text << " [" << c.key << "]";
  }
}

TEST(JsonField, UnescapeReportsThePositionAfterTheQuote) {
  // The leading x puts the opening quote at index 1. The escaped quote at index 5 must not end the
  // literal; the one at 7 does, hence position 8.
  auto decoded = json_unescape_string(R"(x"ab\"c"tail)", 1);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->first, "ab\"c");
  EXPECT_EQ(decoded->second, 8u);
}

TEST(JsonField, EscapeAndRoundTrip) {
  // The literal is split after \x01 because a hex escape takes every hex digit that follows and
  // would swallow the d.
  EXPECT_EQ(json_escape_string("a\tb\"c\x01" "d"), "a\\tb\\\"c\\u0001d");
  EXPECT_EQ(json_escape_string("é/\x7F"), "é/\x7F");
  EXPECT_EQ(json_escape_string("\\\b\f\n\r\x1F"), "\\\\\\b\\f\\n\\r\\u001f");
  // All byte values but zero, in an order that is not valid UTF-8: neither escaping nor lookup may
  // alter or refuse bytes from 0x80 up.
  std::string every;
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  auto back = read_json_field("{\"k\":\"" + json_escape_string(every) + "\"}", "k");
  EXPECT_EQ(back, every);
}

TEST(JsonField, LongTextIsLookedUpInLinearTime) {
  // A multi-megabyte member before the key must not make the lookup quadratic.
  std::string text = "{\"cover\":\"" + std::string(8 << 20, 'Q') + "\",\"salt\":\"ab\"}";
  // No clock is read here; a quadratic lookup would show as a very long run over the 8 MiB value.
  EXPECT_EQ(read_json_field(text, "salt"), "ab");
}

TEST(JsonField, UnsignedDecimal) {
  struct Case {
    const char* text;
    std::optional<std::uint64_t> want;
  };
  // The two 20-digit rows sit on either side of the largest 64-bit value, so they catch an
  // overflow test that is off by one.
  const Case cases[] = {{"7", 7},          {"+7", 7},           {"-7", std::nullopt},
                        {"7x", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
                        {"18446744073709551615", UINT64_MAX},   {"18446744073709551616", std::nullopt},
                        {"123456789012345678901", std::nullopt}, {"1.5", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(parse_unsigned_decimal(c.text), c.want) << c.text;
}

TEST(Base64, StrictAndLenientDecoding) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* text;
    Base64Leniency leniency;
    std::optional<Bytes> want;
  };
  // Rows that share a text but differ in leniency show what the mode changes: line breaks and a
  // lone last character. A space or an inner '=' is refused in either mode.
  const Case cases[] = {
      {"QQ==", Base64Leniency::Strict, Bytes{0x41}},
      {"QUJD", Base64Leniency::Strict, Bytes{'A', 'B', 'C'}},
      {"QUJDRA", Base64Leniency::Strict, Bytes{'A', 'B', 'C', 'D'}},
      {"QUJDR", Base64Leniency::Strict, std::nullopt},  // 5 characters: 6 bits spare
      {"QUJDR", Base64Leniency::LineBreaks, Bytes{'A', 'B', 'C'}},
      {"", Base64Leniency::Strict, Bytes{}},
      {"===", Base64Leniency::Strict, Bytes{}},
      {"QU=JD", Base64Leniency::Strict, std::nullopt},
      {"QU JD", Base64Leniency::Strict, std::nullopt},
      {"QU JD", Base64Leniency::LineBreaks, std::nullopt},
      {"QU\r\nJD", Base64Leniency::Strict, std::nullopt},
      {"QU\r\nJD", Base64Leniency::LineBreaks, Bytes{'A', 'B', 'C'}},
      {"QUI=", Base64Leniency::LineBreaks, Bytes{'A', 'B'}},
      {"a-b_", Base64Leniency::Strict, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_decode(c.text, c.leniency), c.want) << c.text;
  // Lengths 0 to 6 meet every remainder modulo 3 at least twice, so each form of padding is tried
  // with and without full groups before it.
  for (std::size_t n = 0; n < 7; ++n) {
    Bytes bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(0xF0 + i * 3));
    EXPECT_EQ(base64_decode(base64_encode(bytes), Base64Leniency::Strict), bytes) << n;
  }
  EXPECT_EQ(base64_encode(Bytes{'A'}), "QQ==");
  // The bits regroup as 62, 63 and 60, which reaches both non-alphanumeric characters of the
  // alphabet.
  EXPECT_EQ(base64_encode(Bytes{0xFB, 0xFF}), "+/8=");
}

}  // namespace
}  // namespace quobra
