#include "toolkit/x11_window_link.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>

#include <unistd.h>

#include <array>
#include <atomic>

#include "toolkit/uri_list.h"

namespace quobra::toolkit {
namespace {

// A hover list longer than this is not read; the drop still comes through SDL.
constexpr long kMaxHoverListBytes = 1 << 20;

constexpr long kMoveResizeMove = 8;

// A software renderer (Mesa without a GPU) puts each frame on screen through
// shared memory; while the window is being resized the server can refuse one
// such put (BadValue). Xlib's default answer to any error is to end the
// program, which would lose the user's work for one frame that the next one
// replaces at the new size: those errors are let go, every other goes on to
// the handlers that were there before. So is an event sent to another
// client's window that has gone meanwhile (a drag source that quit before
// the drop's answer reached it): that window's owner no longer listens, and
// nothing of ours is lost.
//
// Errors come back late, with whatever later request reads the connection,
// down to the one that closes it; so the handler has to be in force for the
// whole life of the connection. Others install handlers of their own: SDL a
// safety net when its video starts, put back to the one it found when it
// quits, just before it closes the display; the GL libraries for a moment
// around a call. Ours is installed before SDL starts (so that the one SDL
// puts back is ours) and put back in force whenever another has replaced
// it; it passes what it does not let go to the handler it replaced, whose
// own chain may come back to ours: that second visit goes on to the handler
// that was there before any of ours.
//
// Our own window can go too: another program may destroy it (xdotool
// windowclose, XDestroyWindow), and SDL, the GL libraries and our frames go
// on naming it until the loop hears of it. We never name it after we destroy
// it ourselves, so an error that says it does not exist is the news that it
// has gone: it is let go and ends the window as its close button does.
int g_shm_major_opcode = -1;
constexpr int kShmPutImageMinor = 3;
XErrorHandler g_replaced_handler = nullptr;  // the handler ours took over from last
XErrorHandler g_first_handler = nullptr;     // the one in force before ours was ever installed
int g_handler_depth = 0;                     // window thread: Xlib calls handlers on the thread that reads
std::atomic<unsigned long> g_own_window{0};  // the window of this process, once made
std::atomic<bool> g_own_window_lost{false};
std::atomic<Display*> g_own_display{nullptr};
std::atomic<bool> g_own_connection_lost{false};
XIOErrorHandler g_replaced_io_handler = nullptr;

// An error whose resource is our window and that says no such window or
// drawable exists.
bool names_own_window_gone(const XErrorEvent& error) {
  const unsigned long own = g_own_window.load();
  if (own == 0 || error.resourceid != own) return false;
  return error.error_code == BadWindow || error.error_code == BadDrawable;
}

int let_lost_windows_go(Display* display, XErrorEvent* error) {
  if (g_shm_major_opcode >= 0 && error->request_code == g_shm_major_opcode && error->minor_code == kShmPutImageMinor)
    return 0;
  if (error->request_code == X_SendEvent && error->error_code == BadWindow) return 0;
  if (names_own_window_gone(*error)) {
    g_own_window_lost.store(true);
    return 0;
  }
  XErrorHandler next = g_handler_depth == 0 ? g_replaced_handler : g_handler_depth == 1 ? g_first_handler : nullptr;
  if (!next) return 0;
  ++g_handler_depth;
  const int answer = next(display, error);
  --g_handler_depth;
  return answer;
}

// The connection itself can go (xdotool windowkill and xkill close it, and
// so does the server's end): Xlib then reports it once, and would print
// that the connection broke and end the program at once, with a job still
// running. For our display it stays silent and lets the loop end the window
// the normal way; every call on the display does nothing from then on.
int quiet_for_own_display(Display* display) {
  if (display == g_own_display.load()) {
    g_own_connection_lost.store(true);
    return 0;
  }
  return g_replaced_io_handler ? g_replaced_io_handler(display) : 0;
}
void own_connection_lost(Display*, void*) { g_own_connection_lost.store(true); }

std::string local_host_name() {
  std::array<char, 256> name{};
  if (gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

}  // namespace

std::unique_ptr<X11WindowLink> X11WindowLink::attach(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return std::unique_ptr<X11WindowLink>(new X11WindowLink(info.info.x11.display, info.info.x11.window));
}

void X11WindowLink::keep_lost_windows_harmless() {
  const XErrorHandler current = XSetErrorHandler(let_lost_windows_go);
  if (current == let_lost_windows_go) return;
  if (!g_first_handler) g_first_handler = current;
  g_replaced_handler = current;
}

X11WindowLink::X11WindowLink(_XDisplay* display, XId window) : display_(display), window_(window) {
  int opcode = 0, first_event = 0, first_error = 0;
  if (XQueryExtension(display_, "MIT-SHM", &opcode, &first_event, &first_error)) g_shm_major_opcode = opcode;
  g_own_window.store(window_);
  g_own_display.store(display_);
  keep_lost_windows_harmless();
  const XIOErrorHandler io = XSetIOErrorHandler(quiet_for_own_display);
  if (io != quiet_for_own_display) g_replaced_io_handler = io;
  XSetIOErrorExitHandler(display_, own_connection_lost, nullptr);
  auto atom = [&](const char* name) { return XInternAtom(display_, name, False); };
  xdnd_enter_ = atom("XdndEnter");
  xdnd_position_ = atom("XdndPosition");
  xdnd_leave_ = atom("XdndLeave");
  xdnd_drop_ = atom("XdndDrop");
  xdnd_selection_ = atom("XdndSelection");
  xdnd_type_list_ = atom("XdndTypeList");
  uri_list_ = atom("text/uri-list");
  hover_property_ = atom("QUOBRA_XDND_HOVER");
  move_resize_ = atom("_NET_WM_MOVERESIZE");
  wm_state_ = atom("_NET_WM_STATE");
  state_max_h_ = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
  state_max_v_ = atom("_NET_WM_STATE_MAXIMIZED_VERT");
  frame_extents_ = atom("_NET_FRAME_EXTENTS");
  XSetWindowAttributes attributes{};
  helper_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                          0, &attributes);
}

X11WindowLink::~X11WindowLink() {
  if (helper_) XDestroyWindow(display_, helper_);
  // The errors of what was sent so far come back now, while ours is surely
  // the handler in force.
  keep_lost_windows_harmless();
  XSync(display_, False);
}

void X11WindowLink::send_move_resize(long action, int dx, int dy) {
  Window root = 0, child = 0;
  int root_x = 0, root_y = 0, win_x = 0, win_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display_, window_, &root, &child, &root_x, &root_y, &win_x, &win_y, &mask)) return;
  // The press that started the drag grabbed the pointer for us; the window
  // manager can only take it over once we let go.
  SDL_CaptureMouse(SDL_FALSE);
  XUngrabPointer(display_, CurrentTime);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window_;
  event.xclient.message_type = move_resize_;
  event.xclient.format = 32;
  event.xclient.data.l[0] = root_x - dx;
  event.xclient.data.l[1] = root_y - dy;
  event.xclient.data.l[2] = action;
  event.xclient.data.l[3] = Button1;
  event.xclient.data.l[4] = 1;  // a normal application asks
  XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // The window manager now owns the drag and its button release never
  // comes here; SDL would go on thinking the button is down and drop the
  // next press. A release sent to ourselves ends it.
  XEvent release{};
  release.xbutton.type = ButtonRelease;
  release.xbutton.display = display_;
  release.xbutton.window = window_;
  release.xbutton.root = root;
  release.xbutton.time = CurrentTime;
  release.xbutton.x = win_x;
  release.xbutton.y = win_y;
  release.xbutton.x_root = root_x;
  release.xbutton.y_root = root_y;
  release.xbutton.state = Button1Mask;
  release.xbutton.button = Button1;
  release.xbutton.same_screen = True;
  XSendEvent(display_, window_, False, ButtonReleaseMask, &release);
  XFlush(display_);
}

void X11WindowLink::start_move(int dx, int dy) { send_move_resize(kMoveResizeMove, dx, dy); }

void X11WindowLink::start_resize(ResizeDirection direction) {
  // The protocol numbers the edges clockwise from the top-left corner.
  static constexpr long kAction[] = {1, 2, 3, 4, 5, 6, 7, 0};
  send_move_resize(kAction[static_cast<int>(direction) & 7]);
}

std::optional<X11WindowLink::Placement> X11WindowLink::placement() const {
  Placement p;
  Window child = 0;
  if (!XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &p.x, &p.y, &child))
    return std::nullopt;
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window_, frame_extents_, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) == Success &&
      data && format == 32 && count == 4) {
    const auto* v = reinterpret_cast<const long*>(data);
    p.left = static_cast<int>(v[0]);
    p.right = static_cast<int>(v[1]);
    p.top = static_cast<int>(v[2]);
    p.bottom = static_cast<int>(v[3]);
  }
  if (data) XFree(data);
  return p;
}

std::optional<bool> X11WindowLink::maximised_state() const {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window_, wm_state_, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                         &data) != Success)
    return std::nullopt;
  bool h = false, v = false;
  if (type == XA_ATOM && format == 32 && data) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      h = h || atoms[i] == state_max_h_;
      v = v || atoms[i] == state_max_v_;
    }
  }
  if (data) XFree(data);
  return h && v;
}

bool X11WindowLink::handle_system_event(const SDL_Event& event) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  return handle(event.syswm.msg->msg.x11.event);
}

bool X11WindowLink::lost() const { return destroyed_ || g_own_window_lost.load() || g_own_connection_lost.load(); }

bool X11WindowLink::handle(const XEvent& event) {
  if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
    destroyed_ = true;
    return false;
  }
  if ((event.type == ButtonPress || event.type == ButtonRelease) && event.xbutton.window == window_) {
    // A button event another program sent carries no real time, often none at all.
    if (event.xbutton.send_event) button_time_.reset();
    else button_time_ = static_cast<double>(event.xbutton.time) / 1000.0;
    return false;
  }
  if (event.type == SelectionNotify && event.xselection.requestor == helper_) {
    if (!dragging_ || event.xselection.property == None) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool changed = false;
    if (XGetWindowProperty(display_, helper_, hover_property_, 0, kMaxHoverListBytes / 4, True, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 8 && after == 0) {
      hover_.paths = parse_file_uri_list(
          std::string_view(reinterpret_cast<const char*>(data), count), local_host_name());
      changed = true;
    }
    if (data) XFree(data);
    return changed;
  }
  if (event.type != ClientMessage || event.xclient.window != window_) return false;
  const auto& m = event.xclient;
  if (m.message_type == xdnd_enter_) {
    dragging_ = true;
    asked_ = false;
    positioned_ = false;
    source_ = static_cast<Window>(m.data.l[0]);
    hover_ = {};
    offers_files_ = false;
    if (m.data.l[1] & 1) {
      // More than three types: they are listed on the source window.
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, source_, xdnd_type_list_, 0, 1024, False, XA_ATOM, &type, &format, &count,
                             &after, &data) == Success &&
          data && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) offers_files_ = offers_files_ || atoms[i] == uri_list_;
      }
      if (data) XFree(data);
    } else {
      for (int i = 2; i < 5; ++i) offers_files_ = offers_files_ || static_cast<Atom>(m.data.l[i]) == uri_list_;
    }
    return false;  // nothing to show before the first position
  }
  if (m.message_type == xdnd_position_) {
    if (!dragging_ || !offers_files_) return false;
    const int root_x = static_cast<int>((m.data.l[2] >> 16) & 0xFFFF);
    const int root_y = static_cast<int>(m.data.l[2] & 0xFFFF);
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display_, DefaultRootWindow(display_), window_, root_x, root_y, &x, &y, &child);
    hover_.x = x;
    hover_.y = y;
    positioned_ = true;
    if (!asked_) {
      asked_ = true;
      XConvertSelection(display_, xdnd_selection_, uri_list_, hover_property_, helper_,
                        static_cast<Time>(m.data.l[3]));
      XFlush(display_);
    }
    return true;
  }
  if (m.message_type == xdnd_leave_ || m.message_type == xdnd_drop_) {
    const bool was = dragging_ && offers_files_;
    dragging_ = offers_files_ = false;
    hover_ = {};
    return was;
  }
  return false;
}

std::optional<X11WindowLink::Hover> X11WindowLink::hover() const {
  if (!dragging_ || !offers_files_ || !positioned_) return std::nullopt;
  return hover_;
}

}  // namespace quobra::toolkit
