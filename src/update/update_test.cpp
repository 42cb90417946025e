/*
 * Checks the version comparison, the field search and the message built from a body directly, then
 * the whole check against a shell script that plays curl. StandInCurl writes that script into a
 * temporary directory and puts it first on the search path, so run_update_check starts a real
 * child process without using the network. The last test goes through the thread and the channel
 * as well.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "update/update_check.h"
#include "util/temp_dir_for_tests.h"

namespace quobra::update {
namespace {

// "2.x" reads as 2, 0 and wins at the first number, while "V1.14" reads as 0, 14 because only a
// lower-case v is dropped.
TEST(UpdateVersions, ComparedAgainstTheRunningVersion) {
  struct Case {
    const char* latest;
    bool newer;
  } cases[] = {
      {"1.14.0", true},       {"1.13.9", false},  {"v1.13.10", false}, {"1.13.10", false},
      {"1.13.10.0", true},    {"1.13.10-beta", false}, {"2.x", true},  {"0.0", false},
      {"", false},            {"beta", false},    {" 1.13.11 ", true}, {"vv1.14", true},
      {"V1.14", false},       {"1.13.99999999999999999999999", false},  // too large reads as 0
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer_version(c.latest, "1.13.10"), c.newer) << c.latest;
}

// The empty piece after the last dot still counts, as 0. In "10-rc1.3a" the 1 of "rc1" is lost
// because reading stops at the first non-digit.
TEST(UpdateVersions, NumbersPerPiece) {
  EXPECT_EQ(parse_version_numbers("1.2."), (std::vector<std::uint64_t>{1, 2, 0}));
  EXPECT_EQ(parse_version_numbers("10-rc1.3a"), (std::vector<std::uint64_t>{10, 3}));
}

TEST(UpdateAnswer, StringFieldsBySearch) {
  struct Case {
    const char* text;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {R"({"latest": "1.14.0"})", "latest", "1.14.0"},
      {"{\"latest\":\xC2\xA0\t\"1\"}", "latest", "1"},  // any Unicode white space
      {R"({"notes":"say \"hi\"\n\\ \u00e9"})", "notes", "say \"hi\"\n\\ u00e9"},
      {R"({"notes":"a\tb"})", "notes", "a\tb"},
      {R"({"mirror": {"url": "x"}, "url": "https://y"})", "url", "x"},  // first occurrence wins
      {R"({"latest": 114})", "latest", std::nullopt},
      {R"({"latest" "1"})", "latest", std::nullopt},
      {R"({"latest": "1.14)", "latest", std::nullopt},
      {R"({"latest": "1.14\)", "latest", std::nullopt},
      {R"({"version": "2"})", "latest", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(json_string_field(c.text, c.key), c.value) << c.text;
}

TEST(UpdateAnswer, MessageFromTheBody) {
  const char* page = "https://quobra.example/#download";
  UpdateInfo info = update_info_from_answer(
      R"({"version":"1.14.0","notes":"Faster","url":"https://quobra.example/get"})", "1.13.10", page);
  EXPECT_EQ(info.current, "1.13.10");
  EXPECT_EQ(info.latest, "1.14.0");
  EXPECT_EQ(info.notes, "Faster");
  EXPECT_EQ(info.url, "https://quobra.example/get");
  EXPECT_TRUE(info.newer);

  info = update_info_from_answer(R"({"latest":"1.14.0","version":"0","url":"http://quobra.example/get"})",
                                 "1.13.10", page);
  EXPECT_EQ(info.latest, "1.14.0");
  EXPECT_EQ(info.url, page);

  // The page passed in is not used here: without a body the function returns before it picks a
  // url.
  info = update_info_from_answer(std::nullopt, "1.13.10", page);
  EXPECT_EQ(info.latest, "");
  EXPECT_EQ(info.url, "");
  EXPECT_FALSE(info.newer);
}

// A curl stand-in on a temporary PATH: records its arguments, then prints
// the answer file or fails as told.
class StandInCurl {
 public:
  explicit StandInCurl(const std::string& script_body) {
    // The shell's printf repeats its format for each argument, giving one per line. The stream is
    // a temporary, so the file is written and closed at the end of the statement, before a check
    // runs it.
    std::ofstream(dir_ / "curl") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (dir_ / "args") << "'\n"
                                 << script_body << "\n";
    ::chmod((dir_ / "curl").c_str(), 0755);
  }
  UpdateCheckSettings settings() const {
    UpdateCheckSettings s;
    s.current_version = "1.13.10";
    s.address = "https://quobra.example/version.json";
    s.download_page = "https://quobra.example/#download";
    s.search_path = dir_.path() + ":/usr/bin:/bin";
    s.environment = {"PATH=" + s.search_path};
    s.delay = std::chrono::nanoseconds(0);
    return s;
  }
  std::string path(const std::string& name) const { return dir_ / name; }
  std::string arguments() const {
    auto bytes = testing::read_file(dir_ / "args");
    return {bytes.begin(), bytes.end()};
  }

 private:
  testing::TempDir dir_;
};

TEST(UpdateCheck, AsksCurlWithTheFixedArguments) {
  StandInCurl curl(R"(printf '{"latest": "1.14.0"}')");
  UpdateInfo info = run_update_check(curl.settings());
  EXPECT_EQ(curl.arguments(), "-fsS\n--max-time\n8\n-A\nQuobra/1.13.10\nhttps://quobra.example/version.json\n");
  EXPECT_TRUE(info.newer);
  EXPECT_EQ(info.url, "https://quobra.example/#download");
}

// Each script prints a latest of 9, which would be newer than 1.13.10, so an empty result proves
// that the body was dropped. In the endless row, exec gives yes the pid of the shell, the one
// fetch_answer kills. The last row has 26 bytes before the padding and 2 after it: 26 + 65509 + 2
// = 65537, one over the limit.
TEST(UpdateCheck, FailuresAreNoAnswer) {
  struct Case {
    const char* script;
    const char* why;
  } cases[] = {
      {R"(printf '{"latest": "9"}'; exit 22)", "curl failed"},
      {R"(printf '{"latest": "9"}\377')", "not UTF-8"},
      // Over the limit, and curl would go on writing for ever: it is ended.
      {R"(printf '{"latest": "9"}'; exec yes "padding padding padding")", "endless answer"},
      {R"(printf '{"latest": "9", "notes": "'; head -c 65509 /dev/zero | tr '\0' x; printf '"}')",
       "one byte over"},
  };
  for (const auto& c : cases) {
    StandInCurl curl(c.script);
    UpdateInfo info = run_update_check(curl.settings());
    EXPECT_FALSE(info.newer) << c.why;
    EXPECT_EQ(info.latest, "") << c.why;
  }
}

// One padding byte fewer than the failing row: 26 + 65508 + 2 = 65536.
TEST(UpdateCheck, AnswerOfExactlyTheLimitIsRead) {
  StandInCurl curl(R"(printf '{"latest": "9", "notes": "'; head -c 65508 /dev/zero | tr '\0' x; printf '"}')");
  UpdateInfo info = run_update_check(curl.settings());
  EXPECT_TRUE(info.newer);
  EXPECT_EQ(info.notes.size(), 65508u);
}

TEST(UpdateCheck, WithoutAddressAnswersAtOnceAndRunsNothing) {
  StandInCurl curl("printf '{\"latest\": \"9\"}'");
  UpdateCheckSettings settings = curl.settings();
  settings.address.clear();
  // An hour's delay would hang the test if the empty address were not looked at before the sleep.
  settings.delay = std::chrono::hours(1);
  auto receiver = start_update_check(settings);
  ASSERT_TRUE(receiver);
  UpdateReceiver::Poll poll;
  while ((poll = receiver->poll()).state == UpdateReceiver::State::Waiting) std::this_thread::yield();
  // Must be a fatal assertion, since the next line dereferences the message.
  ASSERT_EQ(poll.state, UpdateReceiver::State::Arrived);
  EXPECT_FALSE(poll.message->newer);
  EXPECT_FALSE(testing::exists(curl.path("args")));
  // One message only; then the sender is gone.
  while ((poll = receiver->poll()).state == UpdateReceiver::State::Waiting) std::this_thread::yield();
  EXPECT_EQ(poll.state, UpdateReceiver::State::SenderGone);
}

}  // namespace
}  // namespace quobra::update
