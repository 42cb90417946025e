// What the heap keeps of a password typed into a masked edit: this test
// binary replaces the global operator new and delete, so every block in use
// can be searched and every block is searched at the moment it is freed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "util/secret_string.h"

namespace {

constexpr std::string_view kSecret = "Qx7!Zv#9Kq^2pW@m";

// Blocks carry a header that links them into one list of live blocks.
struct alignas(std::max_align_t) Header {
  Header* prev;
  Header* next;
  std::size_t size;
};
Header g_live{&g_live, &g_live, 0};
bool g_watching = false;
int g_freed_with_secret = 0;

bool holds_secret(const void* data, std::size_t size) {
  std::string_view all(static_cast<const char*>(data), size);
  for (std::size_t i = 0; i + 4 <= kSecret.size(); ++i)
    if (all.find(kSecret.substr(i, 4)) != std::string_view::npos) return true;
  return false;
}

void* tracked_new(std::size_t n) {
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + (n ? n : 1)));
  if (!h) throw std::bad_alloc();
  h->size = n;
  h->next = &g_live;
  h->prev = g_live.prev;
  g_live.prev->next = h;
  g_live.prev = h;
  return h + 1;
}

void tracked_delete(void* p) {
  if (!p) return;
  Header* h = static_cast<Header*>(p) - 1;
  if (g_watching && holds_secret(p, h->size)) ++g_freed_with_secret;
  h->prev->next = h->next;
  h->next->prev = h->prev;
  std::free(h);
}

bool live_blocks_hold_secret() {
  for (Header* h = g_live.next; h != &g_live; h = h->next)
    if (holds_secret(h + 1, h->size)) return true;
  return false;
}

}  // namespace

void* operator new(std::size_t n) { return tracked_new(n); }
void* operator new[](std::size_t n) { return tracked_new(n); }
// The nothrow forms (sort buffers use them) come from the same heap, as a
// sanitizer's own would not.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return tracked_new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { tracked_delete(p); }
void operator delete[](void* p) noexcept { tracked_delete(p); }
void operator delete(void* p, std::size_t) noexcept { tracked_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { tracked_delete(p); }

namespace quobra::toolkit {
namespace {

constexpr Rect kField{{10, 10}, {210, 34}};

// A dialog's password field over a context, typed into and closed the ways
// a dialog closes.
struct PasswordDialog {
  RecordingContext& ctx;
  SecretBytes password;
  TextEditResponse frame(FrameInput input = {}, bool shown = true) {
    ctx.begin_frame(input);
    wipe_memory(input.typed_text.data(), input.typed_text.capacity());
    TextEditOptions options;
    options.masked = true;
    if (!shown) return {};
    return ctx.secret_text_edit("password", kField, password, options);
  }
  void type_secret() {
    frame();
    ctx.request_focus("password");
    frame();
    // Typed in pieces, with a mistake taken back, and a paste.
    auto typed = [](std::string_view s, std::vector<KeyPress> keys = {}) {
      FrameInput in;
      in.typed_text.assign(s);
      in.keys = std::move(keys);
      return in;
    };
    frame(typed(kSecret.substr(0, 5)));
    frame(typed("x", {{Key::Backspace}}));
    ctx.set_clipboard_text(kSecret.substr(5, 6));
    frame(typed("", {{Key::V, {.ctrl = true}}}));
    ctx.set_clipboard_text("");
    frame(typed(kSecret.substr(11)));
    ASSERT_EQ(password.view(), kSecret);
    {
      // The scanner sees a copy in the heap (SecretBytes keep theirs in
      // pages of their own).
      auto* copy = new std::string(password.view());
      ASSERT_TRUE(live_blocks_hold_secret());
      wipe_memory(copy->data(), copy->size());
      delete copy;
    }
  }
};

TEST(SecretTextEdit, NoBlockHoldsThePasswordOnceTheDialogHasClosed) {
  struct Case {
    const char* how;
    std::function<void(PasswordDialog&)> close;
  } cases[] = {
      {"Enter", [](PasswordDialog& d) { d.frame({.keys = {{Key::Enter}}}); }},
      {"Escape", [](PasswordDialog& d) { d.frame({.keys = {{Key::Escape}}}); }},
      {"a press elsewhere",
       [](PasswordDialog& d) {
         FrameInput in;
         in.pointer.position = Vec2{300, 250};
         in.pointer.primary_pressed = in.pointer.primary_down = true;
         d.frame(in);
       }},
      {"the field no longer drawn", [](PasswordDialog& d) { d.frame({}, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    {
      RecordingContext ctx;
      ASSERT_TRUE(load_system_fonts_for_tests(ctx.font_set()));
      g_freed_with_secret = 0;
      g_watching = true;
      {
        PasswordDialog dialog{ctx, {}};
        dialog.type_secret();
        c.close(dialog);
        EXPECT_EQ(dialog.password.view(), kSecret);  // the owner keeps it
        dialog.frame({}, false);
        dialog.frame({}, false);
      }  // and the dialog drops it
      EXPECT_FALSE(live_blocks_hold_secret());
      g_watching = false;
    }
    EXPECT_EQ(g_freed_with_secret, 0);
  }
}

}  // namespace
}  // namespace quobra::toolkit
