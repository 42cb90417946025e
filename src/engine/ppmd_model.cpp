/*
 * Codes one symbol at a time from the contexts that precede it and adapts the model after each
 * symbol. encode_symbol and decode_symbol start in min_context_ and escape along suffix links
 * until the symbol is found. An update method then raises frequencies, and next_context or
 * update_model selects the next context. A successor below units_start_ is a position in the
 * stored text, while one at or above it is a real context; text positions become contexts on
 * demand. An allocation that returns 0 ends in restart_model. Both directions must change the
 * model in the same order, or decoding diverges.
 */
#include "engine/ppmd_model.h"

#include <cstdlib>
#include <new>

namespace quobra {

namespace {

// One unit holds a context or exactly two states, which is why state counts are halved to get
// units.
constexpr std::uint32_t kUnitSize = 12;
constexpr std::uint32_t kStateSize = 6;
// Frequencies are single bytes, so rescaling above this limit leaves room for the steps of 4.
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kIntBits = 7;
constexpr unsigned kPeriodBits = 7;
// 16384, the same total as the range coder's kBinTotalBits, because bin_summ_ entries are passed
// to it as interval sizes.
constexpr unsigned kBinScale = 1u << (kIntBits + kPeriodBits);
// Stamp in the first four bytes of a free block. A live block cannot show it: its second byte is a
// context's flags or a state's frequency, and neither reaches 0xFF.
constexpr std::uint32_t kEmptyNode = 0xFFFFFFFF;

constexpr std::uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};
constexpr std::uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

// The adaptation step, about 1/128 of prob. At 8192 it is 64, so a 0 bit moves prob to 8256 and a
// 1 bit to 8128. Steps shrink to nothing at 16352 and at 95, so neither bit ever gets an empty
// interval.
constexpr unsigned mean_of(unsigned prob) { return (prob + (1u << (kPeriodBits - 2))) >> kPeriodBits; }

}  // namespace

std::unique_ptr<PpmdModel> PpmdModel::create(unsigned order, std::uint32_t memory) {
  // The unit area ends on a 4-byte boundary; at least one byte in front of
  // the text keeps every real offset above 0.
  std::uint32_t align = 4 - (memory & 3);
  auto* heap = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(memory) + align, 1));
  if (!heap) return nullptr;
  auto* model = new (std::nothrow) PpmdModel(order, memory, heap);
  // Once constructed, the model owns the heap and its destructor frees it; before that nothing
  // else would.
  if (!model) std::free(heap);
  return std::unique_ptr<PpmdModel>(model);
}

PpmdModel::PpmdModel(unsigned order, std::uint32_t memory, std::uint8_t* heap)
    : heap_(heap), size_(memory), align_offset_(4 - (memory & 3)), max_order_(order) {
  // Builds the size classes: 1 to 4 units in steps of 1, 6 to 12 in steps of 2, 15 to 24 in steps
  // of 3, then 28 to 128 in steps of 4. units_to_index_ rounds up, so a request for 5 units gets
  // index 4, a block of 6.
  for (unsigned i = 0, k = 0; i < kNumIndexes; ++i) {
    unsigned step = i >= 12 ? 4 : (i >> 2) + 1;
    do {
      units_to_index_[k++] = static_cast<std::uint8_t>(i);
    } while (--step);
    index_to_units_[i] = static_cast<std::uint8_t>(k);
  }
  // The values are even because bin_summ adds prev_success_ in bit 0.
  ns_to_bs_index_[0] = 0 << 1;
  ns_to_bs_index_[1] = 1 << 1;
  std::memset(ns_to_bs_index_ + 2, 2 << 1, 9);
  std::memset(ns_to_bs_index_ + 11, 3 << 1, 256 - 11);
  unsigned i = 0;
  // Indexes 0 to 4 stand alone; after them the classes widen by one each time: 5, then 6-7, then
  // 8-10. The table serves both the rows of bin_summ_ and those of see_.
  for (; i < 5; ++i) ns_to_index_[i] = static_cast<std::uint8_t>(i);
  for (unsigned m = i, k = 1; i < 260; ++i) {
    ns_to_index_[i] = static_cast<std::uint8_t>(m);
    if (--k == 0) k = (++m) - 4;
  }
  // With the shift already at kPeriodBits, see_update leaves this entry alone. Escapes may still
  // add to summ, but make_esc_freq does not read it for this entry.
  dummy_see_.shift = kPeriodBits;
  dummy_see_.summ = 0;
  dummy_see_.count = 64;
  restart_model();
}

PpmdModel::~PpmdModel() { std::free(heap_); }

void PpmdModel::swap_states(std::uint32_t a, std::uint32_t b) {
  std::uint8_t t[kStateSize];
  std::memcpy(t, heap_ + a, kStateSize);
  std::memcpy(heap_ + a, heap_ + b, kStateSize);
  std::memcpy(heap_ + b, t, kStateSize);
}

// ---- Sub-allocator ------------------------------------------------------

void PpmdModel::insert_node(std::uint32_t node, unsigned index) {
  // The links live inside the free block itself, so this overwrites its first 12 bytes; copy out
  // whatever is still needed beforehand.
  store32(node, kEmptyNode);
  store32(node + 4, free_list_[index]);
  store32(node + 8, units_of(index));
  free_list_[index] = node;
}

// The list must not be empty. The stamp stays in the block, so the caller has to overwrite the
// first bytes before another allocation can run glue_free_blocks.
std::uint32_t PpmdModel::remove_node(unsigned index) {
  std::uint32_t node = free_list_[index];
  free_list_[index] = load32(node + 4);
  return node;
}

// Keeps the front of the block for the caller and frees the tail. A tail that matches no class is
// cut in two: splitting 1 unit off 28 leaves 27, freed as 24 and 3. The second piece is under 4
// units, where the index is simply the unit count minus 1.
void PpmdModel::split_block(std::uint32_t block, unsigned old_index, unsigned new_index) {
  unsigned nu = units_of(old_index) - units_of(new_index);
  block += units_of(new_index) * kUnitSize;
  unsigned i = index_of(nu);
  if (units_of(i) != nu) {
    unsigned k = units_of(--i);
    insert_node(block + k * kUnitSize, nu - k - 1);
  }
  insert_node(block, i);
}

// Merges adjacent free blocks and sorts them into the lists again.
void PpmdModel::glue_free_blocks() {
  std::uint32_t head = 0;
  std::uint32_t prev_link = 0;  // 0: head itself, else the node whose next field links on
  auto set_link = [&](std::uint32_t v) {
    if (prev_link == 0)
      head = v;
    else
      store32(prev_link + 4, v);
  };

  // Merging walks every free block, so the next one waits until 8192 further requests have found
  // all lists empty.
  glue_count_ = 1 << 13;
  // Blocks up to lo_unit_ may all be free: a stamp of 0 there stops merging.
  // The order-0 context sits in the top unit, so no guard is needed above.
  if (lo_unit_ != hi_unit_) store32(lo_unit_, 0);

  for (unsigned i = 0; i < kNumIndexes; ++i) {
    std::uint32_t next = free_list_[i];
    free_list_[i] = 0;
    while (next != 0) {
      std::uint32_t node = next;
      // Zero units mark a block that an earlier one has absorbed. Its next field is still intact,
      // so the walk continues through it.
      if (load32(node + 8) != 0) {
        set_link(node);
        prev_link = node;
        for (;;) {
          std::uint32_t nu = load32(node + 8);
          std::uint32_t node2 = node + nu * kUnitSize;
          if (load32(node2) != kEmptyNode) break;
          // The count is 32 bits wide and may pass 128 units here; the second pass cuts it down.
          // The absorbed block may already be in the chain, which is why that pass skips zero
          // counts.
          store32(node + 8, nu + load32(node2 + 8));
          store32(node2 + 8, 0);
        }
      }
      next = load32(node + 4);
    }
  }
  set_link(0);

  while (head != 0) {
    std::uint32_t node = head;
    // Read the link before insert_node overwrites it.
    head = load32(node + 4);
    std::uint32_t nu = load32(node + 8);
    if (nu == 0) continue;
    // For example, 300 units become two blocks of 128 and one of 44.
    for (; nu > 128; nu -= 128, node += 128 * kUnitSize) insert_node(node, kNumIndexes - 1);
    unsigned i = index_of(nu);
    if (units_of(i) != nu) {
      unsigned k = units_of(--i);
      insert_node(node + k * kUnitSize, nu - k - 1);
    }
    insert_node(node, i);
  }
}

// Tries larger classes and splits the first block found. If there is none, it lowers units_start_
// into the gap above the text. Returns 0 when the gap is too small, and callers then restart the
// model. glue_count_ is 0 after a restart, so the first call merges at once.
std::uint32_t PpmdModel::alloc_units_rare(unsigned index) {
  if (glue_count_ == 0) {
    glue_free_blocks();
    if (free_list_[index] != 0) return remove_node(index);
  }
  unsigned i = index;
  do {
    if (++i == kNumIndexes) {
      std::uint32_t bytes = units_of(index) * kUnitSize;
      --glue_count_;
      if (units_start_ - text_ > bytes) return units_start_ -= bytes;
      return 0;
    }
  } while (free_list_[i] == 0);
  std::uint32_t block = remove_node(i);
  split_block(block, i, index);
  return block;
}

// Blocks of states grow upwards from lo_unit_ while contexts are taken downwards from hi_unit_, so
// both share one gap.
std::uint32_t PpmdModel::alloc_units(unsigned index) {
  if (free_list_[index] != 0) return remove_node(index);
  std::uint32_t bytes = units_of(index) * kUnitSize;
  if (bytes <= hi_unit_ - lo_unit_) {
    std::uint32_t block = lo_unit_;
    lo_unit_ += bytes;
    return block;
  }
  return alloc_units_rare(index);
}

std::uint32_t PpmdModel::alloc_context() {
  // Both ends move by whole units, so any difference leaves room for a context.
  if (hi_unit_ != lo_unit_) return hi_unit_ -= kUnitSize;
  if (free_list_[0] != 0) return remove_node(0);
  return alloc_units_rare(0);
}

// Returns the block to use from now on, which may differ from old_block. Moving into a free block
// of the smaller class releases the old one whole; otherwise its tail is split off in place.
std::uint32_t PpmdModel::shrink_units(std::uint32_t old_block, unsigned old_units, unsigned new_units) {
  unsigned i0 = index_of(old_units);
  unsigned i1 = index_of(new_units);
  if (i0 == i1) return old_block;
  if (free_list_[i1] != 0) {
    std::uint32_t block = remove_node(i1);
    std::memcpy(heap_ + block, heap_ + old_block, new_units * kUnitSize);
    insert_node(old_block, i0);
    return block;
  }
  split_block(old_block, i0, i1);
  return old_block;
}

// ---- Model --------------------------------------------------------------

void PpmdModel::restart_model() {
  std::memset(free_list_, 0, sizeof(free_list_));
  text_ = align_offset_;
  hi_unit_ = text_ + size_;
  // Seven eighths of the memory, in whole units, go to contexts and states, the rest to the text.
  // With 1048576 bytes that is 10922 * 7 * 12 = 917448 for units and 131128 for text.
  lo_unit_ = units_start_ = hi_unit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
  glue_count_ = 0;

  order_fall_ = max_order_;
  // Order 6 gives -7, and orders of 12 or more give -13. While run_length_ is negative, bin_summ
  // uses the upper half of its columns.
  run_length_ = init_rl_ = -static_cast<std::int32_t>(max_order_ < 12 ? max_order_ : 12) - 1;
  prev_success_ = 0;

  hi_unit_ -= kUnitSize;
  min_context_ = max_context_ = hi_unit_;
  set_suffix(min_context_, 0);
  num_stats(min_context_) = 255;
  flags(min_context_) = 0;
  // 256 symbols of frequency 1, plus 1 for the escape.
  set_summ_freq(min_context_, 256 + 1);
  found_state_ = lo_unit_;
  set_stats(min_context_, lo_unit_);
  for (unsigned i = 0; i < 256; ++i) {
    std::uint32_t s = lo_unit_ + i * kStateSize;
    symbol(s) = static_cast<std::uint8_t>(i);
    freq(s) = 1;
    set_successor(s, 0);
  }
  lo_unit_ += (256 / 2) * kUnitSize;

  // Each row of binary probabilities serves a class of frequencies; it
  // starts from the escape estimate of the class's highest frequency.
  for (unsigned m = 0, i = 0; m < 25; ++m) {
    while (ns_to_index_[i] == m) ++i;
    for (unsigned k = 0; k < 8; ++k) {
      auto val = static_cast<std::uint16_t>(kBinScale - kInitBinEsc[k] / (i + 1));
      // The eight start values repeat across the row, so columns that differ in flags or run
      // length begin equal and diverge as they adapt.
      for (unsigned col = 0; col < 64; col += 8) bin_summ_[m][k + col] = val;
    }
  }
  // Likewise each row of escape estimators serves a class of symbol counts
  // and starts from the estimate for the class's largest count.
  for (unsigned m = 0, i = 0; m < 24; ++m) {
    while (ns_to_index_[i + 3] == m + 3) ++i;
    for (unsigned k = 0; k < 32; ++k) {
      See& s = see_[m][k];
      s.shift = kPeriodBits - 4;
      // Shifting back by s.shift yields 2 * i + 5 as the first estimate. In row 0, i ends at 1, so
      // summ is 56 and the estimate 7.
      s.summ = static_cast<std::uint16_t>((2 * i + 5) << s.shift);
      s.count = 7;
    }
  }
}

// Turns the text position in found_state_'s successor into real contexts. It climbs the suffix
// links collecting the states that share this position, then builds one single-symbol context for
// each. skip leaves found_state_ out; s1, if not 0, is its symbol's state in the first suffix,
// already located. Returns the longest context, or 0 when memory runs out.
std::uint32_t PpmdModel::create_successors(bool skip, std::uint32_t s1, std::uint32_t c) {
  const std::uint32_t up_branch = successor(found_state_);
  const std::uint8_t found_symbol = symbol(found_state_);
  std::uint32_t ps[kPpmdMaxOrder + 1];
  unsigned num_ps = 0;
  if (!skip) ps[num_ps++] = found_state_;

  while (suffix(c)) {
    std::uint32_t s;
    c = suffix(c);
    if (s1) {
      s = s1;
      s1 = 0;
    } else if (num_stats(c) != 0) {
      // There is no end check: a shorter context holds every symbol of the longer ones that link
      // to it.
      for (s = stats(c); symbol(s) != found_symbol; s += kStateSize) {
      }
      // Staying this far below kMaxFreq means no rescale is needed on this path.
      if (freq(s) < kMaxFreq - 9) {
        ++freq(s);
        set_summ_freq(c, summ_freq(c) + 1);
      }
    } else {
      s = one_state(c);
      freq(s) = static_cast<std::uint8_t>(freq(s) + (num_stats(suffix(c)) == 0 && freq(s) < 24));
    }
    std::uint32_t next = successor(s);
    // This state already leads elsewhere, to the context that becomes the suffix of the new ones.
    if (next != up_branch) {
      c = next;
      if (num_ps == 0) return c;
      break;
    }
    if (num_ps == kPpmdMaxOrder + 1) return 0;  // cannot happen: the chain is at most the model order
    ps[num_ps++] = s;
  }

  // The text byte at the shared position is the one symbol of each new context, and the position
  // after it becomes that symbol's successor.
  const std::uint8_t up_symbol = heap_[up_branch];
  const std::uint32_t up_successor = up_branch + 1;
  const auto new_flags = static_cast<std::uint8_t>(0x10 * (found_symbol >= 0x40) + 0x08 * (up_symbol >= 0x40));
  std::uint8_t up_freq;
  if (num_stats(c) == 0) {
    up_freq = freq(one_state(c));
  } else {
    std::uint32_t s;
    for (s = stats(c); symbol(s) != up_symbol; s += kStateSize) {
    }
    // Estimates the start frequency from the symbol's share in c. With frequency 11, summ_freq 30
    // and num_stats 4, cf is 10 and s0 is 16; 20 exceeds 16, so up_freq is 1 + 39 / 16 = 3.
    std::uint32_t cf = freq(s) - 1u;
    std::uint32_t s0 = summ_freq(c) - num_stats(c) - cf;
    if (s0 == 0) s0 = 1;  // a model of this variant never gets here; no division by zero regardless
    up_freq = static_cast<std::uint8_t>(1 + ((2 * cf <= s0) ? (5 * cf > s0) : ((cf + 2 * s0 - 3) / s0)));
  }

  // Works from the last collected state back to the first, so that each new context can name the
  // shorter one just built as its suffix.
  do {
    std::uint32_t c1 = alloc_context();
    if (!c1) return 0;
    num_stats(c1) = 0;
    flags(c1) = new_flags;
    symbol(one_state(c1)) = up_symbol;
    freq(one_state(c1)) = up_freq;
    set_successor(one_state(c1), up_successor);
    set_suffix(c1, c);
    set_successor(ps[--num_ps], c1);
    c = c1;
  } while (num_ps != 0);
  return c;
}

// Handles a found state without a successor. It and the suffix states that also lack one get the
// current text position, and order_fall_ grows with each. Returns the successor of the first
// suffix state that has one, the order-0 context if the chain ends, or 0 when memory runs out.
std::uint32_t PpmdModel::reduce_order(std::uint32_t s1, std::uint32_t c) {
  std::uint32_t s = 0;
  const std::uint32_t c1 = c;
  const std::uint32_t up_branch = text_;
  const std::uint8_t found_symbol = symbol(found_state_);

  set_successor(found_state_, up_branch);
  ++order_fall_;
  for (;;) {
    if (s1) {
      c = suffix(c);
      s = s1;
      s1 = 0;
    } else {
      if (!suffix(c)) return c;
      c = suffix(c);
      if (num_stats(c)) {
        s = stats(c);
        while (symbol(s) != found_symbol) s += kStateSize;
        if (freq(s) < kMaxFreq - 9) {
          freq(s) = static_cast<std::uint8_t>(freq(s) + 2);
          set_summ_freq(c, summ_freq(c) + 2);
        }
      } else {
        s = one_state(c);
        freq(s) = static_cast<std::uint8_t>(freq(s) + (freq(s) < 32));
      }
    }
    if (successor(s)) break;
    set_successor(s, up_branch);
    ++order_fall_;
  }

  // The successor is still a text position. create_successors takes its symbol and position from
  // found_state_, so s stands in for it during the call.
  if (successor(s) <= up_branch) {
    std::uint32_t kept = found_state_;
    found_state_ = s;
    set_successor(s, create_successors(false, 0, c));
    found_state_ = kept;
  }
  // The full order is reached again, so the text byte just added is not needed. update_model does
  // not take it back a second time, because there max_context_ equals min_context_.
  if (order_fall_ == 1 && c1 == max_context_) {
    set_successor(found_state_, successor(s));
    --text_;
  }
  return successor(s);
}

// Runs after found_state_ has been credited in min_context_. It credits the same symbol in the
// suffix, settles the successor, then adds the symbol to each context from max_context_ down to
// min_context_, which were escaped from or skipped. Any failed allocation restarts the model and
// abandons the rest of the update.
void PpmdModel::update_model() {
  const std::uint32_t fs = found_state_;
  std::uint32_t f_successor = successor(fs);
  const unsigned f_freq = freq(fs);
  const std::uint8_t f_symbol = symbol(fs);
  std::uint32_t s = 0;

  if (f_freq < kMaxFreq / 4 && suffix(min_context_) != 0) {
    std::uint32_t c = suffix(min_context_);
    if (num_stats(c) == 0) {
      s = one_state(c);
      if (freq(s) < 32) ++freq(s);
    } else {
      s = stats(c);
      if (symbol(s) != f_symbol) {
        do {
          s += kStateSize;
        } while (symbol(s) != f_symbol);
        // Moves the symbol one place forward, so frequent ones are found sooner. s must follow,
        // since it is passed on as s1.
        if (freq(s) >= freq(s - kStateSize)) {
          swap_states(s, s - kStateSize);
          s -= kStateSize;
        }
      }
      if (freq(s) < kMaxFreq - 9) {
        freq(s) = static_cast<std::uint8_t>(freq(s) + 2);
        set_summ_freq(c, summ_freq(c) + 2);
      }
    }
  }

  std::uint32_t c = max_context_;
  // At full order the context cannot grow longer, so the successor is built from the suffix and no
  // text is stored.
  if (order_fall_ == 0 && f_successor) {
    std::uint32_t cs = create_successors(true, s, min_context_);
    if (cs == 0) {
      restart_model();
      return;
    }
    set_successor(fs, cs);
    max_context_ = cs;
    return;
  }

  heap_[text_++] = f_symbol;
  // The position after the new byte serves as successor for the added states until a context is
  // needed there.
  std::uint32_t next = text_;
  if (text_ >= units_start_) {
    restart_model();
    return;
  }

  if (!f_successor) {
    std::uint32_t cs = reduce_order(s, min_context_);
    if (cs == 0) {
      restart_model();
      return;
    }
    f_successor = cs;
  } else if (f_successor < units_start_) {
    std::uint32_t cs = create_successors(false, s, min_context_);
    if (cs == 0) {
      restart_model();
      return;
    }
    set_successor(fs, cs);
    f_successor = cs;
  }

  // Back at full order, the added states can link straight to the real context, and the stored
  // byte is dropped.
  if (--order_fall_ == 0) {
    next = f_successor;
    text_ -= (max_context_ != min_context_);
  }

  const unsigned ns = num_stats(min_context_);
  // The sum is meaningless for a single-symbol min_context_, but then it equals max_context_ and
  // the loop below does not run.
  const std::uint32_t s0 = summ_freq(min_context_) - ns - f_freq;
  const auto flag = static_cast<std::uint8_t>(0x08 * (f_symbol >= 0x40));

  for (; c != min_context_; c = suffix(c)) {
    const unsigned ns1 = num_stats(c);
    if (ns1 != 0) {
      if ((ns1 & 1) != 0) {
        // The symbols fill their units: grow by one.
        unsigned old_nu = (ns1 + 1) >> 1;
        unsigned i = index_of(old_nu);
        // A class may have room to spare: 5 and 6 units share one, so nothing moves.
        if (i != index_of(old_nu + 1)) {
          std::uint32_t block = alloc_units(i + 1);
          if (!block) {
            restart_model();
            return;
          }
          std::uint32_t old_block = stats(c);
          // Copy before insert_node, which writes its links over the old states.
          std::memcpy(heap_ + block, heap_ + old_block, old_nu * kUnitSize);
          insert_node(old_block, i);
          set_stats(c, block);
        }
      }
      set_summ_freq(c, summ_freq(c) + (3 * ns1 + 1 < ns));
    } else {
      std::uint32_t s2 = alloc_units(0);
      if (!s2) {
        restart_model();
        return;
      }
      // The single state overlaps the summ_freq and stats fields, so it must leave before either
      // is set.
      copy_state(s2, one_state(c));
      set_stats(c, s2);
      // Below 30 the frequency doubles, so 29 becomes 58; from 30 on it is set to 120.
      if (freq(s2) < kMaxFreq / 4 - 1)
        freq(s2) = static_cast<std::uint8_t>(freq(s2) << 1);
      else
        freq(s2) = kMaxFreq - 4;
      set_summ_freq(c, freq(s2) + init_esc_ + (ns > 2));
    }

    // Weighs the symbol's share in min_context_ against this context. With f_freq 5, summ_freq 20
    // and s0 30, cf is 260 and sf is 50; 260 is below 300 but above 200, so the symbol starts at
    // 3.
    std::uint32_t cf = 2 * f_freq * (summ_freq(c) + 6u);
    const std::uint32_t sf = s0 + summ_freq(c);
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf) + (cf >= 4 * sf);
      set_summ_freq(c, summ_freq(c) + 4);
    } else {
      cf = 4 + (cf > 9 * sf) + (cf > 12 * sf) + (cf > 15 * sf);
      set_summ_freq(c, summ_freq(c) + cf);
    }
    std::uint32_t added = stats(c) + (ns1 + 1) * kStateSize;
    set_successor(added, next);
    symbol(added) = f_symbol;
    freq(added) = static_cast<std::uint8_t>(cf);
    flags(c) |= flag;
    num_stats(c) = static_cast<std::uint8_t>(ns1 + 1);
  }
  max_context_ = min_context_ = f_successor;
}

// Halves the frequencies of min_context_, keeping them sorted, and drops symbols that reach 0. The
// block may move or disappear, so found_state_ is set anew and older state offsets must not be
// used afterwards.
void PpmdModel::rescale() {
  const std::uint32_t mc = min_context_;
  const std::uint32_t first = stats(mc);
  std::uint32_t s = found_state_;

  // The found symbol moves to the front.
  if (s != first) {
    std::uint8_t tmp[kStateSize];
    std::memcpy(tmp, heap_ + s, kStateSize);
    std::memmove(heap_ + first + kStateSize, heap_ + first, s - first);
    std::memcpy(heap_ + first, tmp, kStateSize);
    s = first;
  }
  unsigned esc_freq = summ_freq(mc) - freq(s);
  freq(s) = static_cast<std::uint8_t>(freq(s) + 4);
  // Below full order the halving rounds up, so a frequency of 1 survives. Shorter contexts
  // therefore keep their symbols, which the unbounded searches along suffix links rely on.
  const unsigned adder = order_fall_ != 0;
  freq(s) = static_cast<std::uint8_t>((freq(s) + adder) >> 1);
  unsigned sum_freq = freq(s);

  unsigned i = num_stats(mc);
  do {
    s += kStateSize;
    esc_freq -= freq(s);
    freq(s) = static_cast<std::uint8_t>((freq(s) + adder) >> 1);
    sum_freq += freq(s);
    if (freq(s) > freq(s - kStateSize)) {
      // Keep the list sorted by frequency.
      std::uint8_t tmp[kStateSize];
      std::memcpy(tmp, heap_ + s, kStateSize);
      std::uint32_t s1 = s;
      do {
        copy_state(s1, s1 - kStateSize);
        s1 -= kStateSize;
      } while (s1 != first && tmp[1] > freq(s1 - kStateSize));
      std::memcpy(heap_ + s1, tmp, kStateSize);
    }
  } while (--i);

  // The list is sorted, so checking its last state is enough.
  if (freq(s) == 0) {
    // Drop the symbols whose frequency fell to zero.
    const unsigned old_ns = num_stats(mc);
    do {
      ++i;
      s -= kStateSize;
    } while (freq(s) == 0);
    esc_freq += i;
    num_stats(mc) = static_cast<std::uint8_t>(num_stats(mc) - i);
    if (num_stats(mc) == 0) {
      std::uint8_t tmp[kStateSize];
      std::memcpy(tmp, heap_ + first, kStateSize);
      // The quotient is rounded up and capped at 41: frequency 60 with esc_freq 4 gives 123 / 4 =
      // 30.
      unsigned f = (2 * tmp[1] + esc_freq - 1) / esc_freq;
      tmp[1] = static_cast<std::uint8_t>(f > kMaxFreq / 3 ? kMaxFreq / 3 : f);
      insert_node(first, index_of((old_ns + 2) >> 1));
      flags(mc) = static_cast<std::uint8_t>((flags(mc) & 0x10) + 0x08 * (tmp[0] >= 0x40));
      found_state_ = one_state(mc);
      std::memcpy(heap_ + found_state_, tmp, kStateSize);
      return;
    }
    unsigned n0 = (old_ns + 2) >> 1;
    unsigned n1 = (num_stats(mc) + 2u) >> 1;
    if (n0 != n1) set_stats(mc, shrink_units(first, n0, n1));
    flags(mc) &= ~0x08;
    s = stats(mc);
    flags(mc) |= 0x08 * (symbol(s) >= 0x40);
    i = num_stats(mc);
    do {
      s += kStateSize;
      flags(mc) |= 0x08 * (symbol(s) >= 0x40);
    } while (--i);
  }
  // The escape share is halved too, rounding up: 7 becomes 4.
  set_summ_freq(mc, sum_freq + esc_freq - (esc_freq >> 1));
  flags(mc) |= 0x04;
  found_state_ = stats(mc);
}

// At full order with a real context as successor, the step is a plain move; otherwise update_model
// must build or link something first.
void PpmdModel::next_context() {
  std::uint32_t c = successor(found_state_);
  if (order_fall_ == 0 && c >= units_start_) {
    min_context_ = max_context_ = c;
  } else {
    update_model();
    min_context_ = max_context_;
  }
}

void PpmdModel::update1() {
  std::uint32_t s = found_state_;
  freq(s) = static_cast<std::uint8_t>(freq(s) + 4);
  set_summ_freq(min_context_, summ_freq(min_context_) + 4);
  // Without a swap the frequency is no higher than its neighbour's, so the limit needs checking
  // only after one.
  if (freq(s) > freq(s - kStateSize)) {
    swap_states(s, s - kStateSize);
    found_state_ = s -= kStateSize;
    if (freq(s) > kMaxFreq) rescale();
  }
  next_context();
}

void PpmdModel::update1_0() {
  // Measured before the increments: success means the symbol held at least half of the total.
  prev_success_ = 2u * freq(found_state_) >= summ_freq(min_context_);
  run_length_ += static_cast<std::int32_t>(prev_success_);
  set_summ_freq(min_context_, summ_freq(min_context_) + 4);
  freq(found_state_) = static_cast<std::uint8_t>(freq(found_state_) + 4);
  if (freq(found_state_) > kMaxFreq) rescale();
  next_context();
}

void PpmdModel::update_bin() {
  // 196 is the last useful value: index 195 is where row 24, the final row of bin_summ_, begins.
  freq(found_state_) = static_cast<std::uint8_t>(freq(found_state_) + (freq(found_state_) < 196));
  prev_success_ = 1;
  ++run_length_;
  next_context();
}

// For a symbol found after an escape. It calls update_model directly because the longer contexts
// still lack the symbol.
void PpmdModel::update2() {
  set_summ_freq(min_context_, summ_freq(min_context_) + 4);
  freq(found_state_) = static_cast<std::uint8_t>(freq(found_state_) + 4);
  if (freq(found_state_) > kMaxFreq) rescale();
  run_length_ = init_rl_;
  update_model();
  min_context_ = max_context_;
}

// The column is a sum of separate bits: prev_success_ in bit 0, the suffix's symbol count in bits
// 1 and 2, flags 0x08 and 0x10, and 0x20 for a negative run_length_. It therefore stays below 64.
std::uint16_t& PpmdModel::bin_summ() {
  const std::uint32_t mc = min_context_;
  return bin_summ_[ns_to_index_[freq(one_state(mc)) - 1u]]
                  [ns_to_bs_index_[num_stats(suffix(mc))] + prev_success_ + flags(mc) +
                   ((run_length_ >> 26) & 0x20)];
}

// Expects a context with at least two symbols. The estimate is taken out of summ here, and an
// escape later adds back the whole total, so summ sinks on hits and rises on escapes.
PpmdModel::See* PpmdModel::make_esc_freq(unsigned num_masked, std::uint32_t& esc_freq) {
  const std::uint32_t mc = min_context_;
  const unsigned ns = num_stats(mc);
  // With all 256 symbols present, only the end mark can escape, so the smallest frequency will do.
  if (ns == 0xFF) {
    esc_freq = 1;
    return &dummy_see_;
  }
  See* see = &see_[ns_to_index_[ns + 2] - 3u]
                  [(summ_freq(mc) > 11 * (ns + 1)) + 2 * (2 * ns < num_stats(suffix(mc)) + num_masked) +
                   flags(mc)];
  unsigned r = see->summ >> see->shift;
  see->summ = static_cast<std::uint16_t>(see->summ - r);
  esc_freq = r + (r == 0);
  return see;
}

namespace {
// Doubling summ while raising the shift keeps the estimate but makes it adapt more slowly. From
// shift 3, the seventh hit moves to shift 4 and sets count to 3 << 3 = 24.
void see_update(auto* see) {
  if (see->shift < kPeriodBits && --see->count == 0) {
    see->summ = static_cast<std::uint16_t>(see->summ << 1);
    see->count = static_cast<std::uint8_t>(3 << see->shift++);
  }
}
}  // namespace

void PpmdModel::encode_symbol(PpmdRangeEncoder& rc, int sym) {
  std::uint8_t* mask = char_mask_;
  if (num_stats(min_context_) != 0) {
    std::uint32_t s = stats(min_context_);
    const unsigned total = summ_freq(min_context_);
    if (symbol(s) == sym) {
      rc.encode(0, freq(s), total);
      found_state_ = s;
      update1_0();
      return;
    }
    prev_success_ = 0;
    unsigned sum = freq(s);
    unsigned i = num_stats(min_context_);
    do {
      s += kStateSize;
      if (symbol(s) == sym) {
        rc.encode(sum, freq(s), total);
        found_state_ = s;
        update1();
        return;
      }
      sum += freq(s);
    } while (--i);
    // Mask bytes are 0xFF for symbols still possible and 0 for excluded ones, so ANDing with a
    // frequency keeps or removes it.
    std::memset(mask, 0xFF, 256);
    mask[symbol(s)] = 0;
    i = num_stats(min_context_);
    do {
      s -= kStateSize;
      mask[symbol(s)] = 0;
    } while (--i);
    rc.encode(sum, total - sum, total);
  } else {
    std::uint16_t& prob = bin_summ();
    std::uint32_t s = one_state(min_context_);
    if (symbol(s) == sym) {
      rc.encode_bit_0(prob);
      // Adapt before update_bin, which may restart the model and refill the table prob refers to.
      prob = static_cast<std::uint16_t>(prob + (1u << kIntBits) - mean_of(prob));
      found_state_ = s;
      update_bin();
      return;
    }
    rc.encode_bit_1(prob);
    prob = static_cast<std::uint16_t>(prob - mean_of(prob));
    init_esc_ = kExpEscape[prob >> 10];
    std::memset(mask, 0xFF, 256);
    mask[symbol(s)] = 0;
    prev_success_ = 0;
  }

  for (;;) {
    // A suffix with the same number of symbols holds just the excluded ones, so it is passed over
    // without coding anything.
    const unsigned num_masked = num_stats(min_context_);
    do {
      ++order_fall_;
      if (!suffix(min_context_)) return;  // the end mark: escaped out of order 0
      min_context_ = suffix(min_context_);
    } while (num_stats(min_context_) == num_masked);

    std::uint32_t esc_freq;
    auto* see = make_esc_freq(num_masked, esc_freq);
    std::uint32_t s = stats(min_context_);
    unsigned sum = 0;
    unsigned i = num_stats(min_context_) + 1u;
    do {
      const unsigned cur = symbol(s);
      if (static_cast<int>(cur) == sym) {
        const unsigned low = sum;
        const std::uint32_t found = s;
        // The scan goes on past the match because the coder needs the full total of the symbols
        // not excluded.
        do {
          sum += freq(s) & mask[symbol(s)];
          s += kStateSize;
        } while (--i);
        rc.encode(low, freq(found), sum + esc_freq);
        // Must precede update2, since a restart there resets the estimators.
        see_update(see);
        found_state_ = found;
        update2();
        return;
      }
      sum += freq(s) & mask[cur];
      mask[cur] = 0;
      s += kStateSize;
    } while (--i);

    rc.encode(sum, esc_freq, sum + esc_freq);
    see->summ = static_cast<std::uint16_t>(see->summ + sum + esc_freq);
  }
}

int PpmdModel::decode_symbol(PpmdRangeDecoder& rc) {
  std::uint8_t* mask = char_mask_;
  if (num_stats(min_context_) != 0) {
    std::uint32_t s = stats(min_context_);
    const unsigned total = summ_freq(min_context_);
    const std::uint32_t count = rc.threshold(total);
    unsigned hi = freq(s);
    if (count < hi) {
      rc.decode(0, hi);
      found_state_ = s;
      // Read the symbol first: the update may move the state or restart the model.
      const int sym = symbol(s);
      update1_0();
      return sym;
    }
    prev_success_ = 0;
    unsigned i = num_stats(min_context_);
    do {
      s += kStateSize;
      hi += freq(s);
      if (hi > count) {
        rc.decode(hi - freq(s), freq(s));
        found_state_ = s;
        const int sym = symbol(s);
        update1();
        return sym;
      }
    } while (--i);
    // Counts from hi up to total are the escape; anything higher cannot come from a valid stream.
    if (count >= total) return kPpmdDataError;
    rc.decode(hi, total - hi);
    std::memset(mask, 0xFF, 256);
    mask[symbol(s)] = 0;
    i = num_stats(min_context_);
    do {
      s -= kStateSize;
      mask[symbol(s)] = 0;
    } while (--i);
  } else {
    std::uint16_t& prob = bin_summ();
    if (rc.decode_bit(prob) == 0) {
      prob = static_cast<std::uint16_t>(prob + (1u << kIntBits) - mean_of(prob));
      found_state_ = one_state(min_context_);
      const int sym = symbol(found_state_);
      update_bin();
      return sym;
    }
    prob = static_cast<std::uint16_t>(prob - mean_of(prob));
    init_esc_ = kExpEscape[prob >> 10];
    std::memset(mask, 0xFF, 256);
    mask[symbol(one_state(min_context_))] = 0;
    prev_success_ = 0;
  }

  std::uint32_t ps[256];
  for (;;) {
    const unsigned num_masked = num_stats(min_context_);
    do {
      ++order_fall_;
      if (!suffix(min_context_)) return kPpmdEndMark;
      min_context_ = suffix(min_context_);
    } while (num_stats(min_context_) == num_masked);

    unsigned hi = 0;
    std::uint32_t s = stats(min_context_);
    // Both counts are one less than the number of symbols, so the difference is exact and ends the
    // scan below.
    const unsigned num = num_stats(min_context_) - num_masked;
    unsigned n = 0;
    do {
      const unsigned k = mask[symbol(s)];
      hi += freq(s) & k;
      // Written each time, but n advances only for symbols not excluded, so an excluded one is
      // overwritten.
      ps[n] = s;
      s += kStateSize;
      n += k & 1;
    } while (n != num);

    std::uint32_t freq_sum;
    auto* see = make_esc_freq(num_masked, freq_sum);
    freq_sum += hi;
    const std::uint32_t count = rc.threshold(freq_sum);
    if (count < hi) {
      unsigned k = 0;
      hi = 0;
      for (;;) {
        hi += freq(ps[k]);
        if (hi > count) break;
        ++k;
      }
      s = ps[k];
      rc.decode(hi - freq(s), freq(s));
      see_update(see);
      found_state_ = s;
      const int sym = symbol(s);
      update2();
      return sym;
    }
    if (count >= freq_sum) return kPpmdDataError;
    rc.decode(hi, freq_sum - hi);
    // freq_sum equals the encoder's sum + esc_freq, which keeps both estimators in step.
    see->summ = static_cast<std::uint16_t>(see->summ + freq_sum);
    for (unsigned k = 0; k < n; ++k) mask[symbol(ps[k])] = 0;
  }
}

}  // namespace quobra
