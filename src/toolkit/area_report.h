#pragma once
// The interaction areas of the last frame shown, written for the window
// tests, which find what they click by its widget id rather than by a
// guessed pixel. A window started with QUOBRA_AREAS_FILE set rewrites that
// file after every frame whose areas or hover changed; otherwise nothing is
// kept or written.
//
// The file, one record a line, fields separated by tabs:
//   frame   N                      the frame that registered these areas
//   pointer X Y                    where the frame saw the pointer (empty: outside)
//   hovered ID                     the area that took the pointer (ID empty: none)
//   presses N                      frames so far that saw the primary button go down
//   clicks  N                      frames so far that saw a primary click complete
//   area    ID X Y W H ENABLED TOP in window units (X11 pixels); ENABLED 1 when
//                                  it answers clicks, TOP 1 when it takes the
//                                  pointer at its own centre (nothing covers it)
// Ids only, never the text of a field: a masked edit's content cannot reach
// the file. A tab or line break inside an id is written as a space.
//
// Used on the window thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/interaction_areas.h"

namespace quobra::toolkit {

// Everything but the frame line, for one frame.
std::string format_area_lines(std::span<const RegisteredArea> areas, std::optional<Vec2> pointer,
                              const std::optional<std::string>& hovered, float units_per_point);

class AreaReportFile {
 public:
  explicit AreaReportFile(std::string path) : path_(std::move(path)) {}
  AreaReportFile(const AreaReportFile&) = delete;
  AreaReportFile& operator=(const AreaReportFile&) = delete;

  // From the environment: none when QUOBRA_AREAS_FILE is unset or empty.
  static std::optional<AreaReportFile> from_environment();

  // Writes the file (a temporary beside it, then renamed over it, so that a
  // reader never sees half a list) when the lines differ from the last ones
  // written. A failed write is said once on standard error.
  // `pointer` is where the frame's events left the pointer, in points but
  // not rounded to whole ones as the widget library's copy is, so that a
  // test finds the pixel it moved to at any zoom; `buttons` gives the
  // frame's presses and clicks.
  void after_frame(std::uint64_t frame, std::span<const RegisteredArea> areas, std::optional<Vec2> pointer,
                   const PointerInput& buttons, const std::optional<std::string>& hovered, float units_per_point);

 private:
  std::string path_;
  std::string written_;
  std::uint64_t presses_ = 0, clicks_ = 0;
  bool written_once_ = false;
  bool failure_said_ = false;
};

}  // namespace quobra::toolkit
