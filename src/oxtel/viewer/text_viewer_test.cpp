// The viewer's decisions on made-up entry bytes: text or binary and how the
// text decodes, its rows with and without wrapping, the find and its counter,
// and the hexadecimal rows.

#include <gtest/gtest.h>

#include "oxtel/viewer/text_viewer.h"

namespace quobra {
namespace {

using namespace std::string_literals;

// Binary data has no rows, so the loop does not run and the absent text is not dereferenced.
std::vector<std::string> row_texts(const ViewerState& state) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < state.rows.size(); ++i) {
    const TextRow row = state.rows.at(i);
    out.push_back(state.text->substr(row.start, row.end - row.start));
  }
  return out;
}

std::vector<std::uint32_t> row_lines(const ViewerState& state) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < state.rows.size(); ++i) out.push_back(state.rows.at(i).line);
  return out;
}

std::vector<std::uint8_t> bytes_from(std::string_view text) { return {text.begin(), text.end()}; }

// open_viewer leaves the rows empty, so they are built here, unwrapped; otherwise the row checks
// would find none. The listed size and the node are fixed values, as no test here reads them.
ViewerState opened(std::string_view bytes, bool truncated = false) {
  ViewerState state = open_viewer("docs/notes.txt", bytes_from(bytes), 0, truncated, 7, nullptr);
  ensure_rows(state, kNoWrap);
  return state;
}

// The bells stand at offsets 0, 50, 100 and 150, so at most four fit.
std::string bells_in_200(int bells) {
  std::string bytes(200, 'x');
  for (int i = 0; i < bells; ++i) bytes[static_cast<std::size_t>(i) * 50] = '\x07';
  return bytes;
}

TEST(TextViewerDecode, TextOrBinaryAndTheDecodedRows) {
  // The two strings differ only in where the NUL stands: 65535 is the last offset scanned, 65536
  // the first one that is not.
  std::string nul_late(70000, 'a');
  nul_late[65536] = '\0';
  std::string nul_early(70000, 'a');
  nul_early[65535] = '\0';
  struct Case {
    const char* what;
    std::string bytes;
    bool truncated;
    std::optional<std::vector<std::string>> rows;  // none: binary
  };
  // Bytes with an inner NUL need the s suffix, since a plain literal converted to std::string
  // stops at the first NUL. In the surrogate case D83D DE00 joins into U+1F600, D800 has no
  // partner and becomes U+FFFD, and the B after it is still read.
  const Case cases[] = {
      {"empty: one empty line", "", false, std::vector<std::string>{""}},
      {"a LF b LF: a last empty line", "a\nb\n", false, std::vector<std::string>{"a", "b", ""}},
      {"CR LF: no CR shown", "a\r\nb", false, std::vector<std::string>{"a", "b"}},
      {"only one CR dropped", "a\r\r\nb\r", false, std::vector<std::string>{"a\r", "b"}},
      {"UTF-16 big-endian, odd byte ignored", "\xFE\xFF\x00\x41\x00"s, false, std::vector<std::string>{"A"}},
      {"UTF-16 little-endian with a pair and a lone surrogate",
       "\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8\x42\x00"s, false,
       std::vector<std::string>{"\xF0\x9F\x98\x80\xEF\xBF\xBD" "B"}},
      {"UTF-16 takes no binary test", "\xFF\xFE\x00\x00"s, false, std::vector<std::string>{"\0"s}},
      {"NUL within the first 64 KiB", nul_early, false, std::nullopt},
      {"NUL after 64 KiB", nul_late, false, std::vector<std::string>{nul_late}},
      {"two bells in 200 bytes", bells_in_200(2), false, std::vector<std::string>{bells_in_200(2)}},
      {"three bells in 200 bytes", bells_in_200(3), false, std::nullopt},
      {"ESC and form feed are text", "\x1b[1m\f", false, std::vector<std::string>{"\x1b[1m\f"}},
      {"a lone 0xE9 as windows-1252", "caf\xE9 \x80", false, std::vector<std::string>{"caf\xC3\xA9 \xE2\x82\xAC"}},
      {"windows-1252's unassigned bytes keep their number", "\x81\x9D", false,
       std::vector<std::string>{"\xC2\x81\xC2\x9D"}},
      {"a truncated preview loses its cut-off character", "ok \xE2\x82", true, std::vector<std::string>{"ok "}},
      {"a cut-off character of a whole entry is windows-1252", "ok \xE2\x82", false,
       std::vector<std::string>{"ok \xC3\xA2\xE2\x80\x9A"}},
      {"a fault before the end of a truncated preview is windows-1252", "\xE9x\xE2\x82", true,
       std::vector<std::string>{"\xC3\xA9x\xC3\xA2\xE2\x80\x9A"}},
      {"UTF-8 mark: the rest with replacements", "\xEF\xBB\xBFh\xFFi", false,
       std::vector<std::string>{"h\xEF\xBF\xBDi"}},
      {"TAB as four spaces", "\ta\tb", false, std::vector<std::string>{"    a    b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ViewerState state = opened(c.bytes, c.truncated);
    ASSERT_EQ(state.text.has_value(), c.rows.has_value());
    EXPECT_EQ(state.hex, !c.rows.has_value());
    if (c.rows) {
      EXPECT_EQ(row_texts(state), *c.rows);
    }
  }
}

// Empty bytes count as text, so there is one row of no bytes, while the hexadecimal view has no
// row for them.
TEST(TextViewerDecode, AnEmptyEntryIsOneLineAndAnEmptyHexView) {
  ViewerState state = opened("");
  EXPECT_EQ(view_row_count(state), 1u);
  EXPECT_EQ(state.rows.at(0), (TextRow{0, 0, 0}));
  EXPECT_EQ(line_number_digits(state), 1u);
  toggle_hex(state);
  EXPECT_TRUE(state.hex);
  EXPECT_EQ(view_row_count(state), 0u);  // "This file is empty."
}

TEST(TextViewerRows, WrapCutsByCharactersUnderOneLineNumber) {
  // 23 one-byte and 22 two-byte characters make 67 bytes, so cutting by bytes would give this line
  // four rows instead of three.
  std::string line45;
  for (int i = 0; i < 45; ++i) line45 += (i % 2 ? "\xC3\xA9" : "x");  // two-byte characters count once
  ViewerState state = opened(line45 + "\r\nend");
  state.wrap = true;
  // 160 / 8 gives 20 columns, so the 45 characters fall into runs of 20, 20 and 5.
  ensure_rows(state, wrap_limit(true, 20 * 8.0f, 8.0f));
  const std::vector<std::string> rows = row_texts(state);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(characters_between(rows[0], 0, rows[0].size()), 20u);
  EXPECT_EQ(characters_between(rows[1], 0, rows[1].size()), 20u);
  EXPECT_EQ(characters_between(rows[2], 0, rows[2].size()), 5u);  // the CR is not a character of the row
  EXPECT_EQ(rows[3], "end");
  EXPECT_EQ(row_lines(state), (std::vector<std::uint32_t>{0, 0, 0, 1}));
}

TEST(TextViewerRows, AResizeKeepsRowsOnlyWhileNoLineReachesTheLimit) {
  ViewerState state = opened(std::string(30, 'a') + "\nshort");
  // The longest line has 30 bytes, which fits both the unlimited build and 40, so the rows are
  // kept and only the limit changes.
  ensure_rows(state, 40);
  EXPECT_EQ(state.rows.size(), 2u);
  ensure_rows(state, 25);  // the long line now wraps
  EXPECT_EQ(row_texts(state), (std::vector<std::string>{std::string(25, 'a'), "aaaaa", "short"}));
  // The rows at hand were cut at 25. Although 60 is more than the line needs, they have to be
  // rebuilt to join its two runs.
  ensure_rows(state, 60);
  EXPECT_EQ(state.rows.size(), 2u);
  EXPECT_EQ(state.wrap_columns, 60u);
}

TEST(TextViewerRows, WrapLimitNeverBelowTwentyColumns) {
  // 10 / 8 rounds down to one column and -50 / 8 is negative; both are raised to the minimum.
  EXPECT_EQ(wrap_limit(true, 10, 8), kMinWrapColumns);
  EXPECT_EQ(wrap_limit(true, -50, 8), kMinWrapColumns);
  EXPECT_EQ(wrap_limit(true, 800, 8), 100u);
  EXPECT_EQ(wrap_limit(true, 800, 0), 800u);  // a digit narrower than a point counts as one
  EXPECT_EQ(wrap_limit(false, 800, 8), kNoWrap);
}

TEST(TextViewerRows, LineNumbersPastManyCheckpoints) {
  std::string text;
  // A line of 45 characters takes three rows at 20 columns, the others take one. That makes 1667 *
  // 3 + 3333 rows, and one more for the last empty line: 8335 rows under nine checkpoints.
  for (int i = 0; i < 5000; ++i) text += (i % 3 == 0 ? std::string(45, 'w') : "s") + "\n";
  ViewerState state = opened(text);
  state.wrap = true;
  ensure_rows(state, 20);
  std::uint32_t line = 0;
  std::size_t rows_of_line = 0;
  for (std::size_t i = 0; i < state.rows.size(); ++i) {
    const TextRow row = state.rows.at(i);
    // From row to row the line may only stay or grow by one, so a wrong checkpoint shows up at the
    // first row counted from it.
    if (row.line != line) {
      ASSERT_EQ(row.line, line + 1) << "row " << i;
      line = row.line;
      rows_of_line = 0;
    }
    ++rows_of_line;
    ASSERT_LE(rows_of_line, 3u);
    // Starts are distinct, so looking up a row's own start has to give that row back.
    EXPECT_EQ(state.rows.row_containing(row.start), i);
  }
  EXPECT_EQ(line, 5000u);  // and the last empty line
  // The empty last line is not counted, which leaves 5000 lines and four digits.
  EXPECT_EQ(line_number_digits(state), 4u);
}

TEST(TextViewerRows, AReplacingViewerKeepsWrapAndAFreshOneStartsUnwrapped) {
  ViewerState first = opened("one");
  toggle_wrap(first);
  EXPECT_TRUE(first.wrap);
  EXPECT_TRUE(first.rows.empty());  // rebuilt at the next frame
  const ViewerState second = open_viewer("b.txt", bytes_from("two"), 3, false, 2, &first);
  EXPECT_TRUE(second.wrap);
  EXPECT_EQ(second.file_name, "b.txt");
  const ViewerState fresh = open_viewer("c.txt", bytes_from("three"), 5, false, 3, nullptr);
  EXPECT_FALSE(fresh.wrap);
}

TEST(TextViewerRows, TextButtonsDoNothingOnBinaryData) {
  // The NUL alone makes this binary, so neither button has a text to act on.
  ViewerState state = opened("\x01\x02\x03"s + std::string(1, '\0'));
  ASSERT_TRUE(state.hex);
  toggle_wrap(state);
  toggle_hex(state);
  EXPECT_FALSE(state.wrap);
  EXPECT_TRUE(state.hex);
}

TEST(TextViewerFind, MatchesAreAsciiFoldedAndDoNotOverlap) {
  struct Case {
    std::string haystack, needle;
    std::vector<std::uint64_t> offsets;
  };
  // The scan resumes behind a match: "aaa" holds "aa" once, because at offset 2 only one byte is
  // left. In the accent case both letters begin with C3, so offset 0 is a candidate that fails on
  // its second byte, and the match is at 3.
  const Case cases[] = {
      {"abcabc", "ABC", {0, 3}},
      {"aaaa", "aa", {0, 2}},
      {"aaa", "aa", {0}},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9", {3}},  // É is not é
      {"xyz", "", {}},
      {"ab", "abc", {}},
      {"Hello, HELLO, hello", "hello", {0, 7, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.haystack + " / " + c.needle);
    EXPECT_EQ(find_matches(c.haystack, c.needle), c.offsets);
  }
  // Each of the 300000 letters would match, so the search stops at the limit and not at the end of
  // the text.
  EXPECT_EQ(find_matches(std::string(300000, 'a'), "a").size(), kMaxFindMatches);
}

TEST(TextViewerFind, CounterWrapsAroundBothWays) {
  ViewerState state = opened("abcabc");
  // Setting find_text searches nothing by itself; refresh_find has to follow each change before
  // the counter is right.
  state.find_text = "ABC";
  refresh_find(state);
  EXPECT_TRUE(state.reveal_match);
  EXPECT_EQ(match_counter_text(state), "1 / 2");
  next_match(state);
  EXPECT_EQ(match_counter_text(state), "2 / 2");
  next_match(state);
  EXPECT_EQ(match_counter_text(state), "1 / 2");
  // Going back from the first match lands on the last: (0 + 2 - 1) % 2 = 1, shown as 2.
  previous_match(state);
  EXPECT_EQ(match_counter_text(state), "2 / 2");
  state.find_text = "zzz";
  refresh_find(state);
  EXPECT_EQ(match_counter_text(state), "not found");
  next_match(state);  // nothing to move to
  // The failed search had already reset the position, and without matches next_match returns
  // before its modulo would divide by zero.
  EXPECT_EQ(state.current_match, 0u);
  state.find_text.clear();
  refresh_find(state);
  EXPECT_EQ(match_counter_text(state), "");
}

TEST(TextViewerFind, TheHexSwitchSearchesAgainAndMatchesFindTheirRows) {
  std::string text;
  // Forty lines of five bytes come first, so the needle starts at offset 200, on row 40 counted
  // from 0.
  for (int i = 0; i < 40; ++i) text += "line\n";
  text += "needle";
  ViewerState state = opened(text);
  state.find_text = "NEEDLE";
  refresh_find(state);
  ASSERT_EQ(state.matches, (std::vector<std::uint64_t>{200}));
  EXPECT_EQ(current_match_row(state), 40u);
  toggle_hex(state);
  EXPECT_NE(state.searched_text, state.find_text);
  refresh_find(state);
  EXPECT_EQ(state.matches, (std::vector<std::uint64_t>{200}));
  EXPECT_EQ(current_match_row(state), 12u);  // 200 / 16
}

TEST(TextViewerHex, RowsShowOffsetBytesAndPrintables) {
  // 19 bytes fill one row and leave three for the next. NUL and 0xFF are not printable, so both
  // show as the middle dot, two bytes each in UTF-8.
  const std::string data = "0123456789abcdef\x00\xFFZ"s;
  const HexRowTexts first = hex_row_texts(data, 0);
  EXPECT_EQ(first.offset, "00000000");
  // The second space after 37 parts the two groups of eight, and the last byte is followed by a
  // space too.
  EXPECT_EQ(first.bytes, "30 31 32 33 34 35 36 37  38 39 61 62 63 64 65 66 ");
  EXPECT_EQ(first.ascii, "0123456789abcdef");
  const HexRowTexts second = hex_row_texts(data, 1);
  EXPECT_EQ(second.offset, "00000010");
  EXPECT_EQ(second.bytes, "00 FF 5A ");
  EXPECT_EQ(second.ascii, "\xC2\xB7\xC2\xB7Z");
}

TEST(TextViewerRows, SixteenMebibytesOfLineFeedsTakeFourBytesARow) {
  // Each row is empty here, so its start, line and end all equal its index.
  ViewerState state = opened(std::string(16777216, '\n'));
  ASSERT_EQ(state.rows.size(), 16777217u);
  // Row 16777216 is 16384 * 1024, so its line comes straight from a checkpoint. Row 9999999 counts
  // 639 rows on from the checkpoint at row 9999360.
  EXPECT_EQ(state.rows.at(16777216), (TextRow{16777216, 16777216, 16777216}));
  EXPECT_EQ(state.rows.at(9999999), (TextRow{9999999, 9999999, 9999999}));
}

}  // namespace
}  // namespace quobra
