/*
 * Runs the update check away from the window and carries its result back. start_update_check makes
 * a channel, moves the sender into a detached thread and returns the receiver; the thread waits
 * the delay, fetches the answer through curl and sends the UpdateInfo. Both ends share one Shared,
 * and the sender's destructor marks the end in it, so the receiver can tell a late message from
 * none.
 */
#include "update/update_check.h"

#include <signal.h>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "util/child_process.h"
#include "util/utf8_check.h"

#ifndef QUOBRA_UPDATE_SITE
#define QUOBRA_UPDATE_SITE ""
#endif

namespace quobra::update {

// Owned jointly by both ends, so the thread can still send after the window has dropped its
// receiver. The mutex guards the other two fields.
struct UpdateReceiver::Shared {
  std::mutex mutex;
  std::optional<UpdateInfo> message;
  bool sender_gone = false;
};

namespace {

std::optional<std::string> fetch_answer(const UpdateCheckSettings& settings) {
  ChildSpec spec;
  spec.program = "curl";
  spec.arguments = curl_arguments(settings);
  spec.environment = settings.environment;
  spec.search_path = settings.search_path;
  spec.output = ChildStream::Capture;
  spec.errors = ChildStream::Discard;
  auto child = start_child(spec);
  if (!child) return std::nullopt;
  // One byte past the limit tells an over-long answer from one that fits.
  CappedOutput output = read_capped(std::move(child->output), kMaxAnswerBytes + 1);
  // The kill must come before the wait: once the child has been waited for, its pid may pass to
  // another process, and an endless writer would not end by itself.
  if (output.bytes.size() > kMaxAnswerBytes) ::kill(child->pid, SIGKILL);
  ChildPoll ended = wait_for_child(child->pid);
  if (output.bytes.size() > kMaxAnswerBytes || ended.exit_status != 0) return std::nullopt;
  if (!is_valid_utf8(output.bytes)) return std::nullopt;
  return std::move(output.bytes);
}

// The "=" must follow the name directly, so "PATH" does not match "PATHEXT=x". An unset name and
// an empty value both give an empty string.
std::string environment_value(const std::vector<std::string>& environment, std::string_view name) {
  for (const auto& entry : environment)
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
      return entry.substr(name.size() + 1);
  return {};
}

}  // namespace

UpdateCheckSettings default_update_check_settings(std::string current_version) {
  UpdateCheckSettings settings;
  settings.current_version = std::move(current_version);
  std::string site = QUOBRA_UPDATE_SITE;
  while (site.ends_with('/')) site.pop_back();
  if (!site.empty()) {
    settings.address = site + "/version.json";
    settings.download_page = site + "/#download";
  }
  settings.environment = environment_snapshot();
  settings.search_path = environment_value(settings.environment, "PATH");
  return settings;
}

std::vector<std::string> curl_arguments(const UpdateCheckSettings& settings) {
  return {"-fsS", "--max-time", "8", "-A", "Quobra/" + settings.current_version, settings.address};
}

UpdateInfo run_update_check(const UpdateCheckSettings& settings) {
  if (settings.address.empty()) return update_info_from_answer(std::nullopt, settings.current_version, "");
  // sleep_for goes on after a signal with the time that remains.
  std::this_thread::sleep_for(settings.delay);
  return update_info_from_answer(fetch_answer(settings), settings.current_version, settings.download_page);
}

UpdateSender::~UpdateSender() {
  // A moved-from sender has a null shared_ and must not report the end; that is left to the one
  // the thread owns.
  if (!shared_) return;
  std::lock_guard lock(shared_->mutex);
  shared_->sender_gone = true;
}

void UpdateSender::send(UpdateInfo info) {
  std::lock_guard lock(shared_->mutex);
  shared_->message = std::move(info);
}

std::pair<UpdateSender, UpdateReceiver> make_update_channel() {
  auto shared = std::make_shared<UpdateReceiver::Shared>();
  return {UpdateSender(shared), UpdateReceiver(shared)};
}

UpdateReceiver::Poll UpdateReceiver::poll() {
  std::lock_guard lock(shared_->mutex);
  // The message is looked at before sender_gone, so an answer sent just before the thread ended
  // still arrives. The exchange empties the optional; a plain move would leave it engaged and
  // report Arrived again.
  if (shared_->message) return {State::Arrived, std::exchange(shared_->message, std::nullopt)};
  return {shared_->sender_gone ? State::SenderGone : State::Waiting, std::nullopt};
}

std::optional<UpdateReceiver> start_update_check(UpdateCheckSettings settings) {
  auto [sender, receiver] = make_update_channel();
  try {
    std::thread([sender = std::move(sender), settings = std::move(settings)]() mutable {
      sender.send(run_update_check(settings));
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  return std::move(receiver);
}

}  // namespace quobra::update
