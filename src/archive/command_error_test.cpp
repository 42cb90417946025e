/*
 * Checks the kind and message wrap_io_error gives for six pairs of error and context, and the exit
 * status of each kind.
 */
#include <gtest/gtest.h>

#include "job/command_error.h"

namespace quobra {
namespace {

TEST(WrapIoError, FollowsTheRulesInOrder) {
  struct Case {
    IoError error;
    const char* context;
    CommandErrorKind kind;
    const char* message;
  };
  // "bad block" and "disk full" are both built by IoError::other, so only the context separates
  // damage from a fatal error. The EIO row has a reading context too but stays fatal, which shows
  // that an error from the system is not taken for a damaged archive.
  const Case cases[] = {
      {IoError::authentication_failed(), "Reading archive", CommandErrorKind::Password,
       "Wrong password, or the archive is damaged / has been tampered with."},
      {IoError::unexpected_eof(), "Verifying end of archive", CommandErrorKind::Damaged,
       "Verifying end of archive: unexpected end of archive (file truncated?)"},
      {IoError::other("bad block"), "Reading archive", CommandErrorKind::Damaged,
       "Archive is damaged: bad block"},
      {IoError::other("disk full"), "Write error", CommandErrorKind::Fatal, "Write error: disk full"},
      {IoError::invalid_data("bad frame"), "Decompressing the file", CommandErrorKind::Damaged,
       "Decompressing the file: bad frame"},
      {IoError::from_errno(EIO), "Reading archive", CommandErrorKind::Fatal,
       "Reading archive: Input/output error"},
  };
  for (const auto& c : cases) {
    CommandError e = wrap_io_error(c.error, c.context);
    EXPECT_EQ(e.kind, c.kind) << c.message;
    EXPECT_EQ(e.message, c.message);
  }
}

// The numbers are written out instead of being read from the table, so reordering either the enum
// or the table fails here.
TEST(ExitStatus, OneStatusPerKind) {
  EXPECT_EQ(exit_status_of(CommandErrorKind::Usage), 7);
  EXPECT_EQ(exit_status_of(CommandErrorKind::Fatal), 2);
  EXPECT_EQ(exit_status_of(CommandErrorKind::Damaged), 3);
  EXPECT_EQ(exit_status_of(CommandErrorKind::Password), 11);
  EXPECT_EQ(exit_status_of(CommandErrorKind::NoMatch), 10);
  EXPECT_EQ(exit_status_of(CommandErrorKind::LegalRefused), 12);
}

}  // namespace
}  // namespace quobra
