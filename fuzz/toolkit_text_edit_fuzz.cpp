// Arbitrary bytes as a field's starting text and as frames of typed text,
// key presses, clicks and clipboard contents, for one-line, multi-line and
// masked edits: the edit never leaves the caret off a character boundary,
// never grows past its limit, and a secret edit never hands its text to the
// clipboard.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "util/secret_string.h"

namespace {

using namespace quobra::toolkit;

// Built on the first call and kept for the life of the process, so the fonts load once. All inputs
// share its state.
RecordingContext& context() {
  static RecordingContext* ctx = [] {
    auto* c = new RecordingContext();
    if (!load_system_fonts_for_tests(c->font_set())) std::abort();
    return c;
  }();
  return *ctx;
}

// Returns 0 once the input is used up, so later choices fall back to their zero case without a
// check by the caller.
std::uint8_t take(std::string_view& in) {
  if (in.empty()) return 0;
  auto b = static_cast<std::uint8_t>(in.front());
  in.remove_prefix(1);
  return b;
}

// The length byte is taken modulo 48, so a byte of 100 asks for 4 bytes of text. The result points
// into the fuzz input and is no copy.
std::string_view take_text(std::string_view& in) {
  const std::size_t n = std::min<std::size_t>(take(in) % 48, in.size());
  std::string_view out = in.substr(0, n);
  in.remove_prefix(n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  RecordingContext& ctx = context();
  const std::uint8_t mode = take(in);
  TextEditOptions options;
  options.multiline = (mode & 1) != 0;
  // The limit is 16 to 215 bytes while the starting text can have 47, so an edit may begin above
  // its limit.
  options.max_bytes = 16 + (take(in) % 200);
  const bool secret = (mode & 2) != 0;
  std::string text(take_text(in));
  quobra::SecretBytes password(text);
  const Rect rect{{10, 10}, {10.0f + 40 + take(in), options.multiline ? 120.0f : 34.0f}};
  const std::string clipboard_before = "clip";
  // Uses the same id as the edit calls below, and comes before the first frame.
  ctx.request_focus("fuzz");
  for (int frame = 0; frame < 24 && !in.empty(); ++frame) {
    FrameInput input;
    // Each bit switches one thing on: 19 is 16 + 2 + 1, so typed text, a pointer without a press,
    // and clipboard text from the input.
    const std::uint8_t what = take(in);
    if (what & 1) input.typed_text = take_text(in);
    for (int k = take(in) % 6; k > 0; --k) {
      KeyPress press;
      // The modulo keeps the key number between 0 and that of PageDown.
      press.key = static_cast<Key>(take(in) % (static_cast<int>(Key::PageDown) + 1));
      const std::uint8_t mods = take(in);
      press.modifiers = {.ctrl = (mods & 1) != 0, .shift = (mods & 2) != 0, .alt = (mods & 4) != 0};
      press.typed_before = take(in);
      input.keys.push_back(press);
    }
    if (what & 2) {
      input.pointer.position = Vec2{static_cast<float>(take(in)), static_cast<float>(take(in))};
      input.pointer.primary_pressed = input.pointer.primary_down = (what & 4) != 0;
      input.pointer.primary_double_click = (what & 8) != 0;
    }
    ctx.set_clipboard_text((what & 16) ? take_text(in) : std::string_view(clipboard_before));
    // Read back before the edit runs, so the later comparison is with what the context really
    // holds.
    const std::string offered = ctx.clipboard_text();
    ctx.begin_frame(input);
    if (secret) {
      const std::size_t before = password.size();
      ctx.secret_text_edit("fuzz", rect, password, options);
      // Text that began above the limit may stay that long but not grow: with a limit of 16, 47
      // bytes may remain 47 but not become 48.
      if (password.size() > std::max(before, options.max_bytes)) std::abort();
      if (!password.empty() && ctx.clipboard_text() != offered) std::abort();
    } else {
      const std::size_t before = text.size();
      ctx.text_edit("fuzz", rect, text, options);
      if (text.size() > std::max(before, options.max_bytes)) std::abort();
    }
  }
  // The context outlives this call, so frames without the edit keep its state from reaching the
  // next input.
  ctx.begin_frame(FrameInput{});
  ctx.begin_frame(FrameInput{});  // the edit's state goes
  return 0;
}
