#pragma once
// The consoles a window's job thread opens archives with: no terminal and no
// standard input, so a job never waits on a question nobody sees. A missing
// password then fails as a wrong one, and a legal statement not accepted in
// the window earlier is refused.

#include "crypto/password_source.h"
#include "job/command_console.h"
#include "legal/legal_statement.h"
#include "util/memory_streams.h"

namespace quobra {

PasswordConsole& window_password_console();
StatementConsole& window_statement_console();

// A reading command run by a window's job: the window shows the outcome, so
// output and lines go nowhere; warnings are kept for the job's result.
class WindowCommandConsole final : public CommandConsole {
 public:
  ByteWriter& output() override { return discarded_; }
  bool output_is_terminal() override { return false; }
  void line(std::string_view) override {}
  void problem(std::string_view) override {}
  void warning(std::string_view text) override;

 private:
  DiscardingWriter discarded_;
};

}  // namespace quobra
