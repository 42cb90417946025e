#include "parallel_read/block_read_ahead.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/block_decoder.h"
#include "parallel_read/chunk_queue.h"
#include "workers/batch_workers.h"
#include "workers/memory_budget.h"

namespace quobra {

namespace {

constexpr std::size_t kChunkSize = 262144;

// One block between the feeder, its decoder and the reader. A slot without
// a header is the end of the stream (clean, or the failure in `decoded`).
struct BlockSlot {
  BlockSlot() : frames(kReadAheadFrameBytes), decoded(kReadAheadDecodedBytes) {}
  std::optional<BlockHeader> header;
  std::uint64_t end_mark = 0;  // the end slot: the input position after the stream
  ChunkQueue frames;
  ChunkQueue decoded;
  MemoryBudget::Lease lease;
};

}  // namespace

class BlockReadAhead final : public BlockStream {
 public:
  BlockReadAhead(std::unique_ptr<ByteReader>& input, std::size_t decoders, ReadAheadProgress progress)
      : input_(std::move(input)), decoders_(decoders), progress_(std::move(progress)) {}
  // Only before start() succeeded.
  std::unique_ptr<ByteReader> give_back_input() { return std::move(input_); }
  ~BlockReadAhead() override { stop(); }
  CodecSpec current_codec() const override { return current_codec_; }
  std::uint32_t blocks_started() const override { return blocks_started_; }
  BlockReadAhead(const BlockReadAhead&) = delete;
  BlockReadAhead& operator=(const BlockReadAhead&) = delete;

  std::optional<std::string> start() {
    auto workers = BatchWorkers::start(decoders_ + 1);
    if (!workers) return workers.error();
    workers_ = std::move(*workers);
    workers_->launch(decoders_ + 1, [this](std::size_t index) {
      if (index == 0) feed();
      else decode();
    });
    return std::nullopt;
  }

  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    if (out.empty()) return 0;
    for (;;) {
      if (ended_) return 0;
      std::shared_ptr<BlockSlot> head;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !in_order_.empty(); });
        head = in_order_.front();
      }
      if (!head_entered_ && head->header) {
        // The reader enters this block, as the sequential reader starts it.
        head_entered_ = true;
        current_codec_ = head->header->codec;
        ++blocks_started_;
      }
      auto got = head->decoded.read(out);
      if (got && *got > 0 && progress_.reached) progress_.reached(head->decoded.last_mark());
      if (!got || *got > 0) return got;
      if (!head->header) {
        if (progress_.reached) progress_.reached(head->end_mark);
        ended_ = true;
        return 0;
      }
      // The block is complete: its lease goes back and the feeder may go on.
      std::lock_guard lock(mutex_);
      in_order_.pop_front();
      head_entered_ = false;
      changed_.notify_all();
    }
  }

 private:
  void post(std::shared_ptr<BlockSlot> slot, bool to_decoder) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      // Nobody reads or decodes it any more; the feeder must not wait on it.
      slot->frames.close();
      slot->decoded.close();
      return;
    }
    in_order_.push_back(slot);
    if (to_decoder) to_decode_.push_back(std::move(slot));
    changed_.notify_all();
  }

  void end_feeding(std::optional<IoError> failure) {
    auto slot = std::make_shared<BlockSlot>();
    slot->end_mark = position();
    slot->decoded.finish(std::move(failure));
    post(std::move(slot), false);
    std::lock_guard lock(mutex_);
    feeding_done_ = true;
    changed_.notify_all();
  }

  // Reads the payload exactly as the sequential block reader does: a type
  // byte, the header, the frames; nothing after the end byte.
  void feed() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || in_order_.size() < decoders_; });
        if (stopping_) break;
      }
      std::uint8_t type = 0;
      if (auto got = input_->read_exact({&type, 1}); !got) return end_feeding(got.error());
      if (type == kBlockEnd) return end_feeding(std::nullopt);
      auto header = read_block_header(type, *input_);
      if (!header) return end_feeding(header.error());
      auto slot = std::make_shared<BlockSlot>();
      slot->header = *header;
      slot->lease = worker_memory_budget().acquire(block_decoder_memory(header->codec) + kReadAheadFrameBytes +
                                                   kReadAheadDecodedBytes);
      post(slot, true);
      BlockFrameReader frames(*input_);
      for (;;) {
        std::vector<std::uint8_t> chunk = slot->frames.spare(kChunkSize);
        auto got = frames.read(chunk);
        if (!got) {
          // The input is not read past a failure, as sequentially.
          slot->frames.finish(got.error());
          std::lock_guard lock(mutex_);
          feeding_done_ = true;
          changed_.notify_all();
          return;
        }
        if (*got == 0) break;
        if (!slot->frames.push(std::move(chunk), *got, position())) break;
      }
      slot->frames.finish();
    }
    std::lock_guard lock(mutex_);
    feeding_done_ = true;
    changed_.notify_all();
  }

  std::uint64_t position() const { return progress_.position ? progress_.position() : 0; }

  void decode() {
    for (;;) {
      std::shared_ptr<BlockSlot> slot;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || feeding_done_ || !to_decode_.empty(); });
        if (stopping_ || to_decode_.empty()) return;
        slot = std::move(to_decode_.front());
        to_decode_.pop_front();
      }
      decode_block(*slot);
    }
  }

  static void decode_block(BlockSlot& slot) {
    auto decoder = open_block_decoder(*slot.header, slot.frames);
    if (!decoder) return slot.decoded.finish(decoder.error());
    // Whole chunks where the coder allows, so the reader takes fewer locks.
    for (bool complete = false; !complete;) {
      std::vector<std::uint8_t> chunk = slot.decoded.spare(kChunkSize);
      std::size_t filled = 0;
      std::optional<IoError> failure;
      while (filled < chunk.size()) {
        auto got = (*decoder)->read(std::span(chunk).subspan(filled));
        if (!got) {
          if (got.error().kind() == IoErrorKind::Interrupted) continue;
          failure = got.error();
          break;
        }
        if (*got == 0) {
          complete = true;
          break;
        }
        filled += *got;
      }
      // The frames behind these bytes were read up to the mark of the piece
      // the coder took last.
      if (!slot.decoded.push(std::move(chunk), filled, slot.frames.last_mark())) return;
      if (failure) return slot.decoded.finish(std::move(failure));
    }
    auto finished = finish_block_frames(**decoder, slot.frames);
    decoder->reset();  // the coder's memory goes before the reader catches up
    slot.decoded.finish(finished ? std::nullopt : std::optional<IoError>(finished.error()));
  }

  void stop() {
    if (!workers_) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (auto& slot : in_order_) {
        slot->frames.close();
        slot->decoded.close();
      }
      in_order_.clear();
      to_decode_.clear();
      changed_.notify_all();
    }
    workers_->wait();
    workers_.reset();
  }

  std::unique_ptr<ByteReader> input_;
  const std::size_t decoders_;
  const ReadAheadProgress progress_;
  std::unique_ptr<BatchWorkers> workers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<BlockSlot>> in_order_;   // started and not yet read, in block order
  std::deque<std::shared_ptr<BlockSlot>> to_decode_;  // waiting for a decoder
  bool feeding_done_ = false;
  bool stopping_ = false;
  // The reader's own state.
  bool ended_ = false;
  bool head_entered_ = false;  // the codec and count follow the first slot in order
  CodecSpec current_codec_ = kNoBlockCodec;
  std::uint32_t blocks_started_ = 0;
};

std::unique_ptr<BlockStream> start_block_read_ahead(std::unique_ptr<ByteReader>& input, std::size_t decoders,
                                                    ReadAheadProgress progress) {
  auto ahead = std::make_unique<BlockReadAhead>(input, std::max<std::size_t>(decoders, 2), std::move(progress));
  if (ahead->start()) {
    input = ahead->give_back_input();
    return nullptr;
  }
  return ahead;
}

}  // namespace quobra
