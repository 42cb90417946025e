#pragma once
// The decoded payload of an archive, that is its record stream, read from the
// archive input by the header's engine. Owns the input. After any error the
// reader is not used again. One thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/block_format.h"
#include "engine/codec_spec.h"
#include "util/byte_stream.h"

namespace quobra {

class BlockDecoder;

// The record stream of an engine-2 payload, which knows the block its reads
// come from: the coder of the block the last read was handed bytes from
// (kNoBlockCodec before the first) and how many blocks were begun by then.
// The delete command starts its output blocks from these; the browser names
// the coders from them.
class BlockStream : public ByteReader {
 public:
  virtual CodecSpec current_codec() const = 0;
  virtual std::uint32_t blocks_started() const = 0;
};

class BlockReader : public BlockStream {
 public:
  // Engine 1 creates its Zstandard decoder here; a failure is returned.
  static IoResult<std::unique_ptr<BlockReader>> create(std::unique_ptr<ByteReader> input, PayloadEngine engine);
  ~BlockReader() override;
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  // 0 at the end of the payload.
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override;

  // Every read after `cancel` is set fails with IoError::cancelled(), so a
  // job stops inside an entry within one piece of decoding (a read hands out
  // at most what was asked for, 256 KiB for the commands). `cancel` must
  // outlive the reader.
  void stop_when(const std::atomic<bool>& cancel) { cancel_ = &cancel; }

  // Told, on the reading thread, the bytes of every read that handed some
  // out: what the job was given, as opposed to what was read ahead of it.
  void observe_reads(std::function<void(std::size_t)> observer) { observer_ = std::move(observer); }

  // The coder of the block being read (kNoBlockCodec before the first),
  // also when another reader decodes the blocks (decode_blocks_with).
  CodecSpec current_codec() const override { return ahead_ ? ahead_->current_codec() : current_codec_; }
  std::uint32_t blocks_started() const override { return ahead_ ? ahead_->blocks_started() : blocks_started_; }
  PayloadEngine engine() const { return engine_; }

  // Engine 2 only, before anything was read: hands the payload input to
  // `make`, whose reader then yields the record stream in this reader's
  // place (the read-ahead that decodes several blocks at once), and which
  // follows the codec and block count as this reader does. False when not
  // allowed.
  using BlockStreamFactory = std::function<std::unique_ptr<BlockStream>(std::unique_ptr<ByteReader> input)>;
  bool decode_blocks_with(const BlockStreamFactory& make);

 private:
  BlockReader(std::unique_ptr<ByteReader> input, PayloadEngine engine);
  IoResult<std::size_t> read_blocks(std::span<std::uint8_t> out);
  IoResult<void> start_next_block(bool& ended);

  std::unique_ptr<ByteReader> input_;
  PayloadEngine engine_;
  std::unique_ptr<ByteReader> frames_;     // engine 2: the current block's frames
  std::unique_ptr<BlockStream> ahead_;     // engine 2 read ahead: owns the input
  std::unique_ptr<BlockDecoder> decoder_;  // engine 1: the stream; engine 2: the current block
  const std::atomic<bool>* cancel_ = nullptr;
  std::function<void(std::size_t)> observer_;
  CodecSpec current_codec_ = kNoBlockCodec;
  std::uint32_t blocks_started_ = 0;
  bool ended_ = false;
  bool bad_state_ = false;
};

}  // namespace quobra
