#pragma once
// The PPMd variant I (revision 2) context model with the restoration method
// "restart": contexts up to the model order, each with its symbols and
// frequencies, binary contexts with adaptive bit probabilities, secondary
// escape estimation, and a sub-allocator of 12-byte units in one block of
// the given memory size. When that memory is exhausted the model starts
// again from empty. Encoder and decoder run the same model and stay in step.
//
// Everything lives in one allocation and is addressed by 32-bit offsets into
// it; offset 0 means "none". One thread.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/ppmd_format.h"
#include "engine/ppmd_range_coder.h"

namespace quobra {

class PpmdModel {
 public:
  // nullptr when the memory cannot be allocated. Order and memory must be
  // checked by the caller (kPpmdMinOrder..kPpmdMaxOrder, kMinPpmdMemoryWrite..kPpmdMaxMemory).
  static std::unique_ptr<PpmdModel> create(unsigned order, std::uint32_t memory);
  ~PpmdModel();
  PpmdModel(const PpmdModel&) = delete;
  PpmdModel& operator=(const PpmdModel&) = delete;

  // A byte value 0..255, or kPpmdEndMark for the end mark.
  void encode_symbol(PpmdRangeEncoder& rc, int symbol);
  // A byte value, kPpmdEndMark, or kPpmdDataError for an impossible count.
  int decode_symbol(PpmdRangeDecoder& rc);

 private:
  struct See {
    std::uint16_t summ;
    std::uint8_t shift;
    std::uint8_t count;
  };

  PpmdModel(unsigned order, std::uint32_t memory, std::uint8_t* heap);

  // Field access; layouts:
  //   context (12 bytes): num_stats u8 (symbols - 1), flags u8, summ_freq u16,
  //                       stats u32, suffix u32; a context of one symbol keeps
  //                       that symbol's state in place of summ_freq and stats.
  //   state (6 bytes):    symbol u8, freq u8, successor u32 (unaligned)
  //   free node:          stamp u32, next u32, units u32
  std::uint16_t load16(std::uint32_t at) const {
    std::uint16_t v;
    std::memcpy(&v, heap_ + at, 2);
    return v;
  }
  std::uint32_t load32(std::uint32_t at) const {
    std::uint32_t v;
    std::memcpy(&v, heap_ + at, 4);
    return v;
  }
  void store16(std::uint32_t at, std::uint16_t v) { std::memcpy(heap_ + at, &v, 2); }
  void store32(std::uint32_t at, std::uint32_t v) { std::memcpy(heap_ + at, &v, 4); }

  std::uint8_t& num_stats(std::uint32_t c) { return heap_[c]; }
  std::uint8_t& flags(std::uint32_t c) { return heap_[c + 1]; }
  std::uint16_t summ_freq(std::uint32_t c) const { return load16(c + 2); }
  void set_summ_freq(std::uint32_t c, unsigned v) { store16(c + 2, static_cast<std::uint16_t>(v)); }
  std::uint32_t stats(std::uint32_t c) const { return load32(c + 4); }
  void set_stats(std::uint32_t c, std::uint32_t v) { store32(c + 4, v); }
  std::uint32_t suffix(std::uint32_t c) const { return load32(c + 8); }
  void set_suffix(std::uint32_t c, std::uint32_t v) { store32(c + 8, v); }
  static std::uint32_t one_state(std::uint32_t c) { return c + 2; }

  std::uint8_t& symbol(std::uint32_t s) { return heap_[s]; }
  std::uint8_t& freq(std::uint32_t s) { return heap_[s + 1]; }
  std::uint32_t successor(std::uint32_t s) const { return load32(s + 2); }
  void set_successor(std::uint32_t s, std::uint32_t v) { store32(s + 2, v); }
  void copy_state(std::uint32_t to, std::uint32_t from) { std::memmove(heap_ + to, heap_ + from, 6); }
  void swap_states(std::uint32_t a, std::uint32_t b);

  // Sub-allocator.
  unsigned units_of(unsigned index) const { return index_to_units_[index]; }
  unsigned index_of(unsigned units) const { return units_to_index_[units - 1]; }
  void insert_node(std::uint32_t node, unsigned index);
  std::uint32_t remove_node(unsigned index);
  void split_block(std::uint32_t block, unsigned old_index, unsigned new_index);
  void glue_free_blocks();
  std::uint32_t alloc_units_rare(unsigned index);
  std::uint32_t alloc_units(unsigned index);
  std::uint32_t alloc_context();
  std::uint32_t shrink_units(std::uint32_t old_block, unsigned old_units, unsigned new_units);

  // Model.
  void restart_model();
  std::uint32_t create_successors(bool skip, std::uint32_t s1, std::uint32_t c);
  std::uint32_t reduce_order(std::uint32_t s1, std::uint32_t c);
  void update_model();
  void rescale();
  void next_context();
  void update1();
  void update1_0();
  void update_bin();
  void update2();
  std::uint16_t& bin_summ();
  See* make_esc_freq(unsigned num_masked, std::uint32_t& esc_freq);

  std::uint8_t* heap_;
  std::uint32_t size_;
  std::uint32_t align_offset_;
  unsigned max_order_;

  std::uint32_t min_context_ = 0, max_context_ = 0, found_state_ = 0;
  unsigned order_fall_ = 0, init_esc_ = 0, prev_success_ = 0;
  std::int32_t run_length_ = 0, init_rl_ = 0;

  std::uint32_t glue_count_ = 0;
  std::uint32_t text_ = 0, units_start_ = 0, lo_unit_ = 0, hi_unit_ = 0;
  static constexpr unsigned kNumIndexes = 38;
  std::uint32_t free_list_[kNumIndexes] = {};
  std::uint8_t index_to_units_[kNumIndexes];
  std::uint8_t units_to_index_[128];

  std::uint8_t ns_to_bs_index_[256];
  std::uint8_t ns_to_index_[260];
  See dummy_see_{};
  See see_[24][32];
  std::uint16_t bin_summ_[25][64];
  std::uint8_t char_mask_[256];
};

}  // namespace quobra
