#pragma once
// Bytes of a container set aside while the walk reads past them: a Deflate
// segment stores its plain bytes before the record that rebuilds them, so
// a reader that cannot go back keeps the plain bytes until the record is
// read. They stay in memory when the recompression budget has room for
// them, and go to an unnamed temporary file otherwise, so one stream's
// plain bytes never need memory beyond the bound. One thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "recomp/recomp_budget.h"
#include "util/io_error.h"

namespace quobra {

class HeldBytes {
 public:
  virtual ~HeldBytes() = default;
  // The next into.size() bytes, in order.
  virtual IoResult<void> read(std::span<std::uint8_t> into) = 0;
};

// Bytes that stay where they are (they must outlive the result).
std::unique_ptr<HeldBytes> hold_in_place(std::span<const std::uint8_t> bytes);

// Fills all of its span or fails.
using ExactReader = std::function<IoResult<void>(std::span<std::uint8_t>)>;

// Sets aside `n` bytes: `head` (already read), then the rest from `more`.
// In memory when `lease` grows by n, else in a temporary file under
// temporary_folder() that is gone once the result is dropped. A memory copy grows as
// the bytes arrive, so a damaged length costs no more than the input backs.
IoResult<std::unique_ptr<HeldBytes>> hold_bytes(std::span<const std::uint8_t> head, const ExactReader& more,
                                                std::uint64_t n, RecompBudget::Lease& lease);

}  // namespace quobra
