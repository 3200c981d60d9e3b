/*
 * Drives a running heatlog from outside, as a user at the screen would, and watches what it shows.
 * XDriver finds windows and reads pixels over its own X connection, while pointer and key input
 * goes through xdotool processes. HeatlogRun starts the program in a prepared environment, waits
 * for its start-up report and then for a painted window, and keeps that window for the later grabs
 * and for closing. Waiting is mostly polling with wait_until(), against the output files or the
 * pixels. After a failed start, failure_ holds the reason.
 */
#include "tests/support/x_driver.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace {

// xdotool sends the pointer move and the click as XTEST requests on one
// connection, so the server handles them in order; no --sync is needed.

// Errors of the test's own requests (a window that went away between the
// lookup and the read) must not end the test process.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

int mask_shift(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  const unsigned long value = (pixel & mask) >> mask_shift(mask);
  const unsigned long max = mask >> mask_shift(mask);
  // Scales to 0..255, rounding down: with red mask 0xF800 the pixel 0x8410 gives value 16 of max
  // 31, and 16 * 255 / 31 is 131.
  return static_cast<int>(value * 255 / max);
}

// The widgets have been painted when the title line holds text and, where
// the window is large enough to show it, the button row holds the faces
// and their captions (a blank window has one colour).
bool looks_painted(const PixelGrab& all) {
  std::set<unsigned long> title, buttons;
  for (int y = 12; y < std::min(38, all.height); ++y)
    for (int x = 20; x < std::min(400, all.width); ++x) title.insert(all.at(x, y));
  if (title.size() < 2) return false;
  // A window too small for the button row is judged by its title line alone; at() would otherwise
  // be asked for pixels outside the grab.
  if (all.height < 579 || all.width < 810) return true;
  for (int y = 545; y < 579; ++y)
    for (int x = 20; x < 810; x += 3) buttons.insert(all.at(x, y));
  return buttons.size() >= 3;
}

}  // namespace

bool wait_until(const std::function<bool()>& condition, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The condition is tested before the clock, so it runs at least once, even with a timeout of
    // 0, and once more after the last sleep.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int count_of(const std::string& haystack, const std::string& needle) {
  // An empty needle would match at the same place for ever. Matches do not overlap: aa occurs once
  // in aaa.
  if (needle.empty()) return 0;
  int n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size()))
    ++n;
  return n;
}

XDriver::XDriver(const std::string& display_name) : display_name_(display_name) {
  // The handler holds for the whole process, so errors on other connections are ignored too, and
  // it stays after this object is gone.
  XSetErrorHandler(ignore_x_error);
  display_ = XOpenDisplay(display_name.c_str());
}

XDriver::~XDriver() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

namespace {

// The first window named `title` among `parent`'s children and, below a
// window manager's frames, their children.
Window find_named(Display* display, Window parent, const std::string& title, int depth) {
  Window root_return = 0, grandparent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  if (XQueryTree(display, parent, &root_return, &grandparent, &children, &count) == 0) return 0;
  for (unsigned int i = 0; i < count && found == 0; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  // The names of all children are compared before any child is entered, so a window nearer the
  // root wins. With the depth of 2 from find_window(), three levels below the root are searched.
  for (unsigned int i = 0; i < count && found == 0 && depth > 0; ++i) {
    found = find_named(display, children[i], title, depth - 1);
  }
  if (children != nullptr) XFree(children);
  return found;
}

}  // namespace

Window XDriver::find_window(const std::string& title) {
  return find_named(display_, DefaultRootWindow(display_), title, 2);
}

Window XDriver::wait_for_viewable(const std::string& title, int timeout_ms) {
  Window found = 0;
  wait_until(
      [&] {
        found = find_window(title);
        if (found == 0) return false;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display_, found, &attributes) == 0) return false;
        return attributes.map_state == IsViewable;
      },
      timeout_ms);
  return found;
}

PixelGrab XDriver::grab(Window window, int x, int y, int width, int height) {
  PixelGrab result;
  XSync(display_, False);
  XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  // XGetImage() fails when the rectangle reaches outside the window or the window is not viewable;
  // the result then stays as constructed.
  if (image == nullptr) return result;
  result.width = width;
  result.height = height;
  result.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      result.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                    static_cast<std::size_t>(col)] = XGetPixel(image, col, row);
  XDestroyImage(image);
  return result;
}

Rgb XDriver::rgb(unsigned long pixel) const {
  const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
  return {channel(pixel, visual->red_mask), channel(pixel, visual->green_mask),
          channel(pixel, visual->blue_mask)};
}

XDriver::Geometry XDriver::geometry(Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return {};
  return {attributes.x, attributes.y, attributes.width, attributes.height};
}

void XDriver::to_root(Window window, int x, int y, int& root_x, int& root_y) {
  Window child = 0;
  root_x = x;
  root_y = y;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                        &child);
}

bool XDriver::xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  // DISPLAY is changed for the child alone. A run that takes over 10 seconds counts as failed,
  // like any exit code other than 0.
  const RunResult result = run_command(argv, {{"DISPLAY", display_name_}}, 10000);
  return result.finished && result.status == 0;
}

bool XDriver::move(Window window, int x, int y) {
  int rx = 0, ry = 0;
  to_root(window, x, y, rx, ry);
  return xdotool({"mousemove", std::to_string(rx), std::to_string(ry)});
}

bool XDriver::click(Window window, int x, int y, int button, int times) {
  int rx = 0, ry = 0;
  to_root(window, x, y, rx, ry);
  return xdotool({"mousemove", std::to_string(rx), std::to_string(ry), "click", "--repeat",
                  std::to_string(times), "--delay", "50", std::to_string(button)});
}

bool XDriver::drag(Window window, int x1, int y1, int x2, int y2) {
  int rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;
  to_root(window, x1, y1, rx1, ry1);
  to_root(window, x2, y2, rx2, ry2);
  std::vector<std::string> args = {"mousemove", std::to_string(rx1), std::to_string(ry1),
                                   "mousedown", "1"};
  // Ten moves with the button held give the program motion to follow. Multiplying before dividing
  // makes the last step land on the end point: from 100 to 107, step 1 stays at 100 and step 10
  // reaches 107.
  for (int step = 1; step <= 10; ++step) {
    args.insert(args.end(), {"mousemove", std::to_string(rx1 + (rx2 - rx1) * step / 10),
                             std::to_string(ry1 + (ry2 - ry1) * step / 10)});
  }
  args.insert(args.end(), {"mouseup", "1"});
  return xdotool(args);
}

bool XDriver::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"key", "--delay", "0"};
  args.insert(args.end(), names.begin(), names.end());
  return xdotool(args);
}

bool XDriver::type(const std::string& text) { return xdotool({"type", "--delay", "0", text}); }

// Asks the program to close as a window manager would, so it can end in its own way;
// destroy_window() takes the window away without asking. With an empty event mask the event goes
// to the client that created the window.
void XDriver::send_delete_window(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XSync(display_, False);
}

bool XDriver::destroy_window(Window window) {
  return xdotool({"windowclose", std::to_string(window)});
}

bool XDriver::sweep_pointer(const std::string& display_name, int root_x, int root_y, int count) {
  std::vector<std::string> argv = {"xdotool"};
  // x grows by one each step while y runs through 40 rows and starts again: step 39 is 39 below
  // root_y, step 40 back on it. All moves go to one xdotool process.
  for (int i = 0; i < count; ++i) {
    argv.insert(argv.end(),
                {"mousemove", std::to_string(root_x + i), std::to_string(root_y + i % 40)});
  }
  const RunResult result = run_command(argv, {{"DISPLAY", display_name}}, 20000);
  return result.finished && result.status == 0;
}

void XDriver::unmap_and_map(Window window) {
  XUnmapWindow(display_, window);
  XSync(display_, False);
  XMapWindow(display_, window);
  XSync(display_, False);
}

void XDriver::cover_and_uncover(Window window, int x, int y, int width, int height) {
  int rx = 0, ry = 0;
  to_root(window, x, y, rx, ry);
  XSetWindowAttributes attributes{};
  // Keeps a window manager from framing or moving the cover, so it lies exactly over the
  // rectangle.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display_, DefaultScreen(display_));
  const Window cover =
      XCreateWindow(display_, DefaultRootWindow(display_), rx, ry, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display_, cover);
  // The server has to show the cover before it is destroyed; uncovering then makes it ask the
  // program to repaint that part, unless it kept the pixels.
  XSync(display_, False);
  XDestroyWindow(display_, cover);
  XSync(display_, False);
}

EnvChanges heatlog_env(const std::string& display, const TempDir& home,
                       const std::string& runtime_dir) {
  // The log and home lie in the temporary directory, and the SLATEKIT_ variables are removed so
  // that settings of the calling shell do not reach the program.
  return {
      {"DISPLAY", display},
      {"HOME", home.path()},
      {"HEATLOG_LOG", home.file("history.log")},
      {"XDG_RUNTIME_DIR", runtime_dir},
      {"HEATLOG", HEATLOG_BINARY},
      {"SLATEKIT_THEME", std::nullopt},
      {"SLATEKIT_RENDER_MODE", std::nullopt},
      {"SLATEKIT_ROUNDED", std::nullopt},
      {"SLATEKIT_NO_CACHE", std::nullopt},
  };
}

EnvChanges heatlog_env(const std::string& display, const TempDir& home) {
  return heatlog_env(display, home, home.path());
}

std::vector<std::string> heatlog_argv(std::vector<std::string> args) {
  args.insert(args.begin(), HEATLOG_BINARY);
  return args;
}

HeatlogRun::HeatlogRun(XDriver& driver, const TempDir& home) : driver_(driver), home_(home) {}

HeatlogRun::~HeatlogRun() {
  if (child_.pid() > 0 && !child_.wait(0)) {
    child_.signal(SIGKILL);
    child_.wait(5000);
  }
}

bool HeatlogRun::start(const std::vector<std::string>& args, const EnvChanges& env) {
  return start_through(heatlog_argv(args), env);
}

bool HeatlogRun::launch(const std::vector<std::string>& command, const EnvChanges& env) {
  EnvChanges changes = heatlog_env(driver_.display_name(), home_, runtime_dir());
  // Entries of the caller win over the defaults; a nullopt removes the variable.
  for (const auto& [name, value] : env) changes[name] = value;
  mkdir(runtime_dir().c_str(), 0700);  // there already after an earlier run
  if (!child_.start(command, changes)) {
    failure_ = "could not start " + command.front();
    return false;
  }
  return true;
}

bool HeatlogRun::start_through(const std::vector<std::string>& command, const EnvChanges& env) {
  if (!launch(command, env)) return false;
  // The start-up example data ends with the report's last line, or with
  // the failure to write the mock log.
  if (!wait_until(
          [&] {
            // A child that has ended stops the wait at once and passes here; a missing window is
            // then reported by wait_for_painted_window(), with the child's stderr.
            return out().find(" points\n") != std::string::npos ||
                   err().find("heatlog: ") != std::string::npos || child_.wait(0);
          },
          10000)) {
    failure_ = "no start-up report; stdout: " + out() + " stderr: " + err();
    return false;
  }
  return wait_for_painted_window();
}

bool HeatlogRun::start_silent(const std::vector<std::string>& command, const EnvChanges& env) {
  return launch(command, env) && wait_for_painted_window();
}

bool HeatlogRun::wait_for_painted_window() {
  window_ = driver_.wait_for_viewable("heatlog - panecraft", 10000);
  if (window_ == 0) {
    failure_ = "no viewable heatlog window; stderr: " + err();
    return false;
  }
  if (!wait_until([&] { return looks_painted(grab_all()); }, 10000)) {
    // Both sizes are given since grab_all() reads at most 960x680: a window of 1200x800 reads back
    // as 960x680, and other differences point to a failed grab.
    const PixelGrab all = grab_all();
    const XDriver::Geometry g = driver_.geometry(window_);
    failure_ = "the window was not painted (window " + std::to_string(window_) + ", " +
               std::to_string(g.width) + "x" + std::to_string(g.height) + ", read back " +
               std::to_string(all.width) + "x" + std::to_string(all.height) + ")";
    return false;
  }
  return true;
}

bool HeatlogRun::wait_for_output(const std::string& needle, int times, int timeout_ms) {
  // Counts over the whole output since the start, so a second occurrence is awaited with times 2.
  return wait_until([&] { return count_of(out(), needle) >= times; }, timeout_ms);
}

bool HeatlogRun::wait_for_change(const PixelGrab& reference, int x, int y, int width, int height,
                                 int timeout_ms) {
  // A change that is undone between two polls, about 5 ms apart, goes unnoticed.
  return wait_until([&] { return !(driver_.grab(window_, x, y, width, height) == reference); },
                    timeout_ms);
}

bool HeatlogRun::wait_for_equal(const PixelGrab& reference, int x, int y, int width, int height,
                                int timeout_ms) {
  return wait_until([&] { return driver_.grab(window_, x, y, width, height) == reference; },
                    timeout_ms);
}

PixelGrab HeatlogRun::grab_all() {
  const XDriver::Geometry g = driver_.geometry(window_);
  // Cut to the window's size, since grab() fails beyond its edge.
  return driver_.grab(window_, 0, 0, std::min(g.width, 960), std::min(g.height, 680));
}

int HeatlogRun::selected_table_row() {
  const Rgb selection{180, 205, 240};
  // One column of pixels through nine rows is enough: the first one in the selection colour gives
  // the row by division, so with rows 20 high y = 45 would be row 2. The exact comparison relies
  // on 8 bits per channel, where channel() returns the stored value unchanged.
  const PixelGrab column = driver_.grab(window_, 30, kTableFirstRowY, 1, 9 * kTableRowHeight);
  for (int y = 0; y < column.height; ++y)
    if (driver_.rgb(column.at(0, y)) == selection) return y / kTableRowHeight;
  return -1;
}

bool HeatlogRun::close(int timeout_ms) {
  driver_.send_delete_window(window_);
  return child_.wait(timeout_ms);
}

long HeatlogRun::timed_close(int timeout_ms) {
  // Taken before the request goes out, so the result covers sending it as well as the program's
  // end; a timeout gives -1 instead.
  const auto sent = std::chrono::steady_clock::now();
  if (!close(timeout_ms)) return -1;
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
          .count());
}
