#pragma once
// Giving a finished file its name: either replacing whatever stands there in
// the same step, or only while nothing does, so that a file which took the
// name meanwhile (a second run writing the same output) is never lost.
// Stateless apart from the test seam; any thread.

#include <string>

#include "util/io_error.h"

namespace quobra {

// Renames `from` to `to` only while nothing exists at `to` ("File exists",
// EEXIST, otherwise): atomic where the file system offers it, by a hard link
// where not, and with a last look before a plain rename where neither works.
IoResult<void> rename_without_replacing(const std::string& from, const std::string& to);

// Renames `from` to `to`; an older file at `to` goes in the same step.
IoResult<void> rename_replacing(const std::string& from, const std::string& to);

// Test seam: the call both renames go through (renameat2's flags, 0 or
// RENAME_NOREPLACE), so tests can make a rename fail or lack
// RENAME_NOREPLACE. nullptr restores the system's.
using RenameFunction = int (*)(const char* from, const char* to, unsigned int flags);
void set_rename_function_for_tests(RenameFunction rename_function);

}  // namespace quobra
