#pragma once
// The desktop portal's file chooser (org.freedesktop.portal.FileChooser on
// the session bus), reached over GDBus directly because the portal library
// cannot be handed a raw X11 parent window. Each call opens its own
// connection, subscribes to the request's Response before asking (the
// request path is fixed in advance by a handle token), and waits on a main
// context of its own on the calling thread until the portal answers, the
// portal leaves the bus, the caller gives up, or the answer limit passes;
// then it closes the dialog it asked for. Only the portal's own connection may answer.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "desktop/file_chooser.h"

namespace quobra {

struct PortalChooserOptions {
  // How long a chooser may stay open before the call gives up and closes it:
  // long enough for any person, short enough that a hung portal does not
  // hold the window for ever.
  std::chrono::milliseconds answer_limit = std::chrono::minutes(30);
  // Called on the waiting thread about every 50 ms while the chooser is
  // open, so a window can tell its window system it is alive and busy. It
  // must not draw a frame or open another chooser.
  std::function<void()> while_waiting;
  // Asked as often while the chooser is open: true when the program has been
  // told to quit, so the wait ends at once, the chooser is closed, and the
  // call returns as if cancelled instead of holding the quit up until
  // someone answers the chooser.
  std::function<bool()> give_up;
  // The window a chooser is modal to when its request names none.
  ChooserParent parent;
};

// The options of a chooser modal to a window, given up on when `give_up`
// says so (a window passes whether the program has been told to quit).
inline PortalChooserOptions modal_chooser_options(ChooserParent window, std::function<bool()> give_up = {}) {
  PortalChooserOptions options;
  options.parent = window;
  options.give_up = std::move(give_up);
  return options;
}

// Owns nothing between calls; one instance may serve any number of calls,
// one at a time, from the thread that makes them.
class PortalFileChooser final : public FileChooser {
 public:
  explicit PortalFileChooser(PortalChooserOptions options = {});

  ChooserResult open_file(const OpenFileRequest& request) override;
  ChooserResult open_folder(const OpenFolderRequest& request) override;
  ChooserResult save_file(const SaveFileRequest& request) override;

 private:
  PortalChooserOptions options_;
};

// The portal's form of a parent window: "x11:" and the id in lower-case hex,
// or empty for none.
std::string portal_parent_window(ChooserParent parent);

// The object path the portal gives a request of the connection with this
// unique name (":1.42") and this handle token.
std::string portal_request_path(std::string_view unique_name, std::string_view handle_token);

// The interface version from which OpenFile honours a starting folder;
// Debian 12's portal (1.16) has version 3 and opens where it likes.
inline constexpr std::uint32_t kPortalVersionWithOpenFolder = 4;
// The version from which OpenFile can choose a folder.
inline constexpr std::uint32_t kPortalVersionWithDirectories = 3;

}  // namespace quobra
