#pragma once
// A 262,144-byte buffer over the VolumeWriter that adds every byte the volume
// writer accepts to BYTES_WRITTEN at once. Owns the volume writer until
// take_volume_writer() hands it back (after a flush).

#include <memory>
#include <vector>

#include "split/volume_writer.h"

namespace quobra {

class CountedOutput : public ByteWriter {
 public:
  explicit CountedOutput(std::unique_ptr<VolumeWriter> volumes);
  CountedOutput(const CountedOutput&) = delete;
  CountedOutput& operator=(const CountedOutput&) = delete;

  IoResult<void> write_all(std::span<const std::uint8_t> data) override;
  IoResult<void> flush() override;
  // Flushes, then hands the volume writer back; a flush error is returned and
  // the writer stays here (and is dropped with it, removing its parts).
  IoResult<std::unique_ptr<VolumeWriter>> take_volume_writer();

 private:
  IoResult<void> pass_on(std::span<const std::uint8_t> data);

  std::unique_ptr<VolumeWriter> volumes_;
  std::vector<std::uint8_t> buffer_;
};

}  // namespace quobra
