#include "launch/read_job_options.h"

namespace quobra {

JobOptions build_read_job_options(std::string_view archive_path, const std::optional<SecretString>& password) {
  JobOptions options;
  options.command = CommandCode::ExtractWithPaths;
  options.archive_path = std::string(archive_path);
  // A window never asks on the terminal: no password is an empty given one,
  // which an encrypted archive refuses as a wrong password.
  options.password.kind = PasswordRequestKind::Given;
  if (password) options.password.given = password->clone();
  options.quiet = true;
  options.accept_legal = false;
  options.make_sfx = false;
  options.overwrite_mode = OverwriteMode::Rename;
  options.level_mode = LevelMode::Maximum;
  options.path_mode = PathMode::FullPaths;
  options.filter_mode = FilterMode::Trial;
  options.threads = 0;
  return options;
}

}  // namespace quobra
