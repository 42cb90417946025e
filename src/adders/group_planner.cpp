/*
 * Plans how the entries are divided into blocks and which codec packs each block. A threaded
 * prescan gives every entry a weight and a text flag; the two classes are then sorted so that
 * similar names are neighbours and cut into consecutive groups of roughly equal weight. Binary
 * groups get an LZMA2 dictionary fitted to their own weight, while all text groups share the codec
 * that wins a trial on a sample of the text files. Groups hold indices into the entries vector, so
 * it must keep its order as long as the plan is used.
 */
#include "adders/group_planner.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <limits>
#include <thread>
#include <tuple>

#include <fmt/format.h>

#include "engine/block_writer.h"
#include "util/file_io.h"
#include "util/path_parts.h"
#include "util/progress_state.h"
#include "util/stdout_text.h"

namespace quobra {

namespace {

constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint64_t kMaxDictionary = 134217728;
constexpr std::size_t kMaxPrescanThreads = 16;
constexpr std::size_t kSamplePasses = 4;
// Each pass adds at most a quarter of the limit, so all four together stay within it.
constexpr std::uint64_t kSamplePassBytes = kTrialSampleLimit / kSamplePasses;

CodecSpec binary_codec(std::uint32_t dictionary) { return lzma2_codec(dictionary, 3, 0, 2); }
CodecSpec text_lzma2_codec(std::uint32_t dictionary) { return lzma2_codec(dictionary, 4, 0, 0); }

// Compares before adding, so the sum cannot wrap: the largest value less 1, plus 5, gives the
// largest value. A wrapped sum would make a huge class look small.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t weight_sum(const std::vector<std::size_t>& indices, const std::vector<std::uint64_t>& weights) {
  std::uint64_t sum = 0;
  for (std::size_t i : indices) sum = add_saturating(sum, weights[i]);
  return sum;
}

// The smallest of four limits. A class weighing 5 units with 8 threads and 3 members gets no more
// than 3 groups. Callers pass a class with members and at least one thread, because they divide by
// the result.
std::size_t class_group_count(std::uint64_t class_weight, std::uint64_t threads, std::size_t members) {
  const std::uint64_t g = std::max<std::uint64_t>(1, class_weight / kGroupWeightUnit);
  return static_cast<std::size_t>(
      std::min({static_cast<std::uint64_t>(kMaxGroupsPerClass), threads, g, static_cast<std::uint64_t>(members)}));
}

// The budget is shared by the k groups, each charged 11 times its dictionary, so twice as many
// groups halve the cap. k must not be 0.
std::uint64_t class_dictionary_cap(std::size_t k) { return kClassDictionaryBudget / (11 * static_cast<std::uint64_t>(k)); }

void print_out(const std::string& text) { (void)write_stdout_text(text); }

// Counts what a block coder would write, keeping nothing.
class CountingWriter : public ByteWriter {
 public:
  IoResult<void> write_all(std::span<const std::uint8_t> data) override {
    count_ += data.size();
    return {};
  }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t count_ = 0;
};

// The lower-case strings are owned, but stored_name is a view into the AddEntry, so the entries
// must outlive the keys. `position` is the place before sorting and settles ties; `index` is what
// the sorted list hands back.
struct SortKey {
  bool file;  // folders (false) first
  std::string extension;
  std::string lower_name;
  std::string_view stored_name;
  std::size_t position;
  std::size_t index;
};

SortKey sort_key_of(const AddEntry& entry, std::size_t position, std::size_t index) {
  std::string_view stored = entry.entry_name;
  std::string lower(path_last_component(stored));
  // Changes ASCII letters alone, so the order does not depend on the locale and the bytes of other
  // UTF-8 characters stay as they are.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string extension;
  std::size_t dot = lower.rfind('.');
  // "photo.jpg" gives "jpg". A name without a dot, one whose last dot comes first such as
  // ".profile", and one ending in a dot have no extension.
  if (dot != std::string::npos && dot != 0 && dot + 1 != lower.size()) extension = lower.substr(dot + 1);
  return {!entry.folder, std::move(extension), std::move(lower), stored, position, index};
}

// Byte-wise unsigned comparison; a prefix sorts first.
int compare_bytes(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Without the casts, bytes from 0x80 up would sort before ASCII wherever char is signed, and
    // the order would differ between platforms.
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Comparing extensions before names brings files of one type together, where they can share a
// dictionary. Files without an extension lead, as an empty string sorts first. The position
// decides last, so no two keys are equal and the same input gives the same order.
bool key_less(const SortKey& a, const SortKey& b) {
  if (a.file != b.file) return !a.file;
  if (int c = compare_bytes(a.extension, b.extension)) return c < 0;
  if (int c = compare_bytes(a.lower_name, b.lower_name)) return c < 0;
  if (int c = compare_bytes(a.stored_name, b.stored_name)) return c < 0;
  return a.position < b.position;
}

// How much of one file of the text class the sample holds so far: its first
// `taken` bytes, and whether the file has nothing more to give (its end was
// reached, or it could not be opened or read).
struct SampleCursor {
  std::uint64_t taken = 0;
  bool finished = false;
};

// Appends the file's bytes after those the sample already holds, at most
// `quota_end - sample.size()` of them. A file is never read twice over the
// same bytes: a sample that repeats itself lets LZMA2's dictionary win the
// trial on a match the real data does not have.
void append_file_part(const std::string& path, SampleCursor& cursor, std::vector<std::uint8_t>& sample,
                      std::size_t quota_end) {
  auto file = open_for_reading(path);
  if (!file) {
    cursor.finished = true;
    return;
  }
  // The file is opened anew for each part, so a later part has to skip what the sample already
  // holds.
  if (cursor.taken > 0 && ::lseek(file->get(), static_cast<off_t>(cursor.taken), SEEK_SET) < 0) {
    cursor.finished = true;
    return;
  }
  FdReader reader(file->get());  // retries interrupted reads
  while (sample.size() < quota_end) {
    std::size_t old = sample.size();
    std::size_t want = std::min<std::size_t>(quota_end - old, 65536);
    // Grown by the full request and then cut to what arrived, so no zero bytes of the resize
    // remain in the sample.
    sample.resize(old + want);
    auto got = reader.read(std::span(sample).subspan(old, want));
    if (!got || *got == 0) {
      sample.resize(old);
      cursor.finished = true;
      return;
    }
    sample.resize(old + *got);
    cursor.taken += *got;
  }
}

}  // namespace

// The smallest power of two from 1 to 64 MiB that holds x, and 128 MiB beyond that: 0 gives 1 MiB,
// 5 MiB gives 8 MiB and 70 MiB gives 128 MiB.
std::uint32_t dictionary_ladder(std::uint64_t x) {
  for (std::uint64_t mib = 1; mib <= 64; mib *= 2)
    if (x <= mib * kMiB) return static_cast<std::uint32_t>(mib * kMiB);
  return static_cast<std::uint32_t>(kMaxDictionary);
}

// Allows twelve bytes of memory for each byte of the average group and rounds up to a step of 16,
// 32, 64 or 128 MiB, or else takes 192 MiB. An average of 3 MiB needs 36 MiB and gets 64 MiB.
std::uint32_t ppmd_memory_for(std::uint64_t average) {
  const std::uint64_t a = std::max<std::uint64_t>(average, 1);
  // Tested by division first, as the product below could overflow.
  if (a > std::numeric_limits<std::uint64_t>::max() / 12) return 201326592;
  const std::uint64_t need = 12 * a;
  for (std::uint64_t mib : {16, 32, 64, 128})
    if (need <= mib * kMiB) return static_cast<std::uint32_t>(mib * kMiB);
  return 201326592;
}

std::string describe_codec(CodecSpec spec) {
  if (codec_method(spec) == 0) return fmt::format("zstd {}", codec_value(spec));
  if (codec_method(spec) == 1) return fmt::format("LZMA2, {} MiB dictionary", codec_value(spec) / kMiB);
  return fmt::format("PPMd order {}, {} MiB", codec_byte(spec, 1), codec_value(spec) / kMiB);
}

void sort_for_grouping(std::vector<std::size_t>& indices, const std::vector<AddEntry>& entries) {
  if (indices.size() < 2) return;
  std::vector<SortKey> keys;
  keys.reserve(indices.size());
  for (std::size_t p = 0; p < indices.size(); ++p) keys.push_back(sort_key_of(entries[indices[p]], p, indices[p]));
  std::stable_sort(keys.begin(), keys.end(), key_less);
  for (std::size_t p = 0; p < keys.size(); ++p) indices[p] = keys[p].index;
}

// Cuts the list into at most k runs and keeps its order. Weights 5, 1, 1, 5 with k = 2 have a
// target of 6: the first run closes after the second entry and the rest forms the last. There may
// be fewer: 1, 1, 10 with k = 3 stays one group, since the target of 4 is first reached at the
// last entry.
std::vector<std::vector<std::size_t>> split_into_groups(const std::vector<std::size_t>& indices,
                                                        const std::vector<std::uint64_t>& weights, std::size_t k) {
  std::vector<std::vector<std::size_t>> groups;
  const std::size_t n = indices.size();
  if (n == 0) return groups;
  if (k <= 1) {
    groups.push_back(indices);
    return groups;
  }
  // At least 1, because with a target of 0 entries without weight would each close a group.
  const std::uint64_t target = std::max<std::uint64_t>(1, weight_sum(indices, weights) / k);
  std::vector<std::size_t> current;
  std::uint64_t sum = 0;
  for (std::size_t j = 0; j < n; ++j) {
    current.push_back(indices[j]);
    sum = add_saturating(sum, weights[indices[j]]);
    const std::size_t still_to_make = k - groups.size();
    // Closing here must leave at least one entry for every group still to come, and the last group
    // is never closed early, so it takes whatever remains.
    if (sum >= target && still_to_make >= 2 && n - j >= still_to_make) {
      groups.push_back(std::move(current));
      current.clear();
      sum = 0;
    }
  }
  if (!current.empty()) groups.push_back(std::move(current));
  return groups;
}

// The passes start at the beginning, a quarter, a half and three quarters of the sorted class, so
// the sample sees different file types: with 10 files they start at 0, 2, 5 and 7. The cursors are
// shared, so passes that meet the same file take successive parts of it; a single file is simply
// read on.
std::vector<std::uint8_t> build_trial_sample(const std::vector<std::size_t>& text_class,
                                             const std::vector<AddEntry>& entries) {
  std::vector<std::uint8_t> sample;
  const std::size_t count = text_class.size();
  std::vector<SampleCursor> cursors(count);
  for (std::size_t q = 0; q < kSamplePasses; ++q) {
    const std::size_t start = count * q / kSamplePasses;
    // Counted from the current size, so what an earlier pass could not fill is not made up later
    // and the sample may stay below the limit.
    const std::size_t quota_end = sample.size() + kSamplePassBytes;
    for (std::size_t p = start; p < count && sample.size() < quota_end; ++p)
      if (!cursors[p].finished) append_file_part(entries[text_class[p]].disk_path, cursors[p], sample, quota_end);
  }
  return sample;
}

IoResult<std::uint64_t> trial_compress(std::span<const std::uint8_t> sample, CodecSpec spec) {
  CountingWriter counter;
  BlockEncoder encoder(counter);
  if (auto started = encoder.start_block(spec); !started) return io_fail(started.error());
  if (auto put = encoder.write_all(sample); !put) return io_fail(put.error());
  // The block has to be finished before the count is read, so that bytes written at its end are
  // included.
  if (auto done = encoder.finish_block_stream(); !done) return io_fail(done.error());
  return counter.count();
}

// PPMd is kept on a tie and when a trial fails, except that ENOTSUP from PPMd selects LZMA2
// whatever its own trial gave. Sizes of 900 for PPMd and 899 for LZMA2 select LZMA2; 900 and 900
// select PPMd.
CodecSpec choose_text_codec(const IoResult<std::uint64_t>& ppmd_size, const IoResult<std::uint64_t>& lzma2_size,
                            CodecSpec ppmd, CodecSpec lzma2) {
  if (!ppmd_size && ppmd_size.error().kind() == IoErrorKind::Os && ppmd_size.error().os_errno() == ENOTSUP)
    return lzma2;
  if (ppmd_size && lzma2_size && *lzma2_size < *ppmd_size) return lzma2;
  return ppmd;
}

// Needs one prescan result per entry, at the same index. Binary groups come before text groups in
// the plan.
MaximumPlan plan_from_prescan(const std::vector<AddEntry>& entries, const std::vector<PrescanResult>& prescan,
                              bool quiet, std::uint64_t threads) {
  threads = std::max<std::uint64_t>(threads, 1);
  MaximumPlan plan;
  std::vector<std::uint64_t> weights(entries.size());
  std::vector<std::size_t> binary, text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    weights[i] = prescan[i].weight;
    (prescan[i].is_text == 1 ? text : binary).push_back(i);
  }
  // Sorting has to precede the split, which cuts between neighbours, and the sampling, which
  // spreads its passes over the sorted order.
  sort_for_grouping(binary, entries);
  sort_for_grouping(text, entries);

  if (!binary.empty()) {
    const std::size_t k = class_group_count(weight_sum(binary, weights), threads, binary.size());
    // The lower bound keeps a dictionary of 1 MiB even when the share of each group falls below
    // that.
    const std::uint64_t cap = std::clamp<std::uint64_t>(class_dictionary_cap(k), kMiB, kMaxDictionary);
    for (auto& members : split_into_groups(binary, weights, k)) {
      const auto dictionary = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(dictionary_ladder(weight_sum(members, weights)), cap));
      // The move empties members, so the weight is taken before it and the message counts
      // group.entries.
      PlannedGroup group{std::move(members), binary_codec(dictionary)};
      if (!quiet)
        print_out(fmt::format("Binary block: {} entries, {}\n", group.entries.size(), describe_codec(group.codec)));
      plan.groups.push_back(std::move(group));
    }
  }

  if (!text.empty()) {
    std::vector<std::uint8_t> sample = build_trial_sample(text, entries);
    const std::uint64_t text_weight = weight_sum(text, weights);
    const std::size_t k = class_group_count(text_weight, threads, text.size());
    // One codec serves all text groups, so it is fitted to the average group and not to each one.
    const std::uint64_t average = text_weight / k;
    const CodecSpec ppmd = ppmd_codec(8, ppmd_memory_for(average));
    const auto dictionary = static_cast<std::uint32_t>(
        std::min({static_cast<std::uint64_t>(dictionary_ladder(average)), class_dictionary_cap(k), kMaxDictionary}));
    const CodecSpec lzma2 = text_lzma2_codec(dictionary);
    // Both trials use the same sample and the settings the blocks would get, which makes their
    // sizes comparable.
    const auto ppmd_size = trial_compress(sample, ppmd);
    const auto lzma2_size = trial_compress(sample, lzma2);
    const CodecSpec chosen = choose_text_codec(ppmd_size, lzma2_size, ppmd, lzma2);
    sample = {};
    for (auto& members : split_into_groups(text, weights, k)) {
      PlannedGroup group{std::move(members), chosen};
      if (!quiet)
        print_out(fmt::format("Text block:   {} files, {}\n", group.entries.size(), describe_codec(group.codec)));
      plan.groups.push_back(std::move(group));
    }
  }
  (void)flush_stdout_text();
  return plan;
}

std::expected<MaximumPlan, CommandError> plan_maximum_groups(const std::vector<AddEntry>& entries, bool quiet,
                                                             bool recompression, std::uint64_t threads) {
  FILES_DONE = 0;
  threads = std::max<std::uint64_t>(threads, 1);
  const std::size_t n = entries.size();
  std::vector<PrescanResult> prescan(n);
  if (n > 0) {
    const std::size_t k = static_cast<std::size_t>(
        std::min<std::uint64_t>({threads, static_cast<std::uint64_t>(n), kMaxPrescanThreads}));
    // Rounded up, so fewer threads than k may be enough: 5 entries with k = 4 give runs of 2 and
    // three threads, taking 2, 2 and 1.
    const std::size_t run = (n + k - 1) / k;
    const std::size_t thread_count = (n + run - 1) / run;
    std::vector<std::thread> workers;
    // Each worker writes its own char. The packed bits of a vector of bool would share bytes
    // between threads and make these writes a data race.
    std::vector<char> failed(thread_count, 0);
    std::string start_failure;
    const std::span<const AddEntry> all(entries);
    for (std::size_t t = 0; t < thread_count; ++t) {
      const std::size_t begin = t * run, count = std::min(run, n - begin);
      // t, begin and count are copied because they end with this turn of the loop; the rest may be
      // referenced because the threads are joined before the function returns.
      auto body = [&, t, begin, count] {
        // An exception that left the thread's function would end the process.
        try {
          prescan_files(all.subspan(begin, count), std::span(prescan).subspan(begin, count), recompression);
        } catch (...) {
          failed[t] = 1;
        }
      };
      try {
        workers.emplace_back(body);
      } catch (const std::exception& e) {
        start_failure = e.what();
        break;
      }
    }
    // Also reached when a thread could not be started: destroying a running std::thread without
    // joining it would end the process.
    for (auto& w : workers) w.join();
    if (!start_failure.empty())
      return command_fail(CommandErrorKind::Fatal, fmt::format("Cannot start a worker thread: {}", start_failure));
    if (std::find(failed.begin(), failed.end(), 1) != failed.end())
      return command_fail(CommandErrorKind::Fatal, "Internal error while compressing.");
  }
  // Checked before planning, so a cancelled run does not go on to the sampling and the trial
  // compressions.
  if (CANCEL_REQUESTED.load()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
  return plan_from_prescan(entries, prescan, quiet, threads);
}

}  // namespace quobra
