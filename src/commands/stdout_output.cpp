/*
 * Takes standard output over from stdio for one session: pending text is flushed first, then the
 * lock taken.
 */
#include "commands/stdout_output.h"

#include <unistd.h>

#include <cstdio>

namespace quobra {

StdoutSession::StdoutSession() : raw_(STDOUT_FILENO) {
  std::fflush(stdout);
  ::flockfile(stdout);
}

StdoutSession::~StdoutSession() { ::funlockfile(stdout); }

}  // namespace quobra
