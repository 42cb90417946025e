/*
 * Buffers listing text and keeps a write error, after which further puts and flushes do nothing;
 * the session holds stdio's lock on standard output from construction to destruction.
 */
#include "commands/stdout_output.h"

#include <unistd.h>

#include <cstdio>

namespace quobra {

StdoutSession::StdoutSession() : raw_(STDOUT_FILENO) {
  // Text already in stdio's buffer must go out ahead of writes that bypass it.
  std::fflush(stdout);
  ::flockfile(stdout);
}

StdoutSession::~StdoutSession() { ::funlockfile(stdout); }

void ListingOutput::put(std::string_view text) {
  if (failed() || text.empty()) return;
  auto put = buffered_.write_all({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  if (!put) status_ = std::unexpected(put.error());
}

void ListingOutput::flush() {
  if (failed()) return;
  if (auto done = buffered_.flush(); !done) status_ = std::unexpected(done.error());
}

}  // namespace quobra
