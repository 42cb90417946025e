// xdnd-send: drags files over a window the way a file manager does (XDND
// version 5), for window tests.
//   xdnd-send --window <id> --at X,Y [--move DX,DY] (--hover-only [--hold] | --drop | --gone) FILE...
// X,Y are pixels in the target window. The sender owns XdndSelection with the
// files as a text/uri-list, sends XdndEnter and XdndPosition, waits for the
// target's XdndStatus, moves by DX,DY (10,10 when not given) and waits for
// the status again. Then, with --hover-only, it waits until the target has
// asked for the list (at most 5 s) and sends XdndLeave, with --hold only
// once its standard input has ended (so a test can look at the hover first);
// with --drop, it sends
// XdndDrop, serves the target's request and waits for XdndFinished. With
// --gone it is a source that quits mid-drag: after XdndEnter its window goes,
// then XdndPosition names it, so the target's answer goes to a window that
// no longer exists; it ends without waiting.
// Exit status: 0 done, 1 the target did not answer in 5 s or refused the
// drop, 2 a usage or display error.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/select.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/uri_list.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  Window target = 0;
  int x = 0, y = 0, dx = 10, dy = 10;
  bool drop = false, gone = false, mode_given = false, hold = false;
  std::vector<std::string> files;
};

int usage(const char* why) {
  std::fprintf(stderr, "xdnd-send: %s\nusage: xdnd-send --window <id> --at X,Y [--move DX,DY] "
                       "(--hover-only [--hold] | --drop | --gone) FILE...\n", why);
  return 2;
}

bool parse_pair(const char* text, int& a, int& b) { return std::sscanf(text, "%d,%d", &a, &b) == 2; }

struct Sender {
  Display* display = nullptr;
  Window source = 0, target = 0, root = 0;
  Atom aware, enter, position, status, leave, drop, finished, selection, uri_list, action_copy, targets;
  std::string list;
  bool got_status = false, accepted = false, got_finished = false, finished_ok = false;
  int served = 0;

  void send(Atom type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(source);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
  }

  void serve(const XSelectionRequestEvent& r) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    const Atom property = r.property != None ? r.property : r.target;
    if (r.target == uri_list) {
      XChangeProperty(display, r.requestor, property, uri_list, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
      reply.xselection.property = property;
      ++served;
    } else if (r.target == targets) {
      Atom offered[] = {targets, uri_list};
      XChangeProperty(display, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 2);
      reply.xselection.property = property;
    }
    XSendEvent(display, r.requestor, False, NoEventMask, &reply);
    XFlush(display);
  }

  // Handles events until done() holds or the time passes (5 s; no limit
  // when watching standard input for its end).
  template <typename Done>
  bool wait(Done done, bool until_input_ends = false) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
      while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == SelectionRequest) serve(e.xselectionrequest);
        if (e.type == ClientMessage && e.xclient.message_type == status) {
          got_status = true;
          accepted = (e.xclient.data.l[1] & 1) != 0;
        }
        if (e.type == ClientMessage && e.xclient.message_type == finished) {
          got_finished = true;
          finished_ok = (e.xclient.data.l[1] & 1) != 0 || e.xclient.data.l[2] != 0;
        }
        if (done()) return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0 && !until_input_ends) return false;
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(ConnectionNumber(display), &fds);
      if (until_input_ends) FD_SET(0, &fds);
      timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
      select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, until_input_ends ? nullptr : &tv);
      if (until_input_ends && FD_ISSET(0, &fds)) {
        char buffer[256];
        if (read(0, buffer, sizeof buffer) <= 0) return true;
      }
    }
    return true;
  }

  bool position_at(int x, int y) {
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, root, x, y, &rx, &ry, &child);
    got_status = false;
    send(position, 0, (static_cast<long>(rx) << 16) | (ry & 0xFFFF), CurrentTime, static_cast<long>(action_copy));
    return wait([&] { return got_status; });
  }
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--window" && i + 1 < argc) {
      o.target = static_cast<Window>(std::strtoul(argv[++i], nullptr, 0));
    } else if (a == "--at" && i + 1 < argc) {
      if (!parse_pair(argv[++i], o.x, o.y)) return usage("--at takes X,Y");
    } else if (a == "--move" && i + 1 < argc) {
      if (!parse_pair(argv[++i], o.dx, o.dy)) return usage("--move takes DX,DY");
    } else if (a == "--hold") {
      o.hold = true;
    } else if (a == "--hover-only" || a == "--drop" || a == "--gone") {
      o.drop = a == "--drop";
      o.gone = a == "--gone";
      o.mode_given = true;
    } else if (a.starts_with("--")) {
      return usage("unknown option");
    } else {
      o.files.emplace_back(a);
    }
  }
  if (!o.target || !o.mode_given || o.files.empty()) return usage("a window, a mode and files are needed");

  Sender s;
  s.display = XOpenDisplay(nullptr);
  if (!s.display) return usage("no display");
  s.root = DefaultRootWindow(s.display);
  s.target = o.target;
  auto atom = [&](const char* name) { return XInternAtom(s.display, name, False); };
  s.aware = atom("XdndAware");
  s.enter = atom("XdndEnter");
  s.position = atom("XdndPosition");
  s.status = atom("XdndStatus");
  s.leave = atom("XdndLeave");
  s.drop = atom("XdndDrop");
  s.finished = atom("XdndFinished");
  s.selection = atom("XdndSelection");
  s.uri_list = atom("text/uri-list");
  s.action_copy = atom("XdndActionCopy");
  s.targets = atom("TARGETS");
  for (const auto& file : o.files) s.list += quobra::toolkit::file_uri_for_path(file) + "\r\n";

  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long version = 0;
  if (XGetWindowProperty(s.display, s.target, s.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                         &data) == Success && data && count == 1)
    version = static_cast<long>(*reinterpret_cast<Atom*>(data));
  if (data) XFree(data);
  if (version < 3) {
    std::fprintf(stderr, "xdnd-send: window 0x%lx takes no drops\n", o.target);
    return 1;
  }

  s.source = XCreateSimpleWindow(s.display, s.root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(s.display, s.selection, s.source, CurrentTime);
  s.send(s.enter, std::min(version, 5L) << 24, static_cast<long>(s.uri_list), None, None);
  if (o.gone) {
    XDestroyWindow(s.display, s.source);
    XSync(s.display, False);
    int rx = 0, ry = 0;
    Window child = 0;
    XTranslateCoordinates(s.display, s.target, s.root, o.x, o.y, &rx, &ry, &child);
    s.send(s.position, 0, (static_cast<long>(rx) << 16) | (ry & 0xFFFF), CurrentTime, static_cast<long>(s.action_copy));
    XCloseDisplay(s.display);
    return 0;
  }
  if (!s.position_at(o.x, o.y) || !s.position_at(o.x + o.dx, o.y + o.dy)) {
    std::fprintf(stderr, "xdnd-send: no XdndStatus from the target\n");
    return 1;
  }
  int status = 0;
  if (!o.drop) {
    if (!s.wait([&] { return s.served > 0; })) std::fprintf(stderr, "xdnd-send: the target never asked for the list\n");
    if (o.hold) s.wait([] { return false; }, true);
    s.send(s.leave, 0, 0, 0, 0);
  } else if (!s.accepted) {
    std::fprintf(stderr, "xdnd-send: the target does not accept the files\n");
    s.send(s.leave, 0, 0, 0, 0);
    status = 1;
  } else {
    s.send(s.drop, 0, CurrentTime, 0, 0);
    if (!s.wait([&] { return s.got_finished; }) || !s.finished_ok) {
      std::fprintf(stderr, "xdnd-send: the drop was not finished\n");
      status = 1;
    }
  }
  XDestroyWindow(s.display, s.source);
  XCloseDisplay(s.display);
  return status;
}
