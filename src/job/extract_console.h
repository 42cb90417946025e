#pragma once
// Where one extraction run's per-file lines, warnings and overwrite
// questions go, and the count of its warnings, from which the run's exit
// status comes: 1 once any warning was given, whatever kind of archive the
// run reads. One thread (the run's); the run owns it or borrows it from its
// caller for its whole length.

#include <cstdint>
#include <string_view>

#include "job/overwrite_question.h"

namespace quobra {

class ExtractConsole {
 public:
  ExtractConsole() = default;
  virtual ~ExtractConsole() = default;
  ExtractConsole(const ExtractConsole&) = delete;
  ExtractConsole& operator=(const ExtractConsole&) = delete;

  void line(std::string_view text) { write_line(text); }
  // Every warning counts.
  void warning(std::string_view text) {
    ++warnings_;
    write_warning(text);
  }
  OverwriteAnswer ask(std::string_view question) { return read_answer(question); }

  std::uint32_t warning_count() const { return warnings_; }
  // 0, or 1 when at least one warning was given.
  std::uint8_t exit_status() const { return warnings_ > 0 ? 1 : 0; }

 protected:
  // The terminal's: lines on standard output, "WARNING: {}" on standard
  // error (each text in its terminal-safe form) and recorded in WARNINGS,
  // which the windows' jobs read, and the question of ask_overwrite.
  virtual void write_line(std::string_view text);
  virtual void write_warning(std::string_view text);
  virtual OverwriteAnswer read_answer(std::string_view question);

 private:
  std::uint32_t warnings_ = 0;
};

}  // namespace quobra
