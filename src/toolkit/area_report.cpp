/*
 * Turns a frame's interaction areas and pointer state into tab-separated lines and keeps a file in
 * step with them. The formatting depends on its arguments alone; after_frame adds running press
 * and click totals, so it has to be called for each frame or the totals fall short. The frame
 * number stays out of the comparison with the text last written, otherwise every frame would
 * rewrite the file.
 */
#include "toolkit/area_report.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

namespace quobra::toolkit {
namespace {

std::string one_line(std::string_view id) {
  std::string out(id);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

long units(float points, float units_per_point) { return std::lround(points * units_per_point); }

}  // namespace

std::string format_area_lines(std::span<const RegisteredArea> areas, std::optional<Vec2> pointer,
                              const std::optional<std::string>& hovered, float units_per_point) {
  std::string out = pointer ? fmt::format("pointer\t{}\t{}\n", units(pointer->x, units_per_point),
                                          units(pointer->y, units_per_point))
                            : std::string("pointer\t\t\n");
  fmt::format_to(std::back_inserter(out), "hovered\t{}\n", one_line(hovered.value_or("")));
  for (const auto& area : areas) {
    // Edges are rounded and the size taken from them, so areas sharing an edge still meet: 0.4 to
    // 1.6 at scale 1 gives 0 to 2, width 2.
    const long x0 = units(area.rect.min.x, units_per_point), y0 = units(area.rect.min.y, units_per_point);
    const long x1 = units(area.rect.max.x, units_per_point), y1 = units(area.rect.max.y, units_per_point);
    const bool enabled = area.sense != Sense::Hover;
    // Compares addresses, not ids, so two areas with the same id stay distinct. An area without
    // width or height is never on top.
    const bool top = area.rect.width() > 0 && area.rect.height() > 0 &&
                     topmost_area_at(areas, area.rect.centre()) == &area;
    fmt::format_to(std::back_inserter(out), "area\t{}\t{}\t{}\t{}\t{}\t{:d}\t{:d}\n", one_line(area.id), x0, y0,
                   std::max(0L, x1 - x0), std::max(0L, y1 - y0), enabled, top);
  }
  return out;
}

std::optional<AreaReportFile> AreaReportFile::from_environment() {
  const char* path = std::getenv("QUOBRA_AREAS_FILE");
  if (!path || !*path) return std::nullopt;
  // Built in place because the class can be neither copied nor moved.
  return std::optional<AreaReportFile>(std::in_place, path);
}

void AreaReportFile::after_frame(std::uint64_t frame, std::span<const RegisteredArea> areas,
                                 std::optional<Vec2> pointer, const PointerInput& buttons,
                                 const std::optional<std::string>& hovered, float units_per_point) {
  presses_ += buttons.primary_pressed ? 1 : 0;
  clicks_ += buttons.primary_click ? 1 : 0;
  std::string lines = format_area_lines(areas, pointer, hovered, units_per_point);
  fmt::format_to(std::back_inserter(lines), "presses\t{}\nclicks\t{}\n", presses_, clicks_);
  if (written_once_ && lines == written_) return;
  const std::string temporary = path_ + ".tmp";
  bool ok = false;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << fmt::format("frame\t{}\n", frame) << lines;
    // Closed before the test so that a failed last flush counts, and before the rename.
    out.close();
    ok = static_cast<bool>(out);
  }
  std::error_code error;
  if (ok) std::filesystem::rename(temporary, path_, error);
  if (!ok || error) {
    std::filesystem::remove(temporary, error);
    if (!std::exchange(failure_said_, true))
      std::fprintf(stderr, "the interaction areas cannot be written to %s\n", path_.c_str());
    // written_ keeps the last text that reached the file, so a later frame that differs from it
    // tries again.
    return;
  }
  written_ = std::move(lines);
  written_once_ = true;
}

}  // namespace quobra::toolkit
