/*
 * Prints a table of how well the media filters do on the named files. Each file is opened, probed
 * and, if recognised, measured over its whole payload; the candidate sizes become one row and feed
 * running totals. A file that can't be opened or measured gives a warning on the error stream and
 * the loop moves on, so one bad file doesn't stop the rest. The totals make up the closing
 * summary, and the warning count decides the returned status.
 */
#include "media/media_test_command.h"

#include <cstring>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "i18n/translate.h"
#include "media/media_probe.h"
#include "media/media_trial.h"
#include "nac/nac_writer.h"

namespace quobra {
namespace {

constexpr std::size_t kNameWidth = 28;

// UTF-8 continuation bytes have the form 10xxxxxx. Counting only the other bytes counts code
// points, so columns are padded by characters rather than bytes.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += is_continuation(c) ? 0 : 1;
  return n;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  for (std::size_t n = char_count(text); n < width; ++n) out += ' ';
  return out;
}

std::string pad_left(std::string_view text, std::size_t width) {
  std::string out;
  for (std::size_t n = char_count(text); n < width; ++n) out += ' ';
  return out + std::string(text);
}

std::string hyphens() { return std::string(110, '-'); }

}  // namespace

std::string media_display_name(std::string_view name) {
  const std::size_t count = char_count(name);
  if (count <= kNameWidth) return std::string(name);
  // Skip count - 25 characters from the front.
  std::size_t skip = count - 25, at = 0;
  // Each pass steps over one lead byte and the continuation bytes behind it, so the cut falls
  // between characters. A 29-character name skips 4 and keeps 25, which with the dots makes 28.
  while (skip > 0) {
    ++at;
    while (at < name.size() && is_continuation(name[at])) ++at;
    --skip;
  }
  return "..." + std::string(name.substr(at));
}

unsigned media_effort_for(const JobOptions& job) {
  switch (job.level_mode) {
    case LevelMode::Store: return nac_effort_for_level(0);
    case LevelMode::Zstd: return nac_effort_for_level(job.zstd_level);
    case LevelMode::Maximum: break;
  }
  return nac_effort_for_level(19);
}

CommandOutcome run_media_test(const JobOptions& job, std::ostream& out, std::ostream& err) {
  const unsigned effort = media_effort_for(job);
  std::uint32_t media_files = 0, warnings = 0;
  std::uint64_t plain_sum = 0, chosen_sum = 0;

  out << pad_right("File", kNameWidth) << ' ' << pad_right("Type", 5) << ' ' << pad_left("Samples", 11) << ' '
      << pad_left("zstd-3", 11) << "  " << pad_right("Filters (size)", 28) << ' ' << "Best" << '\n';
  out << hyphens() << '\n';

  for (const std::string& name : job.names) {
    auto file = FdSourceFile::open(name);
    if (!file) {
      // An error without a system error number reports 0 here and falls back to its own message
      // text.
      const int e = file.error().os_errno();
      err << tr("WARNING: cannot open '{}': {}", name, e != 0 ? std::strerror(e) : file.error().message()) << '\n';
      ++warnings;
      continue;
    }
    // A failed size query becomes 0, which is then what the probe receives and what a non-media
    // row shows.
    const std::uint64_t size = (*file)->size().value_or(0);
    const std::string shown = media_display_name(name);
    const MediaProbe probe = probe_media_file(**file, size);
    if (probe.status == MediaStatus::NotMedia) {
      out << pad_right(shown, kNameWidth) << ' ' << pad_right("-", 5) << ' ' << pad_left(std::to_string(size), 11)
          << "  " << tr("not a supported uncompressed media file (WAV/AIFF/MOD/BMP)") << '\n';
      continue;
    }
    auto trial = measure_media_methods(**file, probe, effort, true);
    if (!trial) {
      err << tr("WARNING: '{}': {}", name, trial.error().message()) << '\n';
      ++warnings;
      continue;
    }
    // Relies on FilterKind listing its values in the order of MediaStatus, shifted by one;
    // reordering either enum would mislabel the methods.
    const FilterKind kind = static_cast<FilterKind>(static_cast<unsigned>(probe.status) + 1);
    std::string filters;
    for (const auto& c : trial->candidates) {
      if (!filters.empty()) filters += ", ";
      filters += fmt::format("{} {}", method_label(kind, c.method), c.size);
    }
    const MediaChoice choice = pick_media_method(*trial);
    std::string best;
    // Starts at the plain size, so a file no filter helps adds the same amount to both totals.
    std::uint64_t chosen = trial->raw_size;
    if (choice.use) {
      // The choice carries only the method, so its size is looked up among the candidates again.
      std::uint64_t best_size = 0;
      for (const auto& c : trial->candidates) {
        if (c.method == choice.method) best_size = c.size;
      }
      const double plain = trial->raw_size == 0 ? 1.0 : static_cast<double>(trial->raw_size);
      best = fmt::format("{}  ({:.1f}% of zstd-3)", method_label(kind, choice.method),
                         100.0 * static_cast<double>(best_size) / plain);
      chosen = best_size;
    } else {
      best = tr("none (plain compression)");
    }
    ++media_files;
    plain_sum += trial->raw_size;
    chosen_sum += chosen;
    out << pad_right(shown, kNameWidth) << ' ' << pad_right(media_label(probe.source), 5) << ' '
        << pad_left(std::to_string(trial->sample_bytes), 11) << ' ' << pad_left(std::to_string(trial->raw_size), 11)
        << "  " << pad_right(filters, 28) << ' ' << best << '\n';
  }

  if (media_files > 0) {
    // Avoids dividing by zero when the plain sizes add up to 0.
    const double plain = plain_sum == 0 ? 1.0 : static_cast<double>(plain_sum);
    out << hyphens() << '\n';
    out << tr("{} media file(s): plain zstd-3 {} bytes -> best filters {} bytes ({}%)", media_files, plain_sum,
              chosen_sum, fmt::format("{:.1f}", 100.0 * static_cast<double>(chosen_sum) / plain))
        << '\n';
  }
  out.flush();
  return static_cast<std::uint8_t>(warnings != 0 ? 1 : 0);
}

}  // namespace quobra
