/*
 * Puts the question on standard error, which keeps it out of redirected output, and repeats it
 * until a line from standard input is a known answer. Case and surrounding white space do not
 * matter.
 */
#include "job/overwrite_question.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <fmt/format.h>

#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/text_trim.h"

namespace quobra {

OverwriteAnswer ask_overwrite(std::string_view question) {
  if (!::isatty(STDIN_FILENO)) return OverwriteAnswer::None;
  for (;;) {
    std::string prompt = fmt::format("{} [Y]es, [N]o, [A]ll, [S]kip all: ", terminal_safe_text(question));
    std::fwrite(prompt.data(), 1, prompt.size(), stderr);
    std::fflush(stderr);
    std::string line;
    // End of input must leave the loop, or the prompt would repeat forever.
    if (!std::getline(std::cin, line)) return OverwriteAnswer::None;
    std::string answer(trim_whitespace(line));
    for (char& c : answer) c = ascii_lower(c);
    // A bare Enter is No, so nothing is replaced by default.
    if (answer.empty() || answer == "n" || answer == "no") return OverwriteAnswer::No;
    if (answer == "y" || answer == "yes") return OverwriteAnswer::Yes;
    if (answer == "a" || answer == "all") return OverwriteAnswer::All;
    if (answer == "s" || answer == "skip") return OverwriteAnswer::SkipAll;
  }
}

}  // namespace quobra
