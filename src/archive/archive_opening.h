#pragma once
// Opening an archive for reading, with everything a reading command needs
// before the first record: the legal statement accepted (on the console, by
// -accept, or earlier in this process for the same archive), then, for an
// encrypted archive, the password obtained and the key derived. Every reading
// command and job opens archives through open_archive().

#include <expected>
#include <memory>

#include "crypto/password_source.h"
#include "job/command_error.h"
#include "job/job_options.h"
#include "legal/legal_statement.h"
#include "qob_archive/archive_reader.h"

namespace quobra {

// Uses the job's archive path, quiet and accept switches and password
// request. Errors: those of the header checks, LegalRefused from the legal
// question, the password source's errors unchanged, Fatal with the key
// derivation's text. A wrong password is not noticed here: the first read of
// the payload fails with "Wrong password, or the archive is damaged / has
// been tampered with." (Password kind, through wrap_io_error).
std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive(const JobOptions& options);

// The same for the print command, whose standard output carries entry data
// and nothing else: no key-derivation notice whatever the quiet switch says,
// and the legal question on standard error, so neither ends up inside the
// printed file.
std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive_for_data_output(const JobOptions& options);

// The same with the consoles the two questions use; a seam for tests.
std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive(const JobOptions& options,
                                                                         PasswordConsole& password_console,
                                                                         StatementConsole& statement_console,
                                                                         bool notices = true);

}  // namespace quobra
