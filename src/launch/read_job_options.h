#pragma once
// The JobOptions every reading job of the windows starts from: extraction
// with folder paths, quiet, renaming on a name clash, the password as given
// text. Both windows' extraction, test, delete and preview jobs adjust it.

#include <optional>
#include <string>
#include <string_view>

#include "job/job_options.h"
#include "util/secret_string.h"

namespace quobra {

JobOptions build_read_job_options(std::string_view archive_path, const std::optional<SecretString>& password);

}  // namespace quobra
