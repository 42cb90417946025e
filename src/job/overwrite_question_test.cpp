// The overwrite question.

#include <gtest/gtest.h>
#include <unistd.h>

#include "job/overwrite_question.h"

namespace quobra {
namespace {

TEST(AskOverwrite, NoTerminalGivesNoAnswer) {
  // On a terminal the call would prompt and wait for a line, so the test is skipped.
  if (::isatty(STDIN_FILENO)) GTEST_SKIP() << "standard input is a terminal";
  EXPECT_EQ(ask_overwrite("Overwrite?"), OverwriteAnswer::None);
}

}  // namespace
}  // namespace quobra
