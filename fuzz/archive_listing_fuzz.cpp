// The native reading commands on arbitrary archive bytes: list and print must
// fail cleanly or succeed, and whatever delete manages to rewrite must list
// again without error.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "commands/delete_command.h"
#include "commands/list_command.h"
#include "commands/print_command.h"
#include "commands/terminal_console.h"

namespace {

// Each input is stored as one archive file, which the list, print and delete commands then open by
// path in turn. Delete comes after the other two because it may rewrite the file, so they see the
// raw input. The process id in the path keeps fuzzers running side by side off each other's file.
std::string scratch_path() {
  static const std::string path = "/tmp/quobra-fuzz-listing-" + std::to_string(::getpid()) + ".qob";
  return path;
}

bool write_all(const std::string& path, const std::uint8_t* data, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  return ok;
}

quobra::JobOptions job(quobra::CommandCode command, std::vector<std::string> names = {}) {
  quobra::JobOptions options;
  options.command = command;
  options.archive_path = scratch_path();
  options.names = std::move(names);
  options.quiet = true;
  return options;
}

}  // namespace

// libFuzzer calls this once before the first input. Whatever the commands print to standard output
// is dropped from then on.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, STDOUT_FILENO);
  ::close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = scratch_path();
  if (!write_all(path, data, size)) return 0;
  (void)quobra::run_list_command(job(quobra::CommandCode::ListVerbose));
  (void)quobra::run_print_command(job(quobra::CommandCode::Print));
  // A refused delete is a fine outcome; only a successful one obliges the file to list again.
  if (quobra::run_delete_command(job(quobra::CommandCode::Delete, {"*a*"}))) {
    auto again = quobra::run_list_command(job(quobra::CommandCode::ListBare));
    if (!again) __builtin_trap();
  }
  ::unlink(path.c_str());
  return 0;
}
