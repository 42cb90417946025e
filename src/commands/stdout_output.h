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

// A listing's text: collected in 64 KiB and written in pieces of that size,
// never with a system call per line or field. The first failure is kept and
// every later write is dropped, so callers check failed() at safe points.
class ListingOutput {
 public:
  explicit ListingOutput(ByteWriter& out) : buffered_(out, kCapacity) {}
  void put(std::string_view text);
  // Hands everything collected so far to the writer.
  void flush();
  const IoResult<void>& status() const { return status_; }
  bool failed() const { return !status_.has_value(); }

 private:
  static constexpr std::size_t kCapacity = 65536;
  BufferedWriter buffered_;
  IoResult<void> status_;
};

}  // namespace quobra
