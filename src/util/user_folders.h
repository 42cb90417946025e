#pragma once
// The user's folders as the environment names them: the home folder, the
// base-directory variables (XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR)
// and the temporary folder (TMPDIR).
// A value that is empty or not an absolute path counts as unset: a relative
// one would point into whatever folder the program happens to start in, so a
// program must never write or remove files through it.

#include <optional>
#include <string>

namespace quobra {

// HOME when it is an absolute path.
std::optional<std::string> home_folder();

// Why home_folder() has none, for a message: "HOME is not set" (also when
// empty) or "HOME is not an absolute path ('{}')".
std::string home_folder_problem();

// The named base-directory variable when it is an absolute path.
std::optional<std::string> base_directory(const char* variable);

// TMPDIR when it is an absolute path, else "/tmp".
std::string temporary_folder();

}  // namespace quobra
