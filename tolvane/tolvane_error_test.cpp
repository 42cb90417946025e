/*
 * Checks the error type from three sides: message and debug text, the trip through an I/O error
 * and back, and the guard that turns exceptions into error values.
 */
#include <gtest/gtest.h>

#include "tolvane/tolvane_error.h"

namespace tolvane {
namespace {

using C = ReconstructionErrorCode;

TEST(TolvaneError, LocatedMessageAndDebugText) {
  TolvaneError e = invalid_deflate_error("Invalid block type");
  EXPECT_EQ(e.code(), C::InvalidDeflate);
  EXPECT_TRUE(e.message().starts_with("Invalid block type\n at tolvane/tolvane_error_test.cpp:")) << e.message();
  // file:line:column
  auto tail = e.message().substr(e.message().find(".cpp:") + 5);
  // Behind ".cpp:" only "line:column" is left, hence one colon.
  EXPECT_EQ(std::count(tail.begin(), tail.end(), ':'), 1);

  TolvaneError limit(C::PlainTextLimit, "Plain text limit exceeded\n at x.cpp:1:2");
  EXPECT_EQ(limit.debug_text(),
            "TolvaneErrorInternal { exit_code: PlainTextLimit, message: \"Plain text limit exceeded\\n at x.cpp:1:2\" }");
  e.add_location();
  EXPECT_EQ(std::count(e.message().begin(), e.message().end(), '\n'), 2);
}

TEST(TolvaneError, ConversionFromIoErrors) {
  // The message itself holds a newline and colons, so equality shows that only the first colon is
  // taken as separator and no place is added.
  TolvaneError inner(C::MatchNotFound, "no match found\n at a.cpp:1:1");
  TolvaneError back = tolvane_error_from_io(wrap_tolvane_error(inner));
  EXPECT_EQ(back.code(), C::MatchNotFound);
  EXPECT_EQ(back.message(), inner.message());

  TolvaneError eof = tolvane_error_from_io(quobra::IoError::unexpected_eof());
  EXPECT_EQ(eof.code(), C::ShortRead);
  EXPECT_TRUE(eof.message().starts_with("failed to fill whole buffer\n at "));
  EXPECT_EQ(tolvane_error_from_io(quobra::IoError::other("disk on fire")).code(), C::OsError);
}

TEST(TolvaneError, GuardTurnsFailuresIntoErrors) {
  // The lambda needs no return statement because internal_failure is declared [[noreturn]].
  auto checked = guard_engine_call<int>([]() -> TolvaneResult<int> {
    internal_failure("dictionary out of sync for 3");
  });
  ASSERT_FALSE(checked.has_value());
  EXPECT_EQ(checked.error().code(), C::AssertionFailure);
  EXPECT_TRUE(checked.error().message().starts_with("internal failure: dictionary out of sync for 3\n at "));

  // at() throws std::out_of_range, which shows that library exceptions are caught as well as the
  // engine's own.
  auto bad_index = guard_engine_call<int>([]() -> TolvaneResult<int> { return std::vector<int>{}.at(3); });
  ASSERT_FALSE(bad_index.has_value());
  EXPECT_EQ(bad_index.error().code(), C::AssertionFailure);

  // std::bad_alloc also derives from std::exception, so this result depends on the guard's more
  // specific handler standing first.
  auto oom = guard_engine_call<int>([]() -> TolvaneResult<int> { throw std::bad_alloc(); });
  ASSERT_FALSE(oom.has_value());
  EXPECT_EQ(oom.error().code(), C::OutOfMemory);

  auto fine = guard_engine_call<int>([]() -> TolvaneResult<int> { return 7; });
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(*fine, 7);
}

}  // namespace
}  // namespace tolvane
