// A keystroke to its frame in a field holding 10,000 characters: a one-line
// field and a wrapping multi-line box, each with Latin text and with mixed
// text (Cyrillic, Han, Arabic, Devanagari), the caret in the middle, one
// character typed a frame, on the recording toolkit (input, layout of what
// changed, painting calls). Only the port's public text-edit interface is
// used, so the same file builds against an earlier tree for the figures
// before a change (bench/toolkit/field_keystroke_run).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "textshape/embedded_fonts.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"

namespace {

using namespace quobra;
using namespace quobra::toolkit;

constexpr int kFrames = 300;
constexpr std::size_t kCharacters = 10000;

std::size_t characters(const std::string& s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string text_of(const char* word) {
  std::string text;
  while (characters(text) < kCharacters) text += word;
  return text;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

bool load_fonts(FontSet& fonts) {
  if (!load_system_fonts_for_tests(fonts)) return false;
  // The program's own script faces behind the Latin and Chinese ones, as the
  // windows have them.
  const std::pair<const char*, EmbeddedFont> scripts[] = {{"bench-deva", EmbeddedFont::NotoSansDevanagariRegular},
                                                          {"bench-arab", EmbeddedFont::NotoSansArabicRegular}};
  for (const auto& [name, font] : scripts)
    if (!fonts.add_face(name, embedded_font(font))) return false;
  fonts.set_family("ui-light", {"ui-light", "sc", "bench-deva", "bench-arab"});
  return true;
}

void run(const char* name, const char* word, bool multiline) {
  RecordingContext ctx;
  if (!load_fonts(ctx.font_set())) {
    std::fprintf(stderr, "no fonts\n");
    return;
  }
  std::string text = text_of(word);
  const std::size_t count = characters(text);
  TextEditOptions options;
  options.multiline = multiline;
  options.font = {"ui-light", 12.5f};
  options.padding = {8, 8, 6, 6};
  const Rect box = multiline ? Rect{{44, 200}, {456, 472}} : Rect{{44, 200}, {456, 234}};
  ctx.request_focus("field");
  std::vector<double> times;
  for (int frame = 0; frame < kFrames; ++frame) {
    FrameInput in;
    if (frame == 0) {
      in.keys.push_back({Key::Home, {.ctrl = true}});
      for (std::size_t i = 0; i < kCharacters / 2; ++i) in.keys.push_back({Key::Right});
    } else {
      in.typed_text = "x";
    }
    const auto start = std::chrono::steady_clock::now();
    ctx.begin_frame(in);
    ctx.text_edit("field", box, text, options);
    if (frame > 0)
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::printf("%-28s %6zu characters: keystroke to frame median %7.3f ms, 95th %7.3f ms\n", name, count,
              median(times), percentile(times, 0.95));
}

}  // namespace

int main(int argc, char** argv) {
  // A word in the arguments runs only the cases whose names hold it.
  const std::string only = argc > 1 ? argv[1] : "";
  struct Case {
    const char* name;
    const char* word;
    bool multiline;
  } cases[] = {{"one line, Latin", "archive ", false},
               {"one line, mixed scripts", "Пакет 包 حزمة हिन्दी फ़ाइल ", false},
               {"multi-line, Latin", "archive ", true},
               {"multi-line, mixed scripts", "Пакет 包 حزمة हिन्दी फ़ाइल ", true}};
  for (const Case& c : cases)
    if (std::string(c.name).find(only) != std::string::npos) run(c.name, c.word, c.multiline);
  return 0;
}
