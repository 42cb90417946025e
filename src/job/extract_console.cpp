#include "job/extract_console.h"

#include <cstdio>
#include <string>

#include "util/display_text.h"
#include "util/progress_state.h"

namespace quobra {

namespace {
void write_out(std::FILE* stream, std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  line += terminal_safe_text(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
}
}  // namespace

// Lines and warnings quote entry names; what reaches the terminal is their
// safe form. WARNINGS keeps the text as it was made: each reader shows it
// through terminal_safe_text.
void ExtractConsole::write_line(std::string_view text) { write_out(stdout, "", text); }

void ExtractConsole::write_warning(std::string_view text) {
  // The lines before it are shown first, as they happened.
  std::fflush(stdout);
  write_out(stderr, "WARNING: ", text);
  std::fflush(stderr);
  record_warning(text);
}

OverwriteAnswer ExtractConsole::read_answer(std::string_view question) {
  std::fflush(stdout);
  return ask_overwrite(question);
}

}  // namespace quobra
