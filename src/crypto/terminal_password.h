#pragma once
// Reading a password from the controlling terminal with echo switched off.

#include <expected>
#include <string>
#include <string_view>

#include "util/secret_string.h"

namespace quobra {

// Writes `prompt` to /dev/tty, reads one line without echo and returns it
// without its line end. The terminal's settings are put back on every path:
// on return, on a read error, and when SIGINT, SIGTERM, SIGHUP or SIGQUIT
// arrives while the line is read (the signal then takes its usual effect).
// A line that is not UTF-8, or a terminal that cannot be opened or set, is an
// error with a short text. Call from one thread at a time.
std::expected<SecretString, std::string> read_password_from_terminal(std::string_view prompt);

}  // namespace quobra
