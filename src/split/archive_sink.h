#pragma once
// What the engine writers write into: the counted volume output, or (when the
// archive is encrypted) an encrypting writer over it. finish() ends the sink
// and hands back the VolumeWriter for finish_output(); dropping an unfinished
// sink drops the volume writer, which removes the temporary parts.

#include <memory>

#include "split/counted_output.h"

namespace quobra {

class ArchiveSink : public ByteWriter {
 public:
  // Seals or flushes what is left and hands back the volume writer.
  virtual IoResult<std::unique_ptr<VolumeWriter>> finish() = 0;
};

// The unencrypted sink: the counted output itself.
class PlainArchiveSink : public ArchiveSink {
 public:
  explicit PlainArchiveSink(std::unique_ptr<CountedOutput> output) : output_(std::move(output)) {}
  IoResult<void> write_all(std::span<const std::uint8_t> data) override { return output_->write_all(data); }
  IoResult<std::unique_ptr<VolumeWriter>> finish() override { return output_->take_volume_writer(); }

 private:
  std::unique_ptr<CountedOutput> output_;
};

}  // namespace quobra
