/*
 * Codes bytes through the model into a range encoder, whose buffer drain() empties into the
 * caller's writer. A stream takes any number of write() calls and then one of the two finishing
 * calls. Finishing drops the model, and the null model_ makes later calls fail with "encoder is
 * finished".
 */
#include "engine/ppmd_writer.h"

#include "engine/block_format.h"
#include "engine/ppmd_model.h"
#include "engine/ppmd_range_coder.h"

namespace quobra {

IoResult<std::unique_ptr<PpmdCompressor>> PpmdCompressor::create(unsigned order, std::uint32_t memory) {
  if (order < kPpmdMinOrder || order > kPpmdMaxOrder || memory < kMinPpmdMemoryWrite || memory > kPpmdMaxMemory)
    return io_fail(IoError::other("Wrong PPMd parameter"));
  std::unique_ptr<PpmdCompressor> c(new PpmdCompressor());
  c->model_ = PpmdModel::create(order, memory);
  c->rc_ = std::make_unique<PpmdRangeEncoder>();
  if (!c->model_) return io_fail(IoError::other("Memory allocation error (out of memory?)"));
  return c;
}

PpmdCompressor::~PpmdCompressor() = default;

IoResult<void> PpmdCompressor::drain(ByteWriter& out) {
  // The buffer is given up even when the writer fails, so those bytes are not offered again and
  // the coded stream cannot be continued.
  auto put = out.write_all({rc_->output(), rc_->pending()});
  rc_->take_output();
  return put;
}

IoResult<void> PpmdCompressor::write(std::span<const std::uint8_t> data, ByteWriter& out) {
  if (!model_) return io_fail(IoError::other("encoder is finished"));
  for (std::uint8_t byte : data) {
    model_->encode_symbol(*rc_, byte);
    // Coded bytes below this limit stay buffered after write() returns and go out with a later
    // drain.
    if (rc_->pending() >= PpmdRangeEncoder::kCapacity) {
      if (auto put = drain(out); !put) return put;
    }
  }
  return {};
}

IoResult<void> PpmdCompressor::finish(ByteWriter& out) {
  if (!model_) return io_fail(IoError::other("encoder is finished"));
  // The end mark is a symbol like the others and must be coded before the flush closes the range
  // code.
  model_->encode_symbol(*rc_, kPpmdEndMark);
  return finish_without_end_mark(out);
}

IoResult<void> PpmdCompressor::finish_without_end_mark(ByteWriter& out) {
  if (!model_) return io_fail(IoError::other("encoder is finished"));
  rc_->flush();
  model_.reset();
  return drain(out);
}

}  // namespace quobra
