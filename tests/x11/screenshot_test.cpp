// gtest before the X headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include "images/screenshot.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "images/png_writer.h"
#include "tests/support/png_inspect.h"
#include "tests/support/screen_colours.h"
#include "tests/support/test_util.h"
#include "tests/support/test_visual.h"
#include "tests/support/xvfb_server.h"

namespace {

// Channels are 0 to 255, and the defaulted comparison lets a test check a whole pixel with one ==.
struct Rgb8 {
  std::uint8_t r, g, b;
  bool operator==(const Rgb8&) const = default;
};

// Packs the channels as 0xRRGGBB, so {0x20, 0x30, 0x40} becomes 0x203040. That is the right pixel
// value only where the visual's masks are 0xFF0000, 0xFF00 and 0xFF; the tests on other visuals
// ask the server for a pixel with XAllocColor instead.
unsigned long pixel_of(Rgb8 c) { return static_cast<unsigned long>(c.r) << 16 | c.g << 8 | c.b; }

// The decoded rows follow each other without gaps, three bytes per pixel. In a picture 200 wide,
// pixel (199, 149) starts at 3 * (149 * 200 + 199) = 89997. Nothing here checks the range, so
// callers assert png.ok first and stay inside the window's size.
Rgb8 pixel_at(const StoredPng& png, int x, int y) {
  const std::size_t at =
      3 * (static_cast<std::size_t>(y) * png.width + static_cast<std::size_t>(x));
  return {png.rgb[at], png.rgb[at + 1], png.rgb[at + 2]};
}

// A mapped top-level window of our own on a server, with a GC to draw with.
class TestWindow {
 public:
  // A display that cannot be opened leaves display_ null and the window unset, because a
  // constructor cannot use gtest's fatal assertions. Each test therefore asserts display() is not
  // null before it draws or captures.
  TestWindow(const std::string& display_name, int x, int y, int width, int height,
             unsigned long background) {
    display_ = XOpenDisplay(display_name.c_str());
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height), 0, 0,
                                  background);
    // Exposure must be selected before the window is mapped. Otherwise the server could send no
    // Expose for the mapping, and the wait below would never end.
    XSelectInput(display_, window_, ExposureMask);
    XMapWindow(display_, window_);
    XEvent event;
    // XWindowEvent flushes the queued requests and blocks until the Expose arrives. A window with
    // no visible part gets none, so a test must place at least a part of its window on the screen.
    XWindowEvent(display_, window_, ExposureMask, &event);  // mapped and viewable
    // The default GC belongs to the connection, so the destructor does not free it. Its foreground
    // is whatever the last drawing call set, which is why fill() sets it each time.
    gc_ = DefaultGC(display_, DefaultScreen(display_));
  }
  ~TestWindow() {
    // Closing the connection also destroys the windows made on it, so there is no separate
    // XDestroyWindow. This also suits a test that has already destroyed the window itself.
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  Display* display() const { return display_; }
  Window window() const { return window_; }
  void fill(unsigned long pixel, int x, int y, int width, int height) {
    XSetForeground(display_, gc_, pixel);
    XFillRectangle(display_, window_, gc_, x, y, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    // XSync waits until the server has carried out the drawing, so the pixels are in place for
    // whatever reads them next, on this connection or another.
    XSync(display_, False);
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_ = nullptr;
};

// Callback for tests that do not look at the attempts; it neither waits nor draws when the capture
// calls it.
void no_settle(int) {}

// Tests share a server through server_ but open their own connections to it with TestWindow. gtest
// builds a new fixture for each test, so files written under dir_ by one test are not seen by the
// next.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override { HEATLOG_REQUIRE_XVFB(server_); }
  XvfbServer* server_ = nullptr;
  TempDir dir_;
};

TEST_F(CaptureTest, DrawnWindowIsWrittenWithItsPixels) {
  const Rgb8 background{0x20, 0x30, 0x40};
  const Rgb8 red{0xFF, 0x00, 0x00}, green{0x00, 0xFF, 0x00}, blue{0x00, 0x00, 0xFF};
  const Rgb8 grey{0x81, 0x7E, 0x03};
  TestWindow window(server_->display_name(), 10, 10, 200, 150, pixel_of(background));
  ASSERT_NE(window.display(), nullptr);
  window.fill(pixel_of(red), 0, 0, 50, 40);
  window.fill(pixel_of(green), 150, 0, 50, 40);
  window.fill(pixel_of(blue), 0, 110, 50, 40);
  // One pixel in the last column of the last row shows an off-by-one at the very end of the
  // picture data, which the larger corner blocks would miss.
  window.fill(pixel_of(grey), 199, 149, 1, 1);

  const std::string path = dir_.file("shots/deeper/window.png");  // missing directories
  std::string error;
  ASSERT_TRUE(capture_window(window.display(), window.window(), path, error)) << error;
  const StoredPng png = inspect_stored_png(read_file(path));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 200u);
  EXPECT_EQ(png.height, 150u);
  // A stored deflate block holds at most 65535 bytes. The picture needs 150 rows of 1 filter byte
  // plus 200 * 3 colour bytes, 90150 in all, so a full block is followed by one of 90150 - 65535 =
  // 24615.
  ASSERT_EQ(png.blocks.size(), 2u);
  EXPECT_EQ(png.blocks[0].length, 65535u);
  EXPECT_EQ(png.blocks[1].length, 24615u);
  for (int y = 0; y < 150; ++y) {
    for (int x = 0; x < 200; ++x) {
      Rgb8 want = background;
      if (x < 50 && y < 40) want = red;
      if (x >= 150 && y < 40) want = green;
      if (x < 50 && y >= 110) want = blue;
      if (x == 199 && y == 149) want = grey;
      const Rgb8 got = pixel_at(png, x, y);
      // A fatal assertion stops at the first wrong pixel instead of reporting up to 30000 of them.
      // The casts to int print numbers, since a uint8_t would be streamed as a character.
      ASSERT_TRUE(got == want) << "pixel " << x << "," << y << " is " << int(got.r) << ","
                               << int(got.g) << "," << int(got.b);
    }
  }
}

TEST_F(CaptureTest, AllBlackWindowIsRetriedThenRefused) {
  // Background 0 is black on this server's visual and nothing is drawn afterwards, so every
  // attempt sees the same black picture.
  TestWindow window(server_->display_name(), 0, 0, 240, 160, 0);
  ASSERT_NE(window.display(), nullptr);
  std::vector<int> attempts;
  const std::string path = dir_.file("black.png");
  std::string error;
  EXPECT_FALSE(capture_window(window.display(), window.window(), path, error,
                              [&attempts](int attempt) { attempts.push_back(attempt); }));
  EXPECT_EQ(error, "screenshot is solid black after retries");
  // The callback gets the attempt number, counted from 0, and three attempts are made before the
  // capture gives up.
  EXPECT_EQ(attempts, (std::vector<int>{0, 1, 2}));
  // A refused picture must not leave a file behind that could be taken for a real screenshot.
  EXPECT_FALSE(file_exists(path));
}

TEST_F(CaptureTest, AWindowDrawnLateIsCapturedOnARetry) {
  TestWindow window(server_->display_name(), 0, 0, 64, 48, 0);
  ASSERT_NE(window.display(), nullptr);
  // Another client draws while the capture waits before its second attempt.
  TestWindow painter(server_->display_name(), 600, 600, 8, 8, 0);
  ASSERT_NE(painter.display(), nullptr);
  std::vector<int> attempts;
  auto settle = [&](int attempt) {
    attempts.push_back(attempt);
    // Attempt 0 has to find the window still black, so the drawing waits for the call that comes
    // before attempt 1.
    if (attempt == 1) {
      GC gc = DefaultGC(painter.display(), DefaultScreen(painter.display()));
      XSetForeground(painter.display(), gc, 0x00C0FF);
      // Window ids are valid across the whole server, so the painter's connection can draw into a
      // window that another connection created. The square covers 10 to 13 in both directions.
      XFillRectangle(painter.display(), window.window(), gc, 10, 10, 4, 4);
      // The painter has its own request buffer. Without this sync the rectangle could still be
      // queued there when the capture reads the window, and the second attempt would be black too.
      XSync(painter.display(), False);
    }
  };
  const std::string path = dir_.file("late.png");
  std::string error;
  ASSERT_TRUE(capture_window(window.display(), window.window(), path, error, settle)) << error;
  // The capture stops at the first picture that is not all black, so there is no call for attempt
  // 2.
  EXPECT_EQ(attempts, (std::vector<int>{0, 1}));
  const StoredPng png = inspect_stored_png(read_file(path));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_TRUE(pixel_at(png, 11, 11) == (Rgb8{0x00, 0xC0, 0xFF}));
  // Outside the small square the window is still black: a few coloured pixels are enough for a
  // picture to be accepted.
  EXPECT_TRUE(pixel_at(png, 0, 0) == (Rgb8{0, 0, 0}));
}

TEST_F(CaptureTest, UnwritablePathAndAnExistingFile) {
  TestWindow window(server_->display_name(), 0, 0, 32, 32, 0x112233);
  ASSERT_NE(window.display(), nullptr);
  // A regular file where the path needs a directory makes the system report ENOTDIR, the "Not a
  // directory" at the end of the message. Unlike missing directories, this cannot be cured by
  // creating them.
  write_file(dir_.file("plain"), "a file, not a directory");
  const std::string bad = dir_.file("plain/shot.png");
  std::string error;
  EXPECT_FALSE(capture_window(window.display(), window.window(), bad, error, no_settle));
  EXPECT_EQ(error, "cannot write screenshot " + bad + ": Not a directory");

  const std::string existing = dir_.file("existing.png");
  // The old file is far longer than the new picture, whose rows take only 32 * (1 + 32 * 3) = 3104
  // bytes. Writing over its start without truncating would leave a long tail of old bytes.
  write_file(existing, std::string(500000, 'z'));
  ASSERT_TRUE(capture_window(window.display(), window.window(), existing, error, no_settle))
      << error;
  const StoredPng png = inspect_stored_png(read_file(existing));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_TRUE(pixel_at(png, 31, 31) == (Rgb8{0x11, 0x22, 0x33}));
}

TEST_F(CaptureTest, WindowPartlyOffTheScreenFailsWithoutEndingTheProcess) {
  // XGetImage on a window that is not wholly on the screen is a BadMatch error.
  TestWindow window(server_->display_name(), 1200, 0, 200, 100, 0x445566);
  ASSERT_NE(window.display(), nullptr);
  std::string error;
  EXPECT_FALSE(
      capture_window(window.display(), window.window(), dir_.file("off.png"), error, no_settle));
  // Xlib's default error handler ends the process, so reaching this line already shows that the
  // capture handled the X error itself.
  EXPECT_EQ(error, "XGetImage failed");
  // The connection is still usable afterwards.
  XWindowAttributes attributes;
  // This call needs a reply from the server, and returns non-zero only on success, so it shows
  // that requests still get through after the error.
  EXPECT_NE(XGetWindowAttributes(window.display(), window.window(), &attributes), 0);
}

TEST_F(CaptureTest, AWindowThatIsGoneFailsWithoutEndingTheProcess) {
  TestWindow window(server_->display_name(), 0, 0, 50, 50, 0x445566);
  ASSERT_NE(window.display(), nullptr);
  XDestroyWindow(window.display(), window.window());
  // Makes sure the window is gone on the server before the capture begins, and that the
  // destruction itself raised no late error.
  XSync(window.display(), False);
  std::string error;
  EXPECT_FALSE(
      capture_window(window.display(), window.window(), dir_.file("gone.png"), error, no_settle));
  EXPECT_EQ(error, "XGetImage failed");
}

struct VisualCase {
  const char* name;
  int depth;
  // The values are the X protocol's visual classes: 0 StaticGray, 1 GrayScale, 2 StaticColor, 4
  // TrueColor and 5 DirectColor.
  int visual_class;  // Xvfb -cc, -1 for the server's own
  // The colours as drawn keep their hue (the channels are not merged to grey
  // nor taken from a fixed palette), to within this much per channel.
  double hue_tolerance;  // < 0: grey or fixed palette, not compared
};

class CaptureVisuals : public ::testing::TestWithParam<VisualCase> {};

// A window on a server of every kind of visual, drawn with colours the
// server allocates, photographed: the PNG holds what the window shows, read
// independently through the visual's own masks or colormap.
TEST_P(CaptureVisuals, ThePictureIsWhatTheWindowShows) {
  const VisualCase& c = GetParam();
  // Depth and visual class are fixed when a server starts, so each case runs its own server
  // instead of the one the other tests share.
  XvfbServer server;
  HEATLOG_START_XVFB(
      server,
      (XvfbOptions{.width = 320, .height = 240, .depth = c.depth, .visual_class = c.visual_class}));
  TestWindow window(server.display_name(), 0, 0, 64, 48, 0);
  ASSERT_NE(window.display(), nullptr);
  Display* d = window.display();
  // Stops the case if the server came up with another default depth, since the test would then
  // pass without covering the visual it names.
  ASSERT_EQ(DefaultDepth(d, DefaultScreen(d)), c.depth);
  const Colormap colormap = DefaultColormap(d, DefaultScreen(d));
  const Rgb8 colours[] = {{0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00}, {0x00, 0x00, 0xFF},
                          {0xFF, 0xFF, 0xFF}, {0x2E, 0x34, 0x40}, {0x88, 0xC0, 0xD0},
                          {0xEC, 0xEF, 0xF4}, {0x81, 0x7E, 0x03}};
  int i = 0;
  for (const Rgb8& colour : colours) {
    XColor request{};
    // XColor channels have 16 bits. Multiplying by 257 repeats the byte, so 0x81 becomes 0x8181
    // and 0xFF becomes 0xFFFF, the full range.
    request.red = static_cast<unsigned short>(colour.r * 257);
    request.green = static_cast<unsigned short>(colour.g * 257);
    request.blue = static_cast<unsigned short>(colour.b * 257);
    request.flags = DoRed | DoGreen | DoBlue;
    ASSERT_NE(XAllocColor(d, colormap, &request), 0) << "colour " << i;
    // Eight bands of 8 columns fill the 64-pixel width exactly: band i covers columns 8i to 8i +
    // 7. The pixel is the one the server allocated, because packing the channels by hand would be
    // wrong on most of these visuals.
    window.fill(request.pixel, 8 * i, 0, 8, 48);
    if (c.hue_tolerance >= 0) {
      // Drawn as asked, within the visual's precision.
      const std::vector<ExactColour> shown = exact_colours(d, window.window(), 0, 0, 64, 48);
      ASSERT_EQ(shown.size(), 64u * 48);
      // Index 8i + 4 is in the first row, near the middle of the band just drawn.
      const ExactColour& at = shown[static_cast<std::size_t>(8 * i + 4)];
      EXPECT_NEAR(at.r, colour.r, c.hue_tolerance) << "colour " << i;
      EXPECT_NEAR(at.g, colour.g, c.hue_tolerance) << "colour " << i;
      EXPECT_NEAR(at.b, colour.b, c.hue_tolerance) << "colour " << i;
    }
    ++i;
  }

  TempDir dir;
  const std::string path = dir.file("shot.png");
  std::string error;
  ASSERT_TRUE(capture_window(d, window.window(), path, error, no_settle)) << error;
  const StoredPng png = inspect_stored_png(read_file(path));
  ASSERT_TRUE(png.ok) << png.error;
  ASSERT_EQ(png.width, 64u);
  ASSERT_EQ(png.height, 48u);
  const std::vector<ExactColour> exact = exact_colours(d, window.window(), 0, 0, 64, 48);
  ASSERT_EQ(exact.size(), 64u * 48);
  // Rounding an exact channel value to the nearest of 256 levels moves it by at most 0.5. This
  // holds for every visual, because the comparison is with what the window shows and not with what
  // was asked for.
  EXPECT_LE(largest_channel_difference(png.rgb, exact), 0.5);
  // On grey and fixed-palette visuals the server picks the nearest colour it has, so the colours
  // asked for say nothing more about the picture.
  if (c.hue_tolerance < 0) return;
  for (int k = 0; k < 8; ++k) {
    const Rgb8 got = pixel_at(png, 8 * k + 4, 20);
    EXPECT_NEAR(got.r, colours[k].r, c.hue_tolerance) << "colour " << k;
    EXPECT_NEAR(got.g, colours[k].g, c.hue_tolerance) << "colour " << k;
    EXPECT_NEAR(got.b, colours[k].b, c.hue_tolerance) << "colour " << k;
  }
}

// A tolerance is half a step of the visual's coarsest channel plus 0.5 for rounding to 8 bits.
// Five bits give steps of 255 / 31, about 8.2, so up to about 4.6 off; the two-bit channel of
// TrueColor8 gives steps of 85, so up to 43.
INSTANTIATE_TEST_SUITE_P(
    Servers, CaptureVisuals,
    ::testing::Values(VisualCase{"PseudoColor8", 8, -1, 0.5}, VisualCase{"StaticGray8", 8, 0, -1},
                      VisualCase{"GrayScale8", 8, 1, -1}, VisualCase{"StaticColor8", 8, 2, -1},
                      VisualCase{"TrueColor8", 8, 4, 255.0 / 3 / 2 + 0.5},
                      VisualCase{"TrueColor15", 15, -1, 255.0 / 31 / 2 + 0.5},
                      VisualCase{"TrueColor16", 16, -1, 255.0 / 31 / 2 + 0.5},
                      VisualCase{"TrueColor24", 24, -1, 0.5},
                      VisualCase{"DirectColor24", 24, 5, 0.5},
                      VisualCase{"TrueColor30", 30, -1, 255.0 / 1023 / 2 + 0.5}),
    [](const ::testing::TestParamInfo<VisualCase>& tested) {
      // gtest puts this into the test's name, so case names must be unique and use only letters,
      // digits and underscores.
      return std::string(tested.param.name);
    });

// Masks that are not one run of bits each, or a class that is none of the
// six, cannot be read: the capture says so instead of writing wrong pixels.
TEST(VisualColours, UnreadableVisualsAreRefusedWithAMessage) {
  Visual broken{};
  broken.c_class = TrueColor;
  // This mask has two runs, 0xF000 and 0x00F0, with green's 0x0F00 between them, so no single
  // shift brings the red value together.
  broken.red_mask = 0xF0F0;
  broken.green_mask = 0x0F00;
  broken.blue_mask = 0x000F;
  XWindowAttributes attributes{};
  attributes.visual = &broken;
  attributes.depth = 16;
  VisualColours colours;
  std::string error;
  EXPECT_FALSE(read_visual_colours(nullptr, attributes, colours, error));
  EXPECT_EQ(error,
            "cannot decode the window's pixels: TrueColor visual of depth 16 with red, green, "
            "blue masks 0xf0f0, 0xf00, 0xf");
  // X visual classes run from 0 to 5, so 9 matches none of them.
  broken.c_class = 9;
  broken.red_mask = broken.green_mask = broken.blue_mask = 0;
  attributes.depth = 8;
  error.clear();
  EXPECT_FALSE(read_visual_colours(nullptr, attributes, colours, error));
  EXPECT_EQ(error,
            "cannot decode the window's pixels: unknown visual of depth 8 with red, green, "
            "blue masks 0, 0, 0");
  // A PseudoColor visual gets its colours from a colormap. With colormap 0 and a null display the
  // refusal has to come without asking a server.
  broken.c_class = PseudoColor;
  attributes.colormap = 0;
  error.clear();
  EXPECT_FALSE(read_visual_colours(nullptr, attributes, colours, error));
  EXPECT_EQ(error, "cannot read the window's colormap");
  // A good mask set is read without asking the server.
  broken.c_class = TrueColor;
  // Ten bits per channel: 0x3FF shifted by 20, by 10 and by 0. The depth is still 8 from the case
  // above, so success here depends on the masks alone.
  broken.red_mask = 0x3FF00000;
  broken.green_mask = 0xFFC00;
  broken.blue_mask = 0x3FF;
  EXPECT_TRUE(read_visual_colours(nullptr, attributes, colours, error));
  EXPECT_EQ(colours.source, VisualColours::Source::Masks);
  // With all 30 bits set each channel is 1023, its maximum, which must scale to exactly 255.
  EXPECT_EQ(decode_pixel(colours.codec, 0x3FFFFFFF), 0xFFFFFFu);
}

// Images laid out by hand, no server: every layout, read through its masks,
// agrees with XGetPixel and the test's own exact scaling.
struct LayoutCase {
  const char* name;
  int bits_per_pixel;
  int byte_order;
  // The bits that carry the pixel value, which can be fewer than bits_per_pixel: depth 15 is
  // stored in 16 bits, and depth 24 in 24 or 32.
  int depth;
  int extra_row_bytes;  // padding after each row
  unsigned long red_mask, green_mask, blue_mask;
};

class CopyImageLayouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(CopyImageLayouts, AgreeWithXGetPixel) {
  const LayoutCase& c = GetParam();
  // An odd width leaves a remainder for code that handles pixels in groups, and makes a packed
  // 24-bit row 111 bytes, not a multiple of 4.
  const int width = 37, height = 11;
  XImage image;
  std::memset(&image, 0, sizeof image);
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.byte_order = c.byte_order;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = c.byte_order;
  image.bitmap_pad = 32;
  image.depth = c.depth;
  image.bits_per_pixel = c.bits_per_pixel;
  // Lsb24Packed gives 37 * 24 / 8 + 1 = 112 bytes per row. A copy that worked out the stride from
  // the width would drift by one byte per row.
  image.bytes_per_line = width * c.bits_per_pixel / 8 + c.extra_row_bytes;
  image.red_mask = c.red_mask;
  image.green_mask = c.green_mask;
  image.blue_mask = c.blue_mask;
  std::vector<char> data(static_cast<std::size_t>(image.bytes_per_line) * height);
  // 37 is odd, so the bytes go through all 256 values before repeating. Row padding and unused
  // pixel bits get values too, so reading them by mistake shows up.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 37 + 11);
  image.data = data.data();
  // XInitImage checks the layout and installs the functions that XGetPixel calls through, so it
  // must come after the fields are set and before any pixel is read.
  ASSERT_NE(XInitImage(&image), 0);
  const std::optional<ColourMasks> masks = make_colour_masks(c.red_mask, c.green_mask, c.blue_mask);
  ASSERT_TRUE(masks.has_value());
  const PixelCodec codec = make_pixel_codec(*masks);
  const TestVisual masks_by_hand(c.red_mask, c.green_mask, c.blue_mask);

  // Prefilled with a value that is not black, so bytes the copy leaves unwritten do not look like
  // black pixels.
  std::vector<std::uint8_t> rgb(3 * width * height, 0xEE);
  EXPECT_TRUE(copy_image_rgb(&image, codec, width, height, rgb.data()));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // XGetPixel applies the byte order and pixel size itself, which gives a reading that does
      // not depend on the copy being tested.
      const unsigned long pixel = XGetPixel(&image, x, y);
      const std::size_t at = 3 * static_cast<std::size_t>(y * width + x);
      for (int k = 0; k < 3; ++k) {
        const double exact = masks_by_hand.exact(pixel, k);
        ASSERT_LE(std::fabs(rgb[at + static_cast<std::size_t>(k)] - exact), 0.5)
            << x << "," << y << " channel " << k;
      }
    }
  }
  std::fill(data.begin(), data.end(), 0);
  EXPECT_FALSE(copy_image_rgb(&image, codec, width, height, rgb.data())) << "all zero is black";
}

TEST(CopyImage, OnlyColourBytesCountAgainstBlack) {
  // 32-bit LSBFirst pixels whose unused top byte is set are still black.
  const int width = 37, height = 11;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xFF000000u);
  XImage image;
  std::memset(&image, 0, sizeof image);
  image.width = width;
  image.height = height;
  image.format = ZPixmap;
  image.byte_order = LSBFirst;
  image.bitmap_unit = 32;
  image.bitmap_bit_order = LSBFirst;
  image.bitmap_pad = 32;
  image.depth = 24;
  image.bits_per_pixel = 32;
  image.bytes_per_line = 4 * width;
  image.data = reinterpret_cast<char*>(pixels.data());
  ASSERT_NE(XInitImage(&image), 0);
  std::vector<std::uint8_t> rgb(3 * width * height);
  // The masks leave out the top byte, so 0xFF000000 decodes to black although the word is not
  // zero.
  const PixelCodec codec = make_pixel_codec(*make_colour_masks(0xFF0000, 0xFF00, 0xFF));
  EXPECT_FALSE(copy_image_rgb(&image, codec, width, height, rgb.data()));
  // One dim pixel anywhere, in the middle of a row or at its very end, is enough.
  for (const auto& [x, y] : {std::pair{5, 3}, std::pair{36, 10}, std::pair{20, 0}}) {
    std::uint32_t& pixel = pixels[static_cast<std::size_t>(y) * width + x];
    // Sets green to 1 and nothing else, which is why the byte checked below is the second of the
    // pixel's three.
    pixel = 0xFF000100u;
    EXPECT_TRUE(copy_image_rgb(&image, codec, width, height, rgb.data())) << x << "," << y;
    EXPECT_EQ(rgb[3 * (static_cast<std::size_t>(y) * width + x) + 1], 1);
    // Back to black, so that the next position is tested as the only coloured pixel.
    pixel = 0xFF000000u;
  }
}

// The cases vary byte order, pixel size, padding and channel order, with red and blue swapped in
// Lsb32Bgr. Some rows end off a 4-byte boundary: Msb24Packed has 37 * 3 + 3 = 114 bytes per row.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CopyImageLayouts,
    ::testing::Values(LayoutCase{"Lsb32", 32, LSBFirst, 24, 0, 0xFF0000, 0xFF00, 0xFF},
                      LayoutCase{"Lsb32Padded", 32, LSBFirst, 24, 12, 0xFF0000, 0xFF00, 0xFF},
                      LayoutCase{"Lsb32Depth32", 32, LSBFirst, 32, 4, 0xFF0000, 0xFF00, 0xFF},
                      LayoutCase{"Msb32", 32, MSBFirst, 24, 8, 0xFF0000, 0xFF00, 0xFF},
                      LayoutCase{"Lsb24Packed", 24, LSBFirst, 24, 1, 0xFF0000, 0xFF00, 0xFF},
                      LayoutCase{"Msb24Packed", 24, MSBFirst, 24, 3, 0xFF0000, 0xFF00, 0xFF},
                      LayoutCase{"Lsb32Bgr", 32, LSBFirst, 24, 0, 0xFF, 0xFF00, 0xFF0000},
                      LayoutCase{"Lsb16", 16, LSBFirst, 16, 2, 0xF800, 0x07E0, 0x001F},
                      LayoutCase{"Msb16", 16, MSBFirst, 16, 6, 0xF800, 0x07E0, 0x001F},
                      LayoutCase{"Lsb15", 16, LSBFirst, 15, 2, 0x7C00, 0x03E0, 0x001F},
                      LayoutCase{"Lsb30", 32, LSBFirst, 30, 0, 0x3FF00000, 0xFFC00, 0x3FF},
                      LayoutCase{"Msb30", 32, MSBFirst, 30, 4, 0x3FF00000, 0xFFC00, 0x3FF},
                      LayoutCase{"Lsb8TrueColor", 8, LSBFirst, 8, 3, 0xE0, 0x1C, 0x03}),
    [](const ::testing::TestParamInfo<LayoutCase>& tested) {
      return std::string(tested.param.name);
    });

}  // namespace
