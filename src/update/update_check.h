#pragma once
// The archiver window's one question to the product's web site: is there a
// newer version? Asked once per window on a detached thread through curl; the
// answer comes back as exactly one UpdateInfo that the window looks at without
// waiting. The thread works only on what it was handed (its own copies and
// the channel it shares with the window), so a window that closes never waits
// for curl.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "update/update_answer.h"

namespace quobra::update {

// Answers longer than this are not an answer.
inline constexpr std::size_t kMaxAnswerBytes = 65536;

// Everything the check needs, captured on the window thread.
struct UpdateCheckSettings {
  std::string current_version;
  std::string address;        // empty: this build asks nobody
  std::string download_page;  // offered when the answer names no https page
  std::vector<std::string> environment;
  std::string search_path;    // where "curl" is looked up
  std::chrono::nanoseconds delay{std::chrono::milliseconds(600)};
};

// The build's address and download page with this process's environment.
UpdateCheckSettings default_update_check_settings(std::string current_version);

// The arguments curl is started with.
std::vector<std::string> curl_arguments(const UpdateCheckSettings& settings);

// The whole check on the calling thread: waits the delay, runs curl, reads
// the answer. Without an address the answer is "not newer" at once.
UpdateInfo run_update_check(const UpdateCheckSettings& settings);

// The window's end of the channel. Dropping it closes the channel; a message
// sent afterwards is thrown away.
class UpdateReceiver {
 public:
  struct Shared;
  explicit UpdateReceiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

  enum class State { Waiting, Arrived, SenderGone };
  struct Poll {
    State state = State::Waiting;
    std::optional<UpdateInfo> message;
  };
  // Never blocks.
  Poll poll();

 private:
  std::shared_ptr<Shared> shared_;
};

// The thread's end: sends at most one message; dropping it tells the
// receiver that none will come.
class UpdateSender {
 public:
  explicit UpdateSender(std::shared_ptr<UpdateReceiver::Shared> shared) : shared_(std::move(shared)) {}
  UpdateSender(UpdateSender&&) = default;
  UpdateSender& operator=(UpdateSender&&) = delete;
  ~UpdateSender();
  void send(UpdateInfo info);

 private:
  std::shared_ptr<UpdateReceiver::Shared> shared_;
};

std::pair<UpdateSender, UpdateReceiver> make_update_channel();

// Starts the detached check thread; nothing when no thread could be started
// (the check is optional and the window goes on without it).
std::optional<UpdateReceiver> start_update_check(UpdateCheckSettings settings);

}  // namespace quobra::update
