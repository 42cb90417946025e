#pragma once
// The bodies of the extractor's jobs that check, change or extract an archive
// as a whole, and the listing job. Each runs on its own job thread, owns its
// record, calls one service of the core and returns one JobMsg. Errors of the
// services pass on unchanged as Failed.

#include <cstdint>
#include <optional>
#include <string>

#include "foreign/foreign_extract.h"
#include "job/job_options.h"
#include "oxtel/model/job_msg.h"
#include "util/secret_string.h"

namespace quobra {

struct ListJob {
  std::string archive_path;
  std::optional<SecretString> password;
};

struct DeleteJob {
  JobOptions options;
  EntrySelection selection;
  std::string archive_path;
  std::optional<SecretString> password;
};

struct ExtractJob {
  JobOptions options;
  EntrySelection selection;
  std::string destination;
  std::uint64_t files = 0;
  bool open_folder = false;
};

struct OpenCopyJob {
  JobOptions options;  // destination: the new private folder
  EntrySelection selection;
  std::string path;  // the copy the desktop is to open
  bool as_text = false;
};

struct SfxJob {
  JobOptions options;
  std::string destination;
};

JobMsg run_list_job(ListJob job);

// Tested, also after warnings; but a foreign archive whose files failed their
// CRC check is Failed (Damaged) with the count and the names.
JobMsg run_test_job(JobOptions options);

// Deleted with the new listing. When the archive was rewritten but cannot be
// listed again, still Deleted (the entries are gone), with the listing error
// in `relist_error` and an empty listing: the shown view is stale then.
JobMsg run_delete_job(DeleteJob job);

// Extracted with a copy of the job's warnings.
JobMsg run_extract_job(ExtractJob job);

// Extracts the one selected entry into its own private folder and hands back
// the copy; OpenCopyReady only when the copy is a regular file there. "Open
// in Notepad" renames the copy to end in ".txt", so the desktop opens it with
// the text handler whatever the entry's type.
JobMsg run_open_copy_job(OpenCopyJob job);

JobMsg run_sfx_extract_job(SfxJob job);

}  // namespace quobra
