// Larger inputs against the reference coder: memories small enough that the
// sub-allocator runs dry, glues its free blocks and restarts many times.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/ppmd_test_support.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using ppmd_testing::Bytes;

TEST(PpmdReferenceLarge, SameBytesWhenMemoryRunsOut) {
  auto all = ppmd_testing::samples(1 << 20);
  Bytes mixed;
  for (const auto& s : all) mixed.insert(mixed.end(), s.data.begin(), s.data.end());
  testing::TempDir dir;
  ppmd_testing::ReferenceCoder reference(dir.path());
  struct Case {
    unsigned order;
    std::uint32_t memory;
    Bytes ours;
    std::size_t theirs;
  };
  std::vector<Case> cases;
  for (unsigned order : {3u, 16u})
    for (std::uint32_t memory : {131072u, 300000u, 1u << 20, 4u << 20}) {
      Case c{order, memory, ppmd_testing::ppmd_encode(order, memory, mixed), 0};
      c.theirs = reference.encode(order, memory, mixed);
      cases.push_back(std::move(c));
    }
  ASSERT_EQ(reference.run(), "");
  for (const Case& c : cases) {
    EXPECT_EQ(c.ours, reference.result(c.theirs)) << "order " << c.order << ", memory " << c.memory;
    EXPECT_EQ(ppmd_testing::ppmd_decode(c.order, c.memory, c.ours), std::string(mixed.begin(), mixed.end()))
        << "order " << c.order << ", memory " << c.memory;
  }
}

}  // namespace
}  // namespace quobra
