/*
 * Holds entries in a queue and commits them from the front, so a finished entry stays uncommitted
 * behind an unfinished one. Workers touch only the tickets, under each ticket's mutex; the queue
 * itself has no lock. Both settle calls share one loop and differ only in when it blocks.
 */
#include "parallel_read/entry_sequence.h"

namespace quobra {

void EntryTicket::complete(std::expected<void, CommandError> result) {
  {
    std::lock_guard lock(mutex_);
    done_ = true;
    if (!result) failure_ = std::move(result.error());
  }
  done_changed_.notify_all();
}

void EntryTicket::wait() {
  std::unique_lock lock(mutex_);
  done_changed_.wait(lock, [&] { return done_; });
}

EntrySequence::~EntrySequence() {
  // Left early (a failure or a cancel of the reading thread): nothing of the
  // entries still held may stay half done.
  undo_all();
}

std::shared_ptr<EntryTicket> EntrySequence::add(Commit commit, Undo undo) {
  auto ticket = std::make_shared<EntryTicket>();
  entries_.push_back(Entry{ticket, std::move(commit), std::move(undo)});
  return ticket;
}

std::expected<void, CommandError> EntrySequence::add_done(Commit commit, Undo undo) {
  if (entries_.empty()) return commit();
  entries_.push_back(Entry{nullptr, std::move(commit), std::move(undo)});
  return {};
}

std::expected<void, CommandError> EntrySequence::settle(bool wait_all) {
  return settle_waiting_while([&] { return wait_all; });
}

std::expected<void, CommandError> EntrySequence::settle_below(std::size_t most) {
  // Asked again for each front entry: with 6 held and a bound of 5 it may wait at 6 and at 5, then
  // at 4 takes only finished ones.
  return settle_waiting_while([&] { return entries_.size() >= most; });
}

std::expected<void, CommandError> EntrySequence::settle_waiting_while(const std::function<bool()>& wait) {
  while (!entries_.empty()) {
    Entry& front = entries_.front();
    if (front.ticket) {
      if (!wait()) {
        std::lock_guard lock(front.ticket->mutex_);
        if (!front.ticket->done_) return {};
      }
      front.ticket->wait();
      // Read without the lock: the wait saw done_ under it, and complete() runs once, so nothing
      // writes failure_ afterwards.
      if (front.ticket->failure_) {
        CommandError failure = std::move(*front.ticket->failure_);
        entries_.pop_front();  // its worker already removed what it wrote
        undo_all();
        return std::unexpected(std::move(failure));
      }
    }
    auto committed = front.commit();
    if (!committed) {
      // Here the work itself succeeded, so its results still have to be removed.
      front.undo();
      entries_.pop_front();
      undo_all();
      return committed;
    }
    entries_.pop_front();
  }
  return {};
}

CommandError EntrySequence::fail_with(CommandError own) {
  if (auto settled = settle(true); !settled) return std::move(settled.error());
  return own;
}

void EntrySequence::undo_all() {
  for (Entry& entry : entries_) {
    // Undoing before the worker ends could let it write again afterwards.
    if (entry.ticket) entry.ticket->wait();
    entry.undo();
  }
  entries_.clear();
}

}  // namespace quobra
