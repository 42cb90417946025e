/*
 * Checks the colour reader through its two public functions: accepted spellings with their
 * channels, refused texts, non-finite numbers and the divisor rule. The table-driven tests print
 * the offending text on failure, so a new case needs only a new row.
 */
#include "skin/css_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quobra::skin {
namespace {

void expect_color(const std::optional<CssColor>& got, CssColor want, const char* text) {
  // The assertion guards the dereferences below. It leaves only this helper, so the caller's loop
  // goes on to the next case.
  ASSERT_TRUE(got.has_value()) << text;
  // The tolerance is about half a byte step (1 / 255 is roughly 0.0039), which lets the table use
  // rounded values such as 0.769 for 196 / 255.
  EXPECT_NEAR(got->r, want.r, 0.002) << text;
  EXPECT_NEAR(got->g, want.g, 0.002) << text;
  EXPECT_NEAR(got->b, want.b, 0.002) << text;
  EXPECT_NEAR(got->a, want.a, 0.002) << text;
}

TEST(CssColor, ReadsEveryAcceptedForm) {
  struct Case {
    const char* text;
    CssColor want;
  };
  const Case cases[] = {
      {"#FFC45C", {1, 0.769f, 0.361f, 1}},
      {"  #ffc45c\t", {1, 0.769f, 0.361f, 1}},
      {"\u00a0#ffc45c\u3000", {1, 0.769f, 0.361f, 1}},
      {"#abc", {0xaa / 255.f, 0xbb / 255.f, 0xcc / 255.f, 1}},
      {"#abcd", {0xaa / 255.f, 0xbb / 255.f, 0xcc / 255.f, 0xdd / 255.f}},
      {"#11223380", {0x11 / 255.f, 0x22 / 255.f, 0x33 / 255.f, 0x80 / 255.f}},
      {"rgba(143,195,255,.22)", {0.561f, 0.765f, 1, 0.22f}},
      {"rgb(300, -5, 50%)", {1, 0, 0.5f, 1}},
      {"rgb(255 0 0 / 50%)", {1, 0, 0, 0.5f}},
      {"rgba(255, 0, 0)", {1, 0, 0, 1}},
      {"rgb(1,2,3,0.5,9)", {1 / 255.f, 2 / 255.f, 3 / 255.f, 0.5f}},
      {"rgb(+255\u2003.5e2 1.)", {1, 50 / 255.f, 1 / 255.f, 1}},
      {"RGB(0,0,255)", {0, 0, 1, 1}},
      {"TRANSPARENT", {0, 0, 0, 0}},
      {" Red ", {1, 0, 0, 1}},
      {"silver", {0xc0 / 255.f, 0xc0 / 255.f, 0xc0 / 255.f, 1}},
      {"grey", {0x80 / 255.f, 0x80 / 255.f, 0x80 / 255.f, 1}},
  };
  for (const Case& c : cases) expect_color(parse_css_color(c.text), c.want, c.text);
}

TEST(CssColor, RefusesEverythingElse) {
  // These cover wrong digit counts, too few parts, a missing or misplaced closing bracket, an
  // unlisted name and numbers the decimal reader rejects.
  for (const char* text : {"", "#", "#12345", "#abg", "#1234567", "rgb(1 2)", "rgb(1,2,3", "hsl(0,0%,0%)",
                           "cyan", "rgb(a,b,c)", "rgb(1,2,3,x)", "rgb(0x10,0,0)", "rgb(1,2,3))x", "# abc",
                           "rgb(++1,0,0)"})
    EXPECT_FALSE(parse_css_color(text).has_value()) << text;
}

// "nan" and "inf" are numbers to the reader; the colour handed on must still
// be a real colour inside 0..1.
TEST(CssColor, NonFiniteChannelsSettleInsideTheRange) {
  auto c = parse_css_color("rgba(nan, inf, -inf, nan)");
  ASSERT_TRUE(c.has_value());
  // Exact comparison works because clamping yields exactly 0 or 1 here.
  EXPECT_EQ(*c, (CssColor{0, 1, 0, 0}));
  // Both exponents are out of float range: the first becomes infinity and clamps to 1, the second
  // ends at 0.
  c = parse_css_color("rgb(1e999, 1e-999, 10)");
  ASSERT_TRUE(c.has_value());
  EXPECT_FLOAT_EQ(c->r, 1);
  EXPECT_FLOAT_EQ(c->g, 0);
}

TEST(CssColor, NumberPartsUseTheirDivisor) {
  EXPECT_FLOAT_EQ(*parse_css_number("255", 255), 1);
  EXPECT_FLOAT_EQ(*parse_css_number("50%", 255), 0.5f);
  EXPECT_FLOAT_EQ(*parse_css_number(".5", 1), 0.5f);
  EXPECT_FLOAT_EQ(*parse_css_number("+1", 1), 1);
  EXPECT_TRUE(std::isinf(*parse_css_number("inf", 1)));
  // " 1" fails because parse_css_number does not trim; the colour reader splits off white space
  // beforehand.
  for (const char* bad : {"", "%", " 1", "0x1p3", "1px", "--1", "+-1"})
    EXPECT_FALSE(parse_css_number(bad, 1).has_value()) << bad;
}

}  // namespace
}  // namespace quobra::skin
