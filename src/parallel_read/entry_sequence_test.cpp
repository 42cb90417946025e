// The entries held in archive order: a bound on how many are held waits for
// the oldest only, so the work on later ones goes on meanwhile, and the
// order of commits and the first failure stay those of reading one entry
// after the other.

#include "parallel_read/entry_sequence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "util/wait_for_tests.h"

namespace quobra {
namespace {

struct Held {
  std::vector<int> committed;
  std::vector<int> undone;
  std::vector<std::shared_ptr<EntryTicket>> tickets;
};

void add_entries(EntrySequence& sequence, Held& held, int count) {
  for (int i = 0; i < count; ++i) {
    const int n = static_cast<int>(held.tickets.size());
    held.tickets.push_back(sequence.add(
        [&held, n]() -> std::expected<void, CommandError> {
          held.committed.push_back(n);
          return {};
        },
        [&held, n] { held.undone.push_back(n); }));
  }
}

TEST(EntrySequence, ABoundWaitsForTheOldestOnly) {
  Held held;  // outlives the sequence, whose end may undo entries into it
  EntrySequence sequence;
  add_entries(sequence, held, 6);
  held.tickets[1]->complete({});  // finished early, behind the unfinished first
  std::atomic<bool> returned{false};
  std::expected<void, CommandError> settled;
  std::thread reader([&] {
    settled = sequence.settle_below(5);
    returned = true;
  });
  // The first entry ends; the four behind the second never do while the
  // reader waits, as a worker still busy with them would not.
  held.tickets[0]->complete({});
  EXPECT_TRUE(testing::wait_until([&] { return returned.load(); }));
  if (!returned) {  // it waits for them all: let it end
    for (int i = 2; i < 6; ++i) held.tickets[i]->complete({});
    reader.join();
    return;
  }
  reader.join();
  EXPECT_TRUE(settled);
  EXPECT_EQ(held.committed, (std::vector<int>{0, 1}));
  EXPECT_EQ(sequence.size(), 4u);
  for (int i = 2; i < 6; ++i) held.tickets[i]->complete({});
  EXPECT_TRUE(sequence.settle(false));
  EXPECT_EQ(held.committed, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(EntrySequence, ABoundMetAlreadyWaitsForNothing) {
  Held held;  // outlives the sequence, whose end may undo entries into it
  EntrySequence sequence;
  add_entries(sequence, held, 3);
  EXPECT_TRUE(sequence.settle_below(4));  // the tickets are never completed first
  EXPECT_TRUE(held.committed.empty());
  EXPECT_EQ(sequence.size(), 3u);
  for (auto& ticket : held.tickets) ticket->complete({});
}

TEST(EntrySequence, AFailureWhileBoundedUndoesTheLaterEntries) {
  Held held;  // outlives the sequence, whose end may undo entries into it
  EntrySequence sequence;
  add_entries(sequence, held, 4);
  held.tickets[0]->complete({});
  held.tickets[1]->complete(std::unexpected(CommandError{CommandErrorKind::Damaged, "broken"}));
  held.tickets[2]->complete({});
  held.tickets[3]->complete({});
  auto settled = sequence.settle_below(4);
  ASSERT_FALSE(settled);
  EXPECT_EQ(settled.error().message, "broken");
  EXPECT_EQ(held.committed, (std::vector<int>{0}));
  EXPECT_EQ(held.undone, (std::vector<int>{2, 3}));
  EXPECT_TRUE(sequence.empty());
}

}  // namespace
}  // namespace quobra
