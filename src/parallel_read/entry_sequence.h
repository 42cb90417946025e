#pragma once
// The entries of a reading command whose outcome is not known yet, in
// archive order. Work on an entry may finish on another thread, but what the
// command shows and counts for it (its line, its counters) happens on the
// reading thread and strictly in archive order; the first failure in
// archive order decides the command's result, and whatever was done for the
// later entries is undone (their files removed), so the outcome is that of
// reading one entry after the other. Owned and driven by the reading thread;
// workers only complete tickets.

#include <condition_variable>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "job/command_error.h"

namespace quobra {

class EntryTicket {
 public:
  // Called once, by the thread that did the work.
  void complete(std::expected<void, CommandError> result);

 private:
  friend class EntrySequence;
  void wait();
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  std::optional<CommandError> failure_;
};

class EntrySequence {
 public:
  using Commit = std::function<std::expected<void, CommandError>()>;
  using Undo = std::function<void()>;

  EntrySequence() = default;
  ~EntrySequence();
  EntrySequence(const EntrySequence&) = delete;
  EntrySequence& operator=(const EntrySequence&) = delete;

  // An entry whose work runs elsewhere: `commit` shows and counts it after it
  // succeeded, `undo` removes what it left when an earlier entry failed.
  std::shared_ptr<EntryTicket> add(Commit commit, Undo undo);
  // An entry already finished on the reading thread: committed at once when
  // nothing is waiting before it.
  std::expected<void, CommandError> add_done(Commit commit, Undo undo);

  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

  // Commits the finished entries at the front. With `wait_all`, waits for
  // every entry first (before the reading thread shows anything of its own,
  // asks a question or changes something it could not undo). Returns the
  // first failure in archive order; the entries after it are waited for and
  // undone.
  std::expected<void, CommandError> settle(bool wait_all);
  // Commits the finished entries at the front, and waits for the front one
  // only while `most` or more are held: a bound on what is held that leaves
  // the work on the later entries running. Failures as for settle.
  std::expected<void, CommandError> settle_below(std::size_t most);

  // The reading thread itself failed after the entries held here: an earlier
  // failure wins, otherwise `own` is the result. Either way nothing remains.
  CommandError fail_with(CommandError own);

 private:
  struct Entry {
    std::shared_ptr<EntryTicket> ticket;  // null: finished on the reading thread
    Commit commit;
    Undo undo;
  };
  // Commits from the front, waiting for an unfinished entry while `wait`
  // says so and stopping at it otherwise.
  std::expected<void, CommandError> settle_waiting_while(const std::function<bool()>& wait);
  void undo_all();
  std::deque<Entry> entries_;
};

}  // namespace quobra
