#pragma once
// Turns handed out in the order they were asked for: each waiter takes a
// ticket and goes only once every older ticket has gone and its own
// condition holds, so a small ask never overtakes a large one that came
// first. Both memory budgets queue their leases through it.
//
// It holds no lock of its own: every call is made under the lock of the
// mutex its owner guards its state with, the one `changed` waits on.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace quobra {

class TicketQueue {
 public:
  using Ticket = std::uint64_t;

  // Takes the next ticket and waits on `changed` until it is served and
  // `ready()` holds (checked under `lock`), then serves the next ticket and
  // wakes every waiter, since the next one may go as well. Returns the ticket.
  template <class Ready>
  Ticket wait_turn(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, Ready ready) {
    const Ticket ticket = next_ticket_++;
    changed.wait(lock, [&] { return serving_ == ticket && ready(); });
    ++serving_;
    changed.notify_all();
    return ticket;
  }

 private:
  Ticket next_ticket_ = 0;
  Ticket serving_ = 0;
};

}  // namespace quobra
