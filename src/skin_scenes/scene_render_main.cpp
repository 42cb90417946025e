// scene-render ID W H out.pfm|out.png: paints one scene headless and writes
// it, for looking at pictures and making goldens. Refuses (status 2, nothing
// written) an unknown id, a size outside 1 ... 1400 or an output it cannot
// write.
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/core.h>

#include "skin_scenes/scene_image_file.h"
#include "skin_scenes/scene_painters.h"

namespace {

using namespace quobra::scenes;

// Bounds both sides, so a canvas holds at most 1400 x 1400 = 1,960,000 pixels. parse_side applies
// it before the canvas is built.
constexpr std::size_t kLargestSide = 1400;

// Hands back the exit status, so main can report and leave in one return statement.
int refuse(const std::string& message) {
  fmt::print(stderr, "scene-render: {}\n", message);
  return 2;
}

std::string known_ids() {
  std::string ids;
  for (std::string_view id : scene_ids()) {
    if (!ids.empty()) ids += ", ";
    ids += id;
  }
  return ids;
}

// The number must use up the whole text: "10x" stops at the x, so ptr is not end. "-5" fails
// because from_chars takes no minus sign for an unsigned type, and a number too large for size_t
// comes back as an error. side may already be changed when this returns false.
bool parse_side(std::string_view text, std::size_t& side) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, side);
  return ec == std::errc() && ptr == end && side >= 1 && side <= kLargestSide;
}

// The text must be strictly longer than the tail, so a bare ".png" with no name before it is
// refused.
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return refuse("usage: scene-render ID WIDTH HEIGHT OUT.pfm|OUT.png");
  const std::string_view id = argv[1];
  const ScenePainter painter = find_scene_painter(id);
  if (painter == nullptr) return refuse(fmt::format("unknown scene \"{}\"; scenes: {}", id, known_ids()));
  std::size_t width = 0;
  std::size_t height = 0;
  if (!parse_side(argv[2], width) || !parse_side(argv[3], height)) {
    return refuse(fmt::format("width and height must be whole numbers from 1 to {}", kLargestSide));
  }
  const std::string_view out = argv[4];
  const bool pfm = ends_with(out, ".pfm");
  if (!pfm && !ends_with(out, ".png")) return refuse("the output must end in .pfm or .png");
  // The arguments are checked before this point, so a bad one costs no painting; only a failed
  // write is reported after it.
  SceneCanvas canvas(width, height);
  painter(canvas);
  const auto error = pfm ? write_pfm(canvas, std::string(out)) : write_png(canvas, std::string(out));
  if (error) return refuse(*error);
  return 0;
}
