#pragma once
// The base of every dialog's own state (its form, its message, its worker).
// The open ArchiverDialog owns one, made by the dialog host the first time the
// dialog draws and dropped with the dialog; window thread only.

namespace quobra {

struct DialogState {
  DialogState() = default;
  DialogState(const DialogState&) = delete;
  DialogState& operator=(const DialogState&) = delete;
  virtual ~DialogState() = default;
};

}  // namespace quobra
