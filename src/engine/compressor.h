#pragma once
// Streaming compressors of the payload: Zstandard and raw LZMA2, each writing
// its output through a 32,768-byte buffer into a borrowed ByteWriter (the
// archive sink for engine 1, a block's frame writer for engine 2). One thread.

#include <cstdint>
#include <functional>
#include <memory>

#include "util/byte_stream.h"

namespace quobra {

class Compressor {
 public:
  virtual ~Compressor() = default;
  virtual IoResult<void> write(std::span<const std::uint8_t> data, ByteWriter& out) = 0;
  // Ends the coded stream and writes everything that is left.
  virtual IoResult<void> finish(ByteWriter& out) = 0;
};

class ZstdCompressor : public Compressor {
 public:
  // Level, content checksum; from level 15 window log 27 and long-distance
  // matching (failures of these settings are ignored).
  static IoResult<std::unique_ptr<ZstdCompressor>> create(std::int32_t level);
  ~ZstdCompressor() override;
  // Worker threads of the library (0: none, the stream is coded on the
  // calling thread). Every count from 1 up codes the same bytes, which differ
  // from those coded without workers; a library built without them refuses
  // ("Unsupported parameter"), and the refusal is returned.
  IoResult<void> set_workers(std::uint32_t workers);

  // What the library's workers hold: input taken but not compressed yet, and
  // output compressed but not handed out yet. Both return to 0 when the
  // stream is finished.
  struct Backlog {
    std::uint64_t input = 0;
    std::uint64_t output = 0;
  };
  // Told the backlog after every call into the library, on the writing thread.
  void observe_backlog(std::function<void(Backlog)> observer);
  IoResult<void> write(std::span<const std::uint8_t> data, ByteWriter& out) override;
  IoResult<void> finish(ByteWriter& out) override;

 private:
  ZstdCompressor() = default;
  void report_backlog() const;
  struct State;
  std::unique_ptr<State> state_;
};

class Lzma2Compressor : public Compressor {
 public:
  static IoResult<std::unique_ptr<Lzma2Compressor>> create(std::uint32_t dictionary, std::uint8_t lc,
                                                           std::uint8_t lp, std::uint8_t pb);
  ~Lzma2Compressor() override;
  IoResult<void> write(std::span<const std::uint8_t> data, ByteWriter& out) override;
  IoResult<void> finish(ByteWriter& out) override;

 private:
  Lzma2Compressor() = default;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quobra
