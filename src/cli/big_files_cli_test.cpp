// Large inputs through the quobra program: the varied tree with an
// incompressible 50 MiB file and a highly repetitive 200 MiB file beside it,
// at every setting and at one and four threads. Labelled slow.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/program_sandbox_for_tests.h"
#include "cli/tree_round_trip_for_tests.h"

namespace quobra {
namespace {

using testing::ProgramRun;
using testing::ProgramSandbox;
using Args = std::vector<std::string>;

TEST(BigFiles, RoundTripsAtEverySetting) {
  ProgramSandbox box;
  testing::build_varied_tree(box.root());
  ProgramRun made = box.sh(
      "set -e\nhead -c 52428800 /dev/urandom > 'tree/incompressible 50M.bin'\n"
      "yes 'the same line of a very repetitive file, again and again' | head -c 209715200 > tree/repetitive.txt\n");
  ASSERT_EQ(made.status, 0) << made.err;
  const std::vector<Args> cases = {{"-m0"}, {"-m1"}, {"-m2"}, {"-m3"}, {"-m4"}, {"-m5"},
                                   {"-m3", "-mt1"}, {"-m3", "-mt4"}, {"-m5", "-mt1"}, {"-m5", "-mt4"}};
  for (const auto& options : cases) {
    std::vector<std::uint8_t> archive =
        testing::tree_round_trip(box, options, "tree", testing::kVariedTreeEntries + 2);
    if (options[0] != "-m0") {
      // The noise (61 MiB with the tree's) stays, the repetition all but disappears.
      EXPECT_LT(archive.size(), 64u << 20) << testing::join_args(options);
    }
  }
}

}  // namespace
}  // namespace quobra
