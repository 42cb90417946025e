#include "toolkit/draw_damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace quobra::toolkit {
namespace {

struct List {
  std::vector<unsigned char> vertices, indices;
};
struct Command {
  unsigned count = 0, index_offset = 0, vertex_offset = 0;
};

// A line of letters as the painter draws it: a quad of two triangles for
// each, ten points wide, side by side from x; each letter's shade is its
// character, so a different letter is a different quad.
List letters(const char* text, float x = 0) {
  List list;
  std::vector<ImDrawVert> v;
  std::vector<ImDrawIdx> i;
  for (const char* c = text; *c; ++c, x += 10) {
    const auto base = static_cast<ImDrawIdx>(v.size());
    const ImU32 shade = static_cast<ImU32>(static_cast<unsigned char>(*c)) | 0xff000000u;
    for (auto [px, py] : {std::pair{x, 0.0f}, {x + 10, 0.0f}, {x + 10, 12.0f}, {x, 12.0f}})
      v.push_back({{px, py}, {0, 0}, shade});
    for (int k : {0, 1, 2, 0, 2, 3}) i.push_back(static_cast<ImDrawIdx>(base + k));
  }
  list.vertices.resize(v.size() * sizeof(ImDrawVert));
  std::memcpy(list.vertices.data(), v.data(), list.vertices.size());
  list.indices.resize(i.size() * sizeof(ImDrawIdx));
  std::memcpy(list.indices.data(), i.data(), list.indices.size());
  return list;
}

Command whole(const List& list) { return {static_cast<unsigned>(list.indices.size() / sizeof(ImDrawIdx)), 0, 0}; }

TEST(DrawDamageTest, ACommandWhoseCountChangedIsDamagedBetweenItsUnchangedEnds) {
  struct Case {
    const char* before;
    const char* after;
    float x0, x1;  // the damaged columns; none when x1 is 0
  };
  const Case cases[] = {
      {"abc", "abcd", 30, 40},     // a letter typed at the end
      {"abcd", "abc", 30, 40},     // and taken back
      {"abd", "abcd", 20, 40},     // typed in the middle: the letters after it move
      {"abcd", "xabcd", 0, 50},    // typed first: every letter moves
      {"abc", "abc", 0, 0},        // the same letters
      {"", "a", 0, 10},            // the first letter
  };
  for (const Case& c : cases) {
    const List before = letters(c.before), now = letters(c.after);
    Damage damage;
    ASSERT_TRUE(add_changed_span(before, whole(before), now, whole(now), {0, 0}, {1, 1}, damage)) << c.after;
    if (c.x1 == 0) {
      EXPECT_FALSE(damage.any) << c.before << " -> " << c.after;
      continue;
    }
    ASSERT_TRUE(damage.any) << c.before << " -> " << c.after;
    EXPECT_EQ(damage.x0, c.x0) << c.before << " -> " << c.after;
    EXPECT_EQ(damage.x1, c.x1) << c.before << " -> " << c.after;
    EXPECT_EQ(damage.y0, 0);
    EXPECT_EQ(damage.y1, 12);
  }
}

TEST(DrawDamageTest, TheSameTrianglesAtOtherIndicesAreNoChange) {
  // A command after a text that grew by a letter: its triangles ("ab" at
  // x 10) start six indices further on.
  const List before = letters("ab", 10), now = letters("xab");
  Damage damage;
  ASSERT_TRUE(add_changed_span(before, Command{12, 0, 0}, now, Command{12, 6, 0}, {0, 0}, {1, 1}, damage));
  EXPECT_FALSE(damage.any);
}

TEST(DrawDamageTest, AnIndexOutsideTheVerticesAsksForTheWholeFrame) {
  const List before = letters("ab");
  List now = letters("abc");
  now.vertices.resize(now.vertices.size() - sizeof(ImDrawVert));  // the last corner gone
  Damage damage;
  EXPECT_FALSE(add_changed_span(before, whole(before), now, whole(now), {0, 0}, {1, 1}, damage));
}

}  // namespace
}  // namespace quobra::toolkit
