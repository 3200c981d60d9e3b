// The X error handler that notices a destroyed main window: errors naming
// the watched window are recorded and survive, and so do the errors that
// follow from its loss; every other error still goes to the handler that
// was there before.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <vector>

#include "app/window_loss.h"
#include "tests/support/xvfb_server.h"

namespace {

// Stands in for Xlib's default handler, which would end the process.
std::vector<XID> g_passed_on;
int record_error(Display*, XErrorEvent* error) {
  g_passed_on.push_back(error->resourceid);
  return 0;
}

Window make_window(Display* display) {
  return XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 40, 0, 0, 0);
}

TEST(WindowLoss, ErrorsNamingTheWatchedWindowAreRecordedOthersPassOn) {
  XvfbServer* server = nullptr;
  HEATLOG_REQUIRE_XVFB(server);
  Display* ours = XOpenDisplay(server->display_name().c_str());
  Display* other = XOpenDisplay(server->display_name().c_str());
  ASSERT_NE(ours, nullptr);
  ASSERT_NE(other, nullptr);
  XSetErrorHandler(record_error);

  const Window watched = make_window(ours);
  const Window neighbour = make_window(ours);
  XSync(ours, False);
  watch_for_window_loss(ours, watched);
  EXPECT_FALSE(window_lost());

  // Drawing on a live window is no error.
  const GC gc = DefaultGC(ours, DefaultScreen(ours));
  XFillRectangle(ours, watched, gc, 0, 0, 10, 10);
  XSync(ours, False);
  EXPECT_FALSE(window_lost());

  // A neighbour that is gone: its errors are not the watched window's.
  XDestroyWindow(other, neighbour);
  XSync(other, False);
  XFillRectangle(ours, neighbour, gc, 0, 0, 10, 10);
  XSync(ours, False);
  EXPECT_FALSE(window_lost());
  EXPECT_EQ(g_passed_on, std::vector<XID>{neighbour});

  // Another client destroys the watched window: drawing (BadDrawable) and
  // window requests (BadWindow) on it are recorded, not passed on.
  XDestroyWindow(other, watched);
  XSync(other, False);
  XFillRectangle(ours, watched, gc, 0, 0, 10, 10);
  XClearArea(ours, watched, 0, 0, 5, 5, False);
  XStoreName(ours, watched, "gone");
  XSync(ours, False);
  EXPECT_TRUE(window_lost());
  EXPECT_EQ(g_passed_on, std::vector<XID>{neighbour});

  // A pixmap made for the gone window is never created (the window's
  // error); its uses fail naming the pixmap, and are no news either.
  const Pixmap copy = XCreatePixmap(ours, watched, 10, 10, 24);
  XCopyArea(ours, watched, copy, gc, 0, 0, 10, 10, 0, 0);
  XFillRectangle(ours, copy, gc, 0, 0, 5, 5);
  XFreePixmap(ours, copy);
  XSync(ours, False);
  EXPECT_EQ(g_passed_on, std::vector<XID>{neighbour});

  // Installing the watch again keeps the earlier handler behind it.
  const Window next = make_window(ours);
  XSync(ours, False);
  watch_for_window_loss(ours, next);
  EXPECT_FALSE(window_lost());
  XFillRectangle(ours, neighbour, gc, 0, 0, 10, 10);
  XSync(ours, False);
  EXPECT_EQ(g_passed_on, (std::vector<XID>{neighbour, neighbour}));
  EXPECT_FALSE(window_lost());

  XSetErrorHandler(nullptr);
  XCloseDisplay(other);
  XCloseDisplay(ours);
}

}  // namespace
