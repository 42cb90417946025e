#include "toolkit/window_context.h"

namespace quobra::toolkit {
namespace {

ImVec4 colour(Rgba8 c) {
  auto s = unpremultiply(c);
  return ImVec4(s[0] / 255.0f, s[1] / 255.0f, s[2] / 255.0f, s[3] / 255.0f);
}

}  // namespace

// Our visuals on the widget library's style: its stock theme for everything
// they do not name. The library draws the text cursor in the text colour and
// has no selection outline, so those two entries have nowhere to go.
void apply_library_visuals(const Visuals& v) {
  ImGuiStyle& style = ImGui::GetStyle();
  if (v.dark_mode)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  if (v.override_text_colour) style.Colors[ImGuiCol_Text] = colour(*v.override_text_colour);
  style.Colors[ImGuiCol_Separator] = colour(v.noninteractive_fg_stroke.colour);
  style.Colors[ImGuiCol_TextSelectedBg] = colour(v.selection_fill);
  style.Colors[ImGuiCol_FrameBg] = colour(v.extreme_bg);
  style.Colors[ImGuiCol_WindowBg] = colour(v.window_fill);
  style.Colors[ImGuiCol_PopupBg] = colour(v.window_fill);
  style.Colors[ImGuiCol_ChildBg] = colour(v.panel_fill);
  style.Colors[ImGuiCol_Border] = colour(v.window_stroke.colour);
  style.WindowBorderSize = v.window_stroke.width;
  style.PopupBorderSize = v.window_stroke.width;
  style.WindowRounding = v.window_corner_radius;
  style.PopupRounding = v.window_corner_radius;
}

}  // namespace quobra::toolkit
