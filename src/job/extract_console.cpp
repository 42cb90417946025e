#include "job/extract_console.h"

#include <cstdio>
#include <string>

#include "util/display_text.h"
#include "util/progress_state.h"
#include "util/stdout_text.h"

namespace quobra {

namespace {
std::string shown_line(std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  line += terminal_safe_text(text);
  line += '\n';
  return line;
}
}  // namespace

// Lines and warnings quote entry names; what reaches the terminal is their
// safe form. WARNINGS keeps the text as it was made: each reader shows it
// through terminal_safe_text.
void ExtractConsole::write_line(std::string_view text) { (void)write_stdout_text(shown_line("", text)); }

void ExtractConsole::write_warning(std::string_view text) {
  // The lines before it are shown first, as they happened.
  (void)flush_stdout_text();
  const std::string line = shown_line("WARNING: ", text);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  record_warning(text);
}

OverwriteAnswer ExtractConsole::read_answer(std::string_view question) {
  (void)flush_stdout_text();
  return ask_overwrite(question);
}

}  // namespace quobra
