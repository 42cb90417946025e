#pragma once
// Maximum-mode planning: the gathered entries are split into a binary and a
// text class (from the prescan), each class is ordered so that files of one
// kind lie together and cut into at most eight groups of about equal weight,
// and every group gets the coder of its block: LZMA2 for binary groups, PPMd
// or LZMA2 for the text groups, chosen once by compressing a sample both ways.
// Runs on the calling thread apart from the prescan threads it starts.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "adders/input_gathering.h"
#include "adders/prescan.h"
#include "engine/codec_spec.h"
#include "job/command_error.h"
#include "util/io_error.h"

namespace quobra {

// One block of the block stream: entry indices in stored order and its coder.
struct PlannedGroup {
  std::vector<std::size_t> entries;
  CodecSpec codec = 0;
};

struct MaximumPlan {
  std::vector<PlannedGroup> groups;  // binary groups first, then text groups; at most 16
};

inline constexpr std::uint64_t kGroupWeightUnit = 8388608;          // one group per full 8 MiB
inline constexpr std::uint64_t kClassDictionaryBudget = 1610612736;  // 11 x k x D stays below this
inline constexpr std::size_t kMaxGroupsPerClass = 8;
inline constexpr std::size_t kTrialSampleLimit = 4194304;

// The smallest of 1..64 MiB (powers of two) holding x; 128 MiB above 64 MiB.
std::uint32_t dictionary_ladder(std::uint64_t x);

// Prescans, classifies, sorts, splits and chooses coders; prints one line
// per group unless quiet. Fails only with "Cancelled." (or when a prescan
// thread cannot run).
std::expected<MaximumPlan, CommandError> plan_maximum_groups(const std::vector<AddEntry>& entries, bool quiet,
                                                             bool recompression, std::uint64_t threads);

// The planning steps after the prescan, for given prescan results (the
// planner's own core; tests feed it made-up results).
MaximumPlan plan_from_prescan(const std::vector<AddEntry>& entries, const std::vector<PrescanResult>& prescan,
                              bool quiet, std::uint64_t threads);

// Stable sort by: folders first, extension, lower-cased file name, stored name.
void sort_for_grouping(std::vector<std::size_t>& indices, const std::vector<AddEntry>& entries);

// Consecutive, non-empty runs of `indices`, at most k, of about equal weight.
std::vector<std::vector<std::size_t>> split_into_groups(const std::vector<std::size_t>& indices,
                                                        const std::vector<std::uint64_t>& weights, std::size_t k);

// The text sample: four passes over the sorted text class, 1 MiB each, pass
// q starting at the class's entry count x q / 4. A pass that reaches a file
// the sample already holds part of continues after those bytes, and skips a
// file it holds whole, so no byte of a file is in the sample twice: at most
// the class's own bytes, and at most kTrialSampleLimit of them. Files that
// cannot be opened or read contribute nothing (or what was read before the
// error).
std::vector<std::uint8_t> build_trial_sample(const std::vector<std::size_t>& text_class,
                                             const std::vector<AddEntry>& entries);

// Bytes a block stream holding only `sample` as one block coded with `spec`
// would take (header, frames, block end, stream end); nothing is stored.
IoResult<std::uint64_t> trial_compress(std::span<const std::uint8_t> sample, CodecSpec spec);

// The text coder from the two trial results: LZMA2 only when both succeeded
// and it is smaller. A PPMd trial that failed because this build cannot
// start a PPMd coder at all gives LZMA2, so that the plan stays writable.
CodecSpec choose_text_codec(const IoResult<std::uint64_t>& ppmd_size, const IoResult<std::uint64_t>& lzma2_size,
                            CodecSpec ppmd, CodecSpec lzma2);

// PPMd memory for a text group of average weight `average`.
std::uint32_t ppmd_memory_for(std::uint64_t average);

// "LZMA2, {} MiB dictionary", "PPMd order {}, {} MiB" or "zstd {}".
std::string describe_codec(CodecSpec spec);

}  // namespace quobra
