// The process's X error handler as the window keeps it: an event sent to a
// window that has gone is let go whoever installed a handler meanwhile, and
// every other error still reaches the handler that was there first, once,
// through a chain that comes back to ours (as SDL's safety net does). No
// display is needed: handlers are the process's, and are called directly.

// Xlib's macros clash with ordinary names: its headers come last.
#include "toolkit/x11_window_link.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace quobra::toolkit {
namespace {

int first_calls = 0, net_calls = 0;
XErrorHandler net_found = nullptr;

// Stands for Xlib's default, which would end the program.
int first_handler(Display*, XErrorEvent*) {
  ++first_calls;
  return 7;
}
// Like SDL's safety net: passes every error on to the handler it found.
int safety_net(Display* display, XErrorEvent* error) {
  ++net_calls;
  return net_found ? net_found(display, error) : 0;
}

XErrorHandler handler_in_force() {
  const XErrorHandler h = XSetErrorHandler(nullptr);
  XSetErrorHandler(h);
  return h;
}

XErrorEvent error_of(unsigned char request, unsigned char code) {
  XErrorEvent e{};
  e.type = 0;
  e.request_code = request;
  e.error_code = code;
  return e;
}

TEST(X11ErrorHandler, LostWindowsAreLetGoWhoeverInstalledAHandlerMeanwhile) {
  XErrorEvent lost = error_of(X_SendEvent, BadWindow);
  XErrorEvent other = error_of(X_CreateWindow, BadAlloc);
  XSetErrorHandler(first_handler);
  X11WindowLink::keep_lost_windows_harmless();
  const XErrorHandler ours = handler_in_force();
  EXPECT_NE(ours, &first_handler);

  // SDL starts: its net over ours, then ours back over the net, twice.
  net_found = XSetErrorHandler(safety_net);
  EXPECT_EQ(net_found, ours);
  X11WindowLink::keep_lost_windows_harmless();
  X11WindowLink::keep_lost_windows_harmless();
  EXPECT_EQ(handler_in_force(), ours);
  EXPECT_EQ(handler_in_force()(nullptr, &lost), 0);
  EXPECT_EQ(net_calls, 0);
  EXPECT_EQ(first_calls, 0);
  // Another error goes through the net, back to ours, on to the first one:
  // once each, no loop.
  EXPECT_EQ(handler_in_force()(nullptr, &other), 7);
  EXPECT_EQ(net_calls, 1);
  EXPECT_EQ(first_calls, 1);

  // SDL quits: it puts back the one it found, ours, before closing the
  // display; what comes back then is still let go.
  XSetErrorHandler(net_found);
  EXPECT_EQ(handler_in_force()(nullptr, &lost), 0);
  EXPECT_EQ(first_calls, 1);
  EXPECT_EQ(handler_in_force()(nullptr, &other), 7);
  EXPECT_EQ(first_calls, 2);
}

}  // namespace
}  // namespace quobra::toolkit
