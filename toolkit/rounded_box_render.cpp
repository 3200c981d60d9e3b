#include "toolkit/rounded_box_render.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "images/image_pixels.h"
#include "toolkit/box_cache.h"
#include "toolkit/paint_clip.h"
#include "toolkit/rounded_box.h"

namespace {

// Everything the renderer keeps between calls besides the sprites. One
// record for the process, used from the main thread only (no lock).
struct RenderState {
  // The composed output of the last draw, kept so that a repaint of the same
  // size reuses its pages instead of faulting in a fresh buffer every time.
  std::vector<std::uint32_t> composed;
  // Read-back pixel values, when the image cannot be composited over as it
  // stands (not 32-bit little-endian 0x??RRGGBB).
  std::vector<std::uint32_t> under;
  // The bytes of an upload whose pixels are not 32 bits.
  std::vector<char> upload;
  // How the default screen's visual holds colours: made on first use, and
  // again when another display's visual has other masks.
  std::optional<PixelCodec> codec;
  // The size of the drawable last drawn on. A box whose ink lies within it
  // needs no XGetGeometry round trip: if the drawable has shrunk (or its id
  // now names a smaller one) the read-back fails, and the size is asked for
  // anew before trying once more; if it has grown, nothing needed clipping.
  Display* sized_display = nullptr;
  Drawable sized_drawable = 0;
  int sized_width = 0;
  int sized_height = 0;
  // The temporary X error handler around XGetGeometry and XGetImage: on
  // `trap_display`, errors of those two requests issued from `trap_serial`
  // on are recorded in `trapped`; every other error goes on to the handler
  // that was installed before.
  XErrorHandler previous_handler = nullptr;
  Display* trap_display = nullptr;
  unsigned long trap_serial = 0;
  bool trapped = false;
};

RenderState& state() {
  static RenderState s;
  return s;
}

int trap_read_errors(Display* display, XErrorEvent* error) {
  RenderState& s = state();
  if (display == s.trap_display && error->serial >= s.trap_serial &&
      (error->request_code == X_GetGeometry || error->request_code == X_GetImage)) {
    s.trapped = true;
    return 0;
  }
  return s.previous_handler != nullptr ? s.previous_handler(display, error) : 0;
}

// The drawable's size and pixels, read with trap_read_errors installed: a
// window partly outside the screen cannot be read (BadMatch), and that or a
// drawable that is gone must not reach the default handler, which would end
// the process. Holds the display lock so that no other thread's request
// falls between the recorded serial and ours.
class TrappedReads {
 public:
  explicit TrappedReads(Display* display) : display_(display) {
    XLockDisplay(display_);
    RenderState& s = state();
    s.trap_display = display_;
    s.trap_serial = NextRequest(display_);
    s.previous_handler = XSetErrorHandler(trap_read_errors);
  }
  ~TrappedReads() {
    RenderState& s = state();
    XSetErrorHandler(s.previous_handler);
    s.previous_handler = nullptr;
    s.trap_display = nullptr;
    XUnlockDisplay(display_);
  }
  TrappedReads(const TrappedReads&) = delete;
  TrappedReads& operator=(const TrappedReads&) = delete;

  bool size(Drawable drawable, int& width, int& height) {
    state().trapped = false;
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    const Status ok = XGetGeometry(display_, drawable, &root, &x, &y, &w, &h, &border, &depth);
    if (ok == 0 || state().trapped) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
  }

  XImage* pixels(Drawable drawable, const Rect& area) {
    state().trapped = false;
    XImage* image = XGetImage(display_, drawable, area.x, area.y, static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (state().trapped && image != nullptr) {
      XDestroyImage(image);
      image = nullptr;
    }
    return image;
  }

 private:
  Display* display_;
};

constexpr int kHostByteOrder = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;

// Wraps `pixels` (pixel values of the visual, host order, rows packed) in an
// image and puts all of it at (dx, dy). 32-bit pixels go as they are; other
// sizes are packed in the image's own byte order first. False when the
// image cannot be made.
bool put_pixels(Display* display, Drawable drawable, GC gc, Visual* visual, int depth,
                std::uint32_t* pixels, int width, int height, int dx, int dy) {
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                               reinterpret_cast<char*>(pixels), static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return false;
  if (image->bits_per_pixel == 32 && image->bytes_per_line == width * 4) {
    image->byte_order = kHostByteOrder;
  } else {
    std::vector<char>& bytes = state().upload;
    bytes.resize(static_cast<std::size_t>(image->bytes_per_line) *
                 static_cast<std::size_t>(height));
    image->data = bytes.data();
    for (int y = 0; y < height; ++y) {
      write_pixel_values(
          image, y, pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width), width);
    }
  }
  XPutImage(display, drawable, gc, image, 0, 0, dx, dy, static_cast<unsigned>(width),
            static_cast<unsigned>(height));
  image->data = nullptr;  // the buffer is ours
  XDestroyImage(image);
  return true;
}

// What reading back under the ink gave.
struct Readback {
  enum class Outcome {
    Failed,      // the drawable is unusable: nothing is drawn
    Offscreen,   // the ink lies wholly outside the drawable: nothing to draw
    Unreadable,  // the pixels cannot be read: draw the opaque variant
    Read,        // `image` holds the pixels of `area`
  };
  Outcome outcome = Outcome::Failed;
  Rect area;  // the ink clipped to the drawable, in drawable pixels
  XImage* image = nullptr;
};

// Reads the drawable under `ink` (drawable pixels), clipped to its size: the
// remembered size first, asked for anew when unknown or when the read fails.
Readback read_under(Display* display, Drawable drawable, const Rect& ink) {
  RenderState& s = state();
  TrappedReads reads(display);
  bool size_known = s.sized_display == display && s.sized_drawable == drawable && ink.x >= 0 &&
                    ink.y >= 0 && ink.right() <= s.sized_width && ink.bottom() <= s.sized_height;
  bool fresh = false;
  Readback result;
  for (;;) {
    if (!size_known) {
      s.sized_display = nullptr;
      int dw = 0, dh = 0;
      if (!reads.size(drawable, dw, dh)) return result;
      s.sized_display = display;
      s.sized_drawable = drawable;
      s.sized_width = dw;
      s.sized_height = dh;
      size_known = fresh = true;
    }
    result.area = Rect::from_edges(std::max(ink.x, 0), std::max(ink.y, 0),
                                   std::min(s.sized_width, ink.right()),
                                   std::min(s.sized_height, ink.bottom()));
    if (result.area.width <= 0 || result.area.height <= 0) {
      result.outcome = Readback::Outcome::Offscreen;
      return result;
    }
    result.image = reads.pixels(drawable, result.area);
    if (result.image != nullptr || fresh) break;
    size_known = false;  // perhaps the remembered size is out of date
  }
  result.outcome =
      result.image != nullptr ? Readback::Outcome::Read : Readback::Outcome::Unreadable;
  return result;
}

// The sprite (top-left at drawable position sx, sy) over the read-back
// pixels of `area`, into state().composed.
void composite_over(const Sprite& sprite, int sx, int sy, const Rect& area, XImage* readback,
                    const PixelCodec& codec) {
  RenderState& s = state();
  const std::size_t count =
      static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height);
  s.composed.resize(count);
  if (codec.rgb888 && readback->bits_per_pixel == 32 && readback->byte_order == LSBFirst) {
    composite_sprite(sprite, sx, sy, area.x, area.y, area.right(), area.bottom(),
                     reinterpret_cast<const unsigned char*>(readback->data),
                     static_cast<std::size_t>(readback->bytes_per_line), s.composed.data());
    return;
  }
  s.under.resize(count);
  read_image_values(readback, area.width, area.height, s.under.data());
  composite_sprite_values(sprite, sx, sy, area, codec, s.under.data(),
                          static_cast<std::size_t>(area.width), s.composed.data());
}

// The sprite of `key` (top-left at sx, sy) over what `drawable` shows within
// `area`: read back, blended and put back.
bool blend_onto(Display* display, Drawable drawable, GC gc, Visual* visual, int depth,
                const PixelCodec& codec, const ShapeKey& key, int sx, int sy, const Rect& area) {
  const Readback read = read_under(display, drawable, area);
  switch (read.outcome) {
    case Readback::Outcome::Failed:
      return false;
    case Readback::Outcome::Offscreen:
      return true;
    case Readback::Outcome::Unreadable: {
      std::vector<std::uint32_t> opaque = rasterise_opaque(key);
      if (!codec.rgb888) {
        for (std::uint32_t& pixel : opaque) pixel = encode_pixel(codec, pixel);
      }
      const Sprite& sprite = cached_sprite(key);
      return put_pixels(display, drawable, gc, visual, depth, opaque.data(), sprite.image_width,
                        sprite.image_height, sx, sy);
    }
    case Readback::Outcome::Read:
      break;
  }
  composite_over(cached_sprite(key), sx, sy, read.area, read.image, codec);
  XDestroyImage(read.image);
  return put_pixels(display, drawable, gc, visual, depth, state().composed.data(), read.area.width,
                    read.area.height, read.area.x, read.area.y);
}

}  // namespace

bool render_rounded_box(Display* display, Drawable drawable, GC gc, int left, int top, int right,
                        int bottom, int radius, Rgb top_colour, Rgb bottom_colour,
                        Rgb border_colour, double strength, std::optional<Rgb> backdrop) {
  const int w = right - left;
  const int h = bottom - top;
  if (w <= 2 || h <= 2) return false;
  const PixelCodec* codec = composing_codec(display);
  if (codec == nullptr) return false;
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);

  const ShapeKey key =
      make_shape_key(w, h, radius, top_colour, bottom_colour, border_colour, strength, backdrop);
  const Sprite& sprite = cached_sprite(key);
  const int sx = left - sprite.margin;
  const int sy = top - sprite.margin;
  // Transparent sprite pixels would only write back what was read, so the
  // exchange is limited to the sprite's ink on the drawable, and within a
  // clipped repaint to the parts of it the repaint covers.
  const Rect ink{sx + sprite.ink.x, sy + sprite.ink.y, sprite.ink.width, sprite.ink.height};
  if (draw_box_from_cache(display, drawable, gc, key, sx, sy, ink)) return true;
  bool drawn = true;
  for (const Rect& part : clipped_parts(paint_clip(), drawable, ink)) {
    drawn = blend_onto(display, drawable, gc, visual, depth, *codec, key, sx, sy, part) && drawn;
  }
  if (drawn) note_box_blended(drawable, key, sx, sy, ink);
  return drawn;
}
bool put_composed_pixels(Display* display, Drawable drawable, GC gc, std::uint32_t* pixels,
                         int width, int height, int dx, int dy) {
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  const int depth = DefaultDepth(display, screen);
  return composing_codec(display) != nullptr &&
         put_pixels(display, drawable, gc, visual, depth, pixels, width, height, dx, dy);
}

const PixelCodec* composing_codec(Display* display) {
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  if (visual->c_class != TrueColor) return nullptr;
  const std::optional<ColourMasks> masks = visual_colour_masks(visual);
  if (!masks) return nullptr;
  std::optional<PixelCodec>& codec = state().codec;
  if (!codec || codec->masks != *masks) codec = make_pixel_codec(*masks);
  return &*codec;
}
