/*
 * Reads folder names from the environment through absolute_value(), which treats a relative or
 * empty value as unset.
 */
#include "util/user_folders.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string_view>

#include "util/display_text.h"

namespace quobra {

namespace {

std::optional<std::string> absolute_value(const char* variable) {
  const char* value = std::getenv(variable);
  // An empty value fails here too, since its first character is the terminating zero.
  if (value == nullptr || *value != '/') return std::nullopt;
  return std::string(value);
}

}  // namespace

std::optional<std::string> home_folder() { return absolute_value("HOME"); }

// Meant for after home_folder() gave nothing: an absolute HOME is not recognised here and would
// get the second message.
std::string home_folder_problem() {
  const char* value = std::getenv("HOME");
  if (value == nullptr || *value == '\0') return "HOME is not set";
  return fmt::format("HOME is not an absolute path ('{}')", display_text(std::string_view(value)));
}

std::optional<std::string> base_directory(const char* variable) { return absolute_value(variable); }

std::string temporary_folder() { return absolute_value("TMPDIR").value_or("/tmp"); }

}  // namespace quobra
