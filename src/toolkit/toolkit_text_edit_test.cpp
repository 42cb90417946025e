// The text edit over the widget library, run in a headless library context:
// what the library keeps of a secret once editing ends. Every block the
// library allocates goes through a tracking allocator, so a copy left in a
// live block or freed without being overwritten is found.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "toolkit/imgui_text_edit.h"
#include "util/secret_string.h"

namespace quobra::toolkit {
namespace {

constexpr std::string_view kSecret = "Qx7!wanderlust#Zp";

struct Blocks {
  std::map<void*, std::size_t> live;
  int freed_with_secret = 0;
};
Blocks* g_blocks = nullptr;

// Some run of four characters of the secret, as UTF-8 bytes or as the
// library's 16-bit characters.
bool holds_secret(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  std::string_view all(bytes, size);
  for (std::size_t i = 0; i + 4 <= kSecret.size(); ++i) {
    if (all.find(kSecret.substr(i, 4)) != std::string_view::npos) return true;
    char wide[8];
    for (int k = 0; k < 4; ++k) {
      ImWchar c = static_cast<unsigned char>(kSecret[i + k]);
      std::memcpy(wide + 2 * k, &c, 2);
    }
    if (all.find(std::string_view(wide, 8)) != std::string_view::npos) return true;
  }
  return false;
}

void* tracked_alloc(std::size_t size, void*) {
  void* p = std::malloc(size);
  if (g_blocks && p) g_blocks->live[p] = size;
  return p;
}
void tracked_free(void* p, void*) {
  if (!p) return;
  if (g_blocks) {
    if (auto it = g_blocks->live.find(p); it != g_blocks->live.end()) {
      if (holds_secret(p, it->second)) {
        ++g_blocks->freed_with_secret;
        ADD_FAILURE() << "a block of " << it->second << " bytes was freed with the secret in it";
      }
      g_blocks->live.erase(it);
    }
  }
  std::free(p);
}

class LibraryTextEdit : public ::testing::Test {
 public:
  static constexpr int kEnter = 1, kEscape = 2;
  void SetUp() override { start(); }
  void TearDown() override { stop(); }
  void start() {
    g_blocks = &blocks;
    ImGui::SetAllocatorFunctions(tracked_alloc, tracked_free);
    ImGui::CreateContext();
    prepare_library_for_secrets();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.KeyMap[ImGuiKey_Enter] = kEnter;
    io.KeyMap[ImGuiKey_Escape] = kEscape;
  }
  void stop() {
    ImGui::DestroyContext();
    g_blocks = nullptr;
  }

  bool live_blocks_hold_secret() const {
    for (const auto& [p, size] : blocks.live)
      if (holds_secret(p, size)) return true;
    return false;
  }

  // One frame: input set up by prepare, then the edit unless hidden.
  TextEditStep frame(const std::function<void(ImGuiIO&)>& prepare = {}, bool draw = true, bool take_focus = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    io.DeltaTime = 1.0f / 60;
    io.MouseDown[0] = false;
    io.KeysDown[kEnter] = io.KeysDown[kEscape] = false;
    if (prepare) prepare(io);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 300));
    ImGui::Begin("layer", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
    TextEditStep step;
    if (draw) {
      TextEditOptions options;
      options.masked = true;
      step = show_library_secret_edit("password", {{10, 10}, {210, 34}}, password, options, take_focus,
                                      escape_ends && ImGui::IsKeyPressed(kEscape));
    }
    ImGui::End();
    ImGui::Render();
    wipe_idle_text_edit_state();
    return step;
  }

  void type_secret() {
    frame({}, true, true);  // focus asked for
    frame();                // the library makes it active
    ASSERT_TRUE(frame().active_before);
    frame([](ImGuiIO& io) { io.AddInputCharactersUTF8(std::string(kSecret).c_str()); });
    ASSERT_EQ(password.view(), kSecret);
    frame();
    // The scanner sees the library's copies while editing goes on.
    ASSERT_TRUE(live_blocks_hold_secret());
  }

  Blocks blocks;
  SecretBytes password;
  bool escape_ends = true;
};

TEST_F(LibraryTextEdit, NoCopyOfTheSecretOutlivesEditing) {
  struct Case {
    const char* how;
    std::function<void(LibraryTextEdit&)> end;
  } cases[] = {
      {"Enter", [](LibraryTextEdit& t) { t.frame([](ImGuiIO& io) { io.KeysDown[kEnter] = true; }); }},
      {"Escape", [](LibraryTextEdit& t) { t.frame([](ImGuiIO& io) { io.KeysDown[kEscape] = true; }); }},
      {"a click elsewhere",
       [](LibraryTextEdit& t) {
         t.frame([](ImGuiIO& io) {
           io.MousePos = ImVec2(300, 250);
           io.MouseDown[0] = true;
         });
         t.frame([](ImGuiIO& io) { io.MousePos = ImVec2(300, 250); });
       }},
      {"the edit no longer drawn", [](LibraryTextEdit& t) { t.frame({}, false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    stop();
    blocks = {};
    password = SecretBytes();
    start();
    type_secret();
    c.end(*this);
    EXPECT_FALSE(ImGui::GetActiveID());
    EXPECT_EQ(password.view(), kSecret);  // the owner keeps it
    password = SecretBytes();             // and drops it
    EXPECT_FALSE(live_blocks_hold_secret());
    EXPECT_EQ(blocks.freed_with_secret, 0);
  }
}

TEST_F(LibraryTextEdit, EscapeKeepsTheTextAndTheEditReportsItsChanges) {
  type_secret();
  auto step = frame([](ImGuiIO& io) { io.KeysDown[kEscape] = true; });
  EXPECT_TRUE(step.active_before);
  EXPECT_FALSE(step.active_after);
  EXPECT_FALSE(step.submitted);
  EXPECT_EQ(password.view(), kSecret);

  type_secret();
  // Typing the whole secret again into the field at its end doubles it.
  step = frame([](ImGuiIO& io) { io.KeysDown[kEnter] = true; });
  EXPECT_TRUE(step.submitted);
  EXPECT_FALSE(step.active_after);
}

TEST_F(LibraryTextEdit, InputPastTheCapacityIsCutAtACharacterBoundary) {
  std::string text;
  TextEditOptions options;
  options.max_bytes = 4;
  auto show = [&](bool focus) {
    return show_library_text_edit("name", {{10, 10}, {210, 34}}, text, options, focus, false);
  };
  auto run = [&](const std::function<void(ImGuiIO&)>& prepare, bool focus) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    io.DeltaTime = 1.0f / 60;
    if (prepare) prepare(io);
    ImGui::NewFrame();
    ImGui::Begin("layer");
    auto step = show(focus);
    ImGui::End();
    ImGui::Render();
    return step;
  };
  run({}, true);
  run({}, false);
  auto step = run([](ImGuiIO& io) { io.AddInputCharactersUTF8("ab\xC3\xA9\xC3\xA9"); }, false);
  EXPECT_TRUE(step.changed);
  EXPECT_EQ(text, "ab\xC3\xA9");
}

}  // namespace
}  // namespace quobra::toolkit
