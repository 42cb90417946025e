#include "toolkit/imgui_text_edit.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "util/secret_string.h"

namespace quobra::toolkit {
namespace {

template <typename T>
void wipe_vector(ImVector<T>& v) {
  wipe_memory(v.Data, static_cast<std::size_t>(v.Capacity) * sizeof(T));
}

bool edit_is_active(ImGuiID id) { return id != 0 && ImGui::GetActiveID() == id; }

// Runs InputText over buffer (capacity bytes, NUL-terminated inside).
TextEditStep run_input_text(std::string_view id, const Rect& rect, char* buffer, std::size_t capacity,
                            const TextEditOptions& options, bool take_focus, bool end_editing) {
  TextEditStep step;
  ImGui::PushID(static_cast<int>(id.size()));
  ImGui::PushID(id.data(), id.data() + id.size());
  const ImGuiID widget = ImGui::GetID("##edit");
  step.active_before = edit_is_active(widget);
  if (end_editing && step.active_before) {
    // Escape ends editing with the text as it stands; the library would put
    // back the text from before editing.
    ImGui::ClearActiveID();
  } else if (take_focus && options.enabled && !step.active_before) {
    ImGui::SetKeyboardFocusHere();
  }

  const float font = ImGui::GetFontSize();
  const float pad_y = std::max(0.0f, (rect.height() - font) / 2);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(6, pad_y));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
  ImGui::SetCursorScreenPos(ImVec2(rect.min.x, rect.min.y));
  ImGui::SetNextItemWidth(std::max(1.0f, rect.width()));
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue;
  if (options.masked) flags |= ImGuiInputTextFlags_Password | ImGuiInputTextFlags_NoUndoRedo;
  if (!options.enabled) {
    flags |= ImGuiInputTextFlags_ReadOnly;
    ImGui::BeginDisabled();
  }
  const std::string hint(options.hint);
  step.submitted = ImGui::InputTextWithHint("##edit", hint.c_str(), buffer, capacity, flags);
  if (!options.enabled) ImGui::EndDisabled();
  ImGui::PopStyleVar(2);
  step.active_after = ImGui::IsItemActive();
  ImGui::PopID();
  ImGui::PopID();
  if (step.active_before && !step.active_after) wipe_text_edit_state();
  return step;
}

}  // namespace

TextEditStep show_library_text_edit(std::string_view id, const Rect& rect, std::string& text,
                                    const TextEditOptions& options, bool take_focus, bool end_editing) {
  const std::size_t capacity = options.max_bytes + 1;
  std::string buffer(capacity, '\0');
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), options.max_bytes));
  TextEditStep step = run_input_text(id, rect, buffer.data(), capacity, options, take_focus, end_editing);
  buffer.resize(std::strlen(buffer.c_str()));
  if (buffer != text) {
    step.changed = true;
    if (options.masked) wipe_memory(text.data(), text.capacity());
    text.assign(buffer);
  }
  if (options.masked) wipe_memory(buffer.data(), buffer.capacity());
  return step;
}

TextEditStep show_library_secret_edit(std::string_view id, const Rect& rect, SecretBytes& text,
                                      const TextEditOptions& options, bool take_focus, bool end_editing) {
  const std::size_t capacity = options.max_bytes + 1;
  SecretBytes buffer(capacity);
  if (!text.empty()) std::memcpy(buffer.data(), text.data(), std::min(text.size(), options.max_bytes));
  char* chars = reinterpret_cast<char*>(buffer.data());
  TextEditStep step = run_input_text(id, rect, chars, capacity, options, take_focus, end_editing);
  const std::size_t length = std::strlen(chars);
  if (text.view() != std::string_view(chars, length)) {
    step.changed = true;
    text = SecretBytes(std::span<const std::uint8_t>(buffer.data(), length));
  }
  return step;
}

void prepare_library_for_secrets() {
  // Room for far more characters than one frame brings: a growing queue
  // would free its old block with the characters still in it.
  GImGui->IO.InputQueueCharacters.reserve(4096);
}

void wipe_idle_text_edit_state() {
  ImGuiContext& g = *GImGui;
  // Characters typed this frame were taken by now, whatever is active.
  wipe_vector(g.IO.InputQueueCharacters);
  g.IO.InputQueueCharacters.resize(0);
  // An edit stays active only while it is drawn: one that was not drawn this
  // frame has been dropped by its owner.
  if (edit_is_active(g.InputTextState.ID) && g.ActiveIdIsAlive == g.ActiveId) return;
  wipe_text_edit_state();
}

void wipe_text_edit_state() {
  ImGuiContext& g = *GImGui;
  ImGuiInputTextState& state = g.InputTextState;
  if (edit_is_active(state.ID)) ImGui::ClearActiveID();
  wipe_vector(state.TextW);
  wipe_vector(state.TextA);
  wipe_vector(state.InitialTextA);
  state.ClearFreeMemory();
  // The undo records and everything else; a zero id keeps the library from
  // taking this state up again as if it still held the text.
  wipe_memory(&state.Stb, sizeof state.Stb);
  state.ID = 0;
  state.CurLenW = state.CurLenA = 0;
  state.TextAIsValid = false;
  wipe_vector(g.IO.InputQueueCharacters);
  g.IO.InputQueueCharacters.resize(0);
}

}  // namespace quobra::toolkit
