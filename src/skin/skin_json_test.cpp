/*
 * Checks read_json with small tables of text: the exact message for broken input, the forms
 * accepted beyond strict JSON, string escapes byte by byte, and the nesting limit. Apart from one
 * direct call that checks pos, the cases go through read_all, which starts at position 0 and drops
 * the end position, so trailing text would go unnoticed there. error_of builds on it and reduces a
 * read to one string that can be compared.
 */
#include "skin/skin_json.h"

#include <gtest/gtest.h>

#include <string>

namespace quobra::skin {
namespace {

std::expected<JsonValue, std::string> read_all(std::string_view text) {
  std::size_t pos = 0;
  return read_json(text, pos);
}

// A text that reads without error gives "(read)", so a case that wrongly succeeds shows up as a
// plain mismatch.
std::string error_of(std::string_view text) {
  auto v = read_all(text);
  return v ? std::string("(read)") : v.error();
}

TEST(SkinJson, ReaderMessages) {
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"", "unexpected end"},
      {"  \n\t", "unexpected end"},
      {"[1, 2", "expected ',' or ']'"},
      {"[1 2]", "expected ',' or ']'"},
      {"[1,", "unexpected end"},
      {"{\"a\": 1", "expected ',' or '}'"},
      {"{\"a\": 1 \"b\": 2}", "expected ',' or '}'"},
      {"{\"a\" 1}", "expected ':'"},
      {"{\"a\"", "expected ':'"},
      {"{1: 2}", "expected a key"},
      {"{[: 2}", "not JSON"},  // the key's own read fails first
      {"\"abc", "unterminated string"},
      {"\"a\\", "bad escape"},
      {"\"\\u12\"", "bad escape"},
      {"\"\\u12g4\"", "bad escape"},
      {"\"\\u1+23\"", "bad escape"},
      {"nul", "not JSON"},
      {"tru", "not JSON"},
      {"-", "not JSON"},
      {"1e", "not JSON"},
      {"--1", "not JSON"},
      {"@", "not JSON"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(SkinJson, LenientForms) {
  auto v = read_all("{ \"a\" : [1, +2, .5, 1., 007, -3e2,], \"b\": {\"c\": null,}, \"a\": true, \"d\": false }");
  ASSERT_TRUE(v) << v.error();
  // Four members, not three: the second "a" stays in the list beside the first.
  ASSERT_EQ(v->members.size(), 4u);
  const JsonValue& a = v->members[0].value;
  ASSERT_EQ(a.array.size(), 6u);
  const double want[] = {1, 2, 0.5, 1, 7, -300};
  for (int i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(a.array[i].number, want[i]);
  EXPECT_EQ(v->find("a"), &a);  // the first of duplicate keys
  EXPECT_EQ(v->members[2].value.kind, JsonValue::Kind::Bool);
  EXPECT_EQ(v->find("b")->find("c")->kind, JsonValue::Kind::Null);
  EXPECT_FALSE(v->find("d")->boolean);

  // Text after the first value is left alone; pos marks where it ended.
  std::size_t pos = 0;
  auto first = read_json("truex", pos);
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->boolean);
  EXPECT_EQ(pos, 4u);
}

TEST(SkinJson, StringEscapes) {
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {R"("\u00e9")", "\xC3\xA9"},
      {R"("\u00E9\u+0e9")", "\xC3\xA9\xC3\xA9"},
      {R"("\ud83d\ude00")", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not paired
      {R"("a\bb\fc")", "abc"},
      {R"("\n\r\t\"\\\/\q")", "\n\r\t\"\\/q"},
      {"\"raw\ttab\x01\"", "raw\ttab\x01"},
  };
  for (const Case& c : cases) {
    auto v = read_all(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(v->string, c.want) << c.text;
  }
}

TEST(SkinJson, NestingIsBounded) {
  // Exactly 64 levels still read; 65 is the first depth refused.
  const std::string ok = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(read_all(ok));
  const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  EXPECT_EQ(error_of(deep), "the skin is nested too deeply");
  // Far deeper than any stack could take, objects and arrays mixed.
  std::string hostile;
  // Each round opens two levels, 400000 in all, and nothing is closed, so the depth error must
  // come before the reader reaches the end of the text.
  for (int i = 0; i < 200000; ++i) hostile += "{\"a\":[";
  EXPECT_EQ(error_of(hostile), "the skin is nested too deeply");
}

}  // namespace
}  // namespace quobra::skin
