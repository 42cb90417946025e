/*
 * Builds a jagged line by a seeded random walk, turns it into stroke masks and lights those masks
 * onto a canvas. A caller makes the main line with bolt_path and hands it to paint_bolt, which
 * strokes it, grows short forks through the same bolt_path and stacks coloured glows around both.
 * Equal arguments give an equal line, so a bolt keeps its shape from one painting to the next.
 */
#include "skin_scenes/lightning_bolts.h"

#include "skin_scenes/scene_layers.h"
#include "skin_scenes/scene_rng.h"

namespace quobra::scenes {

namespace {

struct ForkRow {
  float position, side, length;
};
constexpr ForkRow kForks[] = {{0.24f, -1.0f, 0.085f}, {0.42f, 1.0f, 0.07f}, {0.58f, -1.0f, 0.055f},
                              {0.74f, 1.0f, 0.045f}};

struct Glow {
  int mask;  // 0 core, 1 halo, 2 forks
  float blur, strength;
  std::string_view colour;
};
// For the halo and for the forks, the blur narrows as the strength grows, so the light gathers
// toward the stroke.
constexpr Glow kGlows[] = {
    {0, 54.0f, 0.13f, "#2E4C8E"}, {1, 26.0f, 0.2f, "#5A86D6"}, {1, 10.0f, 0.34f, "#9CBEF8"},
    {1, 3.4f, 0.6f, "#DCE9FF"},   {2, 8.0f, 0.24f, "#7FA6E8"}, {2, 2.2f, 0.5f, "#C6DAFF"},
    {2, 0.8f, 0.7f, "#EFF5FF"},
};

}  // namespace

std::vector<ScenePoint> bolt_path(std::uint64_t seed, std::uint32_t segments, ScenePoint start, ScenePoint end,
                                  float jitter, float persistence) {
  const float dx = end.x - start.x;
  const float dy = end.y - start.y;
  // The floor avoids a division by zero when start and end coincide; the normal is then zero and
  // every point equals the start.
  const float L = maxf(sqrtf(dx * dx + dy * dy), 0.000001f);
  const float nx = -dy / L;
  const float ny = dx / L;
  SceneRng rng(seed);
  float offset = 0.0f;
  std::vector<ScenePoint> line;
  line.reserve(static_cast<std::size_t>(segments) + 1);
  line.push_back(start);
  const float s = static_cast<float>(segments);
  for (std::uint32_t i = 1; i <= segments; ++i) {
    // Each step takes three draws in this order; one more or one fewer would change the shape of
    // every later step.
    const float u1 = rng.next_f32();
    const float w = rng.next_f32();
    const float u3 = rng.next_f32();
    const float k = u1 < 0.55f ? 1.0f : 0.15f;
    // Box-Muller transform from two uniform draws to a Gaussian one; the floor under w keeps the
    // logarithm finite.
    const float z = sqrtf(-2.0f * logf(maxf(w, 0.0000001f))) * cosf(u3 * 6.2831855f);
    const float along = static_cast<float>(i) / s;
    const float envelope = sinf(along * 3.1415927f) * 0.55f + 0.45f;
    // The walk keeps a share of the last offset and adds a new kick, which the envelope scales
    // from 0.45 at the ends to 1 in the middle.
    offset = offset * persistence + envelope * z * jitter * k;
    line.push_back({start.x + along * dx + offset * nx, start.y + along * dy + offset * ny});
  }
  return line;
}

void bolt_strokes(std::span<const ScenePoint> line, CoverageMask& core, CoverageMask* halo, float width, float taper) {
  const std::size_t n = line.size();
  if (n < 2) return;
  const float last = as_float(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // The floor keeps thin tails visible: width 0.0006 with taper 0.5 over five points gives
    // 0.00045 at i = 2, raised to 0.0005.
    const float r = maxf((1.0f - as_float(i) / last * taper) * width, 0.0005f);
    const ScenePoint a = line[i];
    const ScenePoint b = line[i + 1];
    max_segment_into(core, a.x, a.y, b.x, b.y, r, 0.72f);
    if (halo != nullptr) max_segment_into(*halo, a.x, a.y, b.x, b.y, 2.2f * r, 0.9f);
  }
}

// For ten points the four rows start at 2, 3, 5 and 6; for three points they all start at 1.
std::size_t fork_start_index(std::size_t row, std::size_t n) {
  const float at = floorf(kForks[row].position * as_float(n - 1));
  std::size_t index = at > 0.0f ? saturating_cast<std::size_t>(at) : 0;
  if (index == 0) index = 1;
  if (index > n - 2) index = n - 2;
  return index;
}

void paint_bolt(SceneCanvas& canvas, std::span<const ScenePoint> line, std::uint64_t seed, std::uint32_t forks,
                float width, float taper, float intensity) {
  const std::size_t n = line.size();
  CoverageMask core = blank_mask(canvas);
  CoverageMask halo = blank_mask(canvas);
  CoverageMask fork_mask = blank_mask(canvas);
  bolt_strokes(line, core, &halo, width, taper);
  const bool forked = forks > 0 && n > 2;
  if (forked) {
    const std::uint32_t rows = forks < 4 ? forks : 4;
    for (std::uint32_t i = 0; i < rows; ++i) {
      const ForkRow& fork = kForks[i];
      // The base angle of pi / 2 points straight down, so side -1 leans right by 0.52 and side 1
      // leans left by 0.62.
      const float a = (static_cast<float>(i % 2) * 0.1f + 0.52f) * fork.side + 1.5707964f;
      const ScenePoint from = line[fork_start_index(i, n)];
      const ScenePoint start{from.x + 0.6f * width * cosf(a), from.y + 0.6f * width * sinf(a)};
      const ScenePoint end{start.x + fork.length * cosf(a), start.y + fork.length * sinf(a)};
      // The factor 17 gives each fork its own seed: bolt seed 23 leads to 24, 41, 58 and 75.
      const auto fork_line = bolt_path(seed + 17u * i + 1u, 4, start, end, 0.01f, 0.45f);
      bolt_strokes(fork_line, fork_mask, nullptr, 0.62f * width, 0.88f);
    }
  }
  // Glow::mask indexes this array, so its order must match the numbers in kGlows.
  const CoverageMask* masks[] = {&core, &halo, &fork_mask};
  for (const Glow& glow : kGlows) {
    // An empty fork mask blurs to zeros and adds nothing.
    if (glow.mask == 2 && !forked) continue;
    add(canvas, blur_mask(*masks[glow.mask], glow.blur), hex(glow.colour), glow.strength * intensity);
  }
  // Only the main line gets a white core, laid over the glows; the forks show through their added
  // light alone.
  paint(canvas, core, hex("#FFFFFF"), 0.94f);
  add(canvas, blur_mask(core, 2.2f), hex("#DCE9FF"), 0.3f * intensity);
}

}  // namespace quobra::scenes
