// What heatlog tells window managers, read back with Xlib from the real
// binary's window: its class, placement hints, UTF-8 title, process and
// machine; and how real window managers treat it: an EWMH manager (openbox)
// makes a --fullscreen window cover the screen, and one that honours
// program positions only from the hints (twm told to use them) keeps the
// window where heatlog put it. Each window manager gets an X server of its
// own.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/driver_fixtures.h"
#include "tests/support/png_inspect.h"
#include "tests/support/test_util.h"
#include "tests/support/x_driver.h"
#include "tests/support/xvfb_server.h"

namespace {

constexpr const char* kTitle = "heatlog - panecraft";

// A property of `window` as raw items (8-bit: bytes; 32-bit: longs).
struct Property {
  Atom type = None;
  int format = 0;
  std::vector<unsigned char> bytes;
  std::vector<long> longs;
};
std::optional<Property> read_property(Display* display, Window window, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) != Success ||
      type == None) {
    if (data != nullptr) XFree(data);
    return std::nullopt;
  }
  Property p;
  p.type = type;
  p.format = format;
  if (format == 8) p.bytes.assign(data, data + count);
  if (format == 32) {
    const long* items = reinterpret_cast<const long*>(data);
    p.longs.assign(items, items + count);
  }
  XFree(data);
  return p;
}

bool has_atom(Display* display, Window window, const char* property, const char* atom) {
  const std::optional<Property> p = read_property(display, window, property);
  if (!p || p->type != XA_ATOM) return false;
  const long wanted = static_cast<long>(XInternAtom(display, atom, False));
  return std::find(p->longs.begin(), p->longs.end(), wanted) != p->longs.end();
}

// The class the desktop entry says the window has.
std::string startup_wm_class() {
  for (const std::string& line :
       lines_of(read_file(std::string(HEATLOG_SOURCE_DIR) + "/data/heatlog.desktop"))) {
    if (line.rfind("StartupWMClass=", 0) == 0) return line.substr(15);
  }
  return {};
}

// The child of the root that holds `window`: the window itself, or the
// frame a reparenting window manager put around it.
Window top_level_of(Display* display, Window window) {
  for (;;) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root) return window;
    window = parent;
  }
}

class WindowProperties : public DriverTest {
 protected:
  TempDir home;
};

TEST_F(WindowProperties, ClassTitleProcessMachineAndPlacementHints) {
  struct Case {
    std::vector<std::string> args;
    long size_flag;  // USSize or PSize
    int width, height;
  };
  const Case cases[] = {
      {{}, PSize, 960, 680},
      {{"--geometry", "640x480"}, USSize, 640, 480},
      {{"--fullscreen"}, PSize, 1278, 1022},
  };
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  for (const Case& c : cases) {
    const std::string what = c.args.empty() ? "no options" : c.args[0];
    HeatlogRun run(*driver, home);
    ASSERT_TRUE(run.start(c.args)) << what << ": " << run.failure();
    Display* d = driver->display();
    const Window w = run.window();

    XClassHint class_hint{};
    ASSERT_NE(XGetClassHint(d, w, &class_hint), 0) << what;
    EXPECT_STREQ(class_hint.res_name, "heatlog") << what;
    EXPECT_STREQ(class_hint.res_class, "Heatlog") << what;
    EXPECT_EQ(startup_wm_class(), class_hint.res_class) << "the desktop entry names the class";
    XFree(class_hint.res_name);
    XFree(class_hint.res_class);

    XSizeHints size{};
    long supplied = 0;
    ASSERT_NE(XGetWMNormalHints(d, w, &size, &supplied), 0) << what;
    EXPECT_EQ(size.flags & (USPosition | PPosition), PPosition) << what;
    EXPECT_EQ(size.flags & (USSize | PSize), c.size_flag) << what;
    const int x = c.args == std::vector<std::string>{"--fullscreen"} ? 0 : 20;
    EXPECT_EQ(size.x, x) << what;
    EXPECT_EQ(size.y, x) << what;
    EXPECT_EQ(size.width, c.width) << what;
    EXPECT_EQ(size.height, c.height) << what;

    const std::optional<Property> name = read_property(d, w, "_NET_WM_NAME");
    ASSERT_TRUE(name.has_value()) << what;
    EXPECT_EQ(name->type, XInternAtom(d, "UTF8_STRING", False)) << what;
    EXPECT_EQ(std::string(name->bytes.begin(), name->bytes.end()), kTitle) << what;

    const std::optional<Property> pid = read_property(d, w, "_NET_WM_PID");
    ASSERT_TRUE(pid.has_value()) << what;
    EXPECT_EQ(pid->type, XA_CARDINAL) << what;
    EXPECT_EQ(pid->longs, std::vector<long>{run.child().pid()}) << what;

    XTextProperty machine{};
    ASSERT_NE(XGetWMClientMachine(d, w, &machine), 0) << what;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(machine.value), machine.nitems), host) << what;
    XFree(machine.value);

    XWMHints* hints = XGetWMHints(d, w);
    ASSERT_NE(hints, nullptr) << what;
    EXPECT_TRUE((hints->flags & InputHint) != 0 && hints->input == True) << what;
    XFree(hints);

    // No window manager runs here: nobody to ask for the full screen, and
    // --fullscreen keeps its own geometry (checked in window_test).
    EXPECT_FALSE(read_property(d, w, "_NET_WM_STATE").has_value()) << what;
    ASSERT_TRUE(run.close()) << what;
    EXPECT_EQ(run.child().exit_code(), 0) << what;
  }
}

// A window manager on a server of its own, running until the test ends.
class WithWindowManager : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& argv) {
    HEATLOG_START_XVFB(server, XvfbOptions{});
    driver = std::make_unique<XDriver>(server.display_name());
    ASSERT_TRUE(driver->connected());
    if (run_command({"sh", "-c", "command -v " + argv[0]}).status != 0) {
      if (running_in_ci()) FAIL() << argv[0] << " is needed in CI";
      GTEST_SKIP() << argv[0] << " is not installed";
    }
    ASSERT_TRUE(manager.start(argv, {{"DISPLAY", server.display_name()}, {"HOME", home.path()}}));
    // The manager is up once it frames a new window: a probe that says
    // where it goes (twm would otherwise wait for a click to place it). Its
    // root properties come earlier than that; openbox leaves windows mapped
    // in the first moments after them unmanaged.
    Display* d = driver->display();
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 50, 50, 100, 80, 0, 0, 0);
    XSizeHints placed{};
    placed.flags = USPosition | USSize;
    placed.x = 50;
    placed.y = 50;
    placed.width = 100;
    placed.height = 80;
    XSetWMNormalHints(d, probe, &placed);
    XStoreName(d, probe, "probe");
    XMapWindow(d, probe);
    XSync(d, False);
    const bool framed = wait_until([&] { return top_level_of(d, probe) != probe; }, 10000);
    XDestroyWindow(d, probe);
    XSync(d, False);
    ASSERT_TRUE(framed) << argv[0] << " frames no window: " << manager.err();
  }

  XvfbServer server;
  std::unique_ptr<XDriver> driver;
  TempDir home;
  ChildProcess manager;
};

TEST_F(WithWindowManager, OpenboxMakesAFullscreenWindowCoverTheScreen) {
  start({"openbox"});
  if (HasFatalFailure() || IsSkipped()) return;
  Display* d = driver->display();
  ASSERT_TRUE(wait_until(
      [&] {
        return has_atom(d, DefaultRootWindow(d), "_NET_SUPPORTED", "_NET_WM_STATE_FULLSCREEN");
      },
      10000))
      << "openbox announces no full-screen state";

  HeatlogRun run(*driver, home);
  ASSERT_TRUE(run.start({"--fullscreen"})) << run.failure();
  EXPECT_TRUE(has_atom(d, run.window(), "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN"));
  const int screen_w = DisplayWidth(d, DefaultScreen(d));
  const int screen_h = DisplayHeight(d, DefaultScreen(d));
  EXPECT_TRUE(wait_until(
      [&] {
        int x = -1, y = -1;
        driver->to_root(run.window(), 0, 0, x, y);
        const XDriver::Geometry g = driver->geometry(run.window());
        return x == 0 && y == 0 && g.width == screen_w && g.height == screen_h;
      },
      5000))
      << "the window does not cover the " << screen_w << "x" << screen_h << " screen";
  ASSERT_TRUE(run.close());
  EXPECT_EQ(run.child().exit_code(), 0);

  // The screenshot of the full-screen window is the whole screen.
  const std::string shot = home.file("full.png");
  ChildProcess child;
  ASSERT_TRUE(child.start(heatlog_argv({"--fullscreen", "--screenshot", shot}),
                          heatlog_env(server.display_name(), home)));
  ASSERT_TRUE(child.wait(15000)) << "no screenshot";
  EXPECT_EQ(child.exit_code(), 0) << child.err();
  const StoredPng png = inspect_stored_png(read_file(shot));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, static_cast<std::uint32_t>(screen_w));
  EXPECT_EQ(png.height, static_cast<std::uint32_t>(screen_h));
}

// twm puts a window that does not say where it goes anywhere (here at a
// pseudo-random place, by default where the user drags it); told to honour
// program positions, it keeps the one heatlog's hints give.
TEST_F(WithWindowManager, TwmKeepsTheProgramPositionFromTheHints) {
  write_file(home.file("twmrc"), "UsePPosition \"on\"\nRandomPlacement\n");
  start({"twm", "-f", home.file("twmrc")});
  if (HasFatalFailure() || IsSkipped()) return;
  Display* d = driver->display();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"--geometry", "640x480"}}) {
    const std::string what = args.empty() ? "no options" : args[0];
    HeatlogRun run(*driver, home);
    ASSERT_TRUE(run.start(args)) << what << ": " << run.failure();
    const Window frame = top_level_of(d, run.window());
    ASSERT_NE(frame, run.window()) << what << ": twm put no frame around the window";
    const XDriver::Geometry placed = driver->geometry(frame);
    EXPECT_EQ(placed.x, 20) << what;
    EXPECT_EQ(placed.y, 20) << what;
    const XDriver::Geometry g = driver->geometry(run.window());
    EXPECT_EQ(g.width, args.empty() ? 960 : 640) << what;
    EXPECT_EQ(g.height, args.empty() ? 680 : 480) << what;
    ASSERT_TRUE(run.close()) << what;
    EXPECT_EQ(run.child().exit_code(), 0) << what;
  }
}

}  // namespace
