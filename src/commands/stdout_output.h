#pragma once
// Standard output for the commands that write listings or entry data to it.
// StdoutSession flushes what stdio still holds, then keeps the stdio lock of
// standard output for its lifetime, so nothing printed through stdio by
// another thread interleaves with the bytes written straight to descriptor 1.
// The process ignores SIGPIPE, so a closed pipe is an ordinary write error.

#include <cstdint>
#include <span>
#include <string_view>

#include "util/byte_stream.h"
#include "util/file_io.h"

namespace quobra {

class StdoutSession {
 public:
  StdoutSession();
  ~StdoutSession();
  StdoutSession(const StdoutSession&) = delete;
  StdoutSession& operator=(const StdoutSession&) = delete;

  // Writes the whole slice to descriptor 1, repeating interrupted writes.
  ByteWriter& raw() { return raw_; }

 private:
  FdWriter raw_;
};

}  // namespace quobra
