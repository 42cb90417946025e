/*
 * Reduces a chooser's result to what a window can use: one function prints a failure and returns
 * nothing, the other passes the failure on as a value.
 */
#include "desktop/file_chooser.h"

#include <fmt/format.h>

#include "util/display_text.h"

namespace quobra {

ChosenPaths chosen_or_reported(ChooserResult result, std::FILE* errors) {
  if (result) return std::move(*result);
  const std::string line = fmt::format("The file chooser could not be shown: {}\n", terminal_safe_text(result.error()));
  std::fwrite(line.data(), 1, line.size(), errors);
  std::fflush(errors);
  return std::nullopt;
}

ChooserAnswer first_chosen(ChooserResult result) {
  if (!result) return std::unexpected(std::move(result.error()));
  // An empty list counts as cancelled, so front() is not called on it.
  if (!*result || (*result)->empty()) return std::optional<std::string>{};
  return std::optional<std::string>((*result)->front().string());
}

}  // namespace quobra
