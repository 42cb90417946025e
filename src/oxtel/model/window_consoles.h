#pragma once
// The consoles a window's job thread opens archives with: no terminal and no
// standard input, so a job never waits on a question nobody sees. A missing
// password then fails as a wrong one, and a legal statement not accepted in
// the window earlier is refused.

#include "crypto/password_source.h"
#include "legal/legal_statement.h"

namespace quobra {

PasswordConsole& window_password_console();
StatementConsole& window_statement_console();

}  // namespace quobra
