/*
 * Decodes one PPMd block by running the model against a range decoder and storing the symbols as
 * bytes in the caller's span. open() must succeed first, as it starts the decoder and then builds
 * the model that read() needs. read() goes on until the span is full or the block is over, and
 * done_ then keeps later calls away from the coder. An error met after some bytes were decoded
 * waits in pending_error_ for the next call.
 */
#include "engine/ppmd_reader.h"

#include <fmt/format.h>

#include "engine/ppmd_model.h"
#include "engine/ppmd_range_coder.h"

namespace quobra {

namespace {
IoError decoding_error() { return IoError::invalid_data("Error during PPMd decoding"); }
}  // namespace

IoResult<std::unique_ptr<PpmdStreamReader>> PpmdStreamReader::open(ByteReader& frames, unsigned order,
                                                                   std::uint32_t memory) {
  std::unique_ptr<PpmdStreamReader> r(new PpmdStreamReader());
  r->rc_ = std::make_unique<PpmdRangeDecoder>(frames);
  if (!r->rc_->start()) {
    std::string why = r->rc_->failed() ? r->rc_->error().message() : IoError::unexpected_eof().message();
    return io_fail(IoError::invalid_data(fmt::format("Io error: {}", why)));
  }
  if (r->rc_->code() == 0xFFFFFFFF) return io_fail(IoError::invalid_data("Could not initialize the range decoder"));
  r->model_ = PpmdModel::create(order, memory);
  if (!r->model_) return io_fail(IoError::invalid_data("Memory allocation error (out of memory?)"));
  return r;
}

PpmdStreamReader::~PpmdStreamReader() = default;

bool PpmdStreamReader::has_unused_input() const { return rc_->has_unused_input(); }

IoResult<std::size_t> PpmdStreamReader::read(std::span<std::uint8_t> out) {
  // The error is cleared as it is handed over, so it is reported once. done_ stays set, so a
  // further call returns 0.
  if (pending_error_) {
    IoError error = std::move(*pending_error_);
    pending_error_.reset();
    return io_fail(std::move(error));
  }
  std::size_t n = 0;
  while (!done_ && n < out.size()) {
    // The symbol is used only after both checks of the input below, since one decoded past the
    // input's end is not data.
    int symbol = model_->decode_symbol(*rc_);
    if (rc_->failed()) {
      // The frames failed under this symbol.
      done_ = true;
      pending_error_ = rc_->error();
      break;
    }
    if (rc_->ended()) {
      // The frames ended without an end mark: the block is complete here.
      done_ = true;
      break;
    }
    if (symbol < 0) {
      done_ = true;
      // A negative symbol other than the end mark, or an end mark with a code other than 0, is
      // damage. With 3,000 bytes decoded before it, this call returns 3000 and the next one the
      // error.
      if (symbol != kPpmdEndMark || rc_->code() != 0) pending_error_ = decoding_error();
      break;
    }
    out[n++] = static_cast<std::uint8_t>(symbol);
  }
  // The bytes decoded before a failure go out first; the failure comes next.
  if (n == 0 && pending_error_) return read(out);
  return n;
}

}  // namespace quobra
