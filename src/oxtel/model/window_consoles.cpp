/*
 * Gives a window's job consoles that answer at once with no input and drop their output, while
 * warnings go to the shared progress state.
 */
#include "oxtel/model/window_consoles.h"

#include "util/progress_state.h"

namespace quobra {

namespace {

class SilentPasswordConsole final : public PasswordConsole {
 public:
  bool stdin_is_terminal() override { return false; }
  std::expected<SecretString, std::string> read_hidden(std::string_view) override {
    // An error, not an empty secret, so the caller can tell a missing answer from an empty
    // password.
    return std::unexpected(std::string("no terminal"));
  }
  std::optional<SecretString> read_line() override { return std::nullopt; }
  void write_stdout(std::string_view) override {}
  void write_stderr(std::string_view) override {}
};

class SilentStatementConsole final : public StatementConsole {
 public:
  bool stdin_is_terminal() override { return false; }
  void write_stdout(std::string_view) override {}
  std::optional<std::string> read_line() override { return std::nullopt; }
};

}  // namespace

PasswordConsole& window_password_console() {
  // Built on the first call and kept until program exit, so the returned reference stays valid.
  static SilentPasswordConsole console;
  return console;
}

StatementConsole& window_statement_console() {
  static SilentStatementConsole console;
  return console;
}

void WindowCommandConsole::warning(std::string_view text) { record_warning(text); }

}  // namespace quobra
