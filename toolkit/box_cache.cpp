#include "toolkit/box_cache.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

#include "images/image_pixels.h"
#include "toolkit/rounded_box_render.h"

namespace {

// Server memory is bounded: past either bound every pixmap goes and the
// boxes are composited afresh as they come.
constexpr std::size_t kMaxBoxes = 256;
// Counted in pixels, not bytes: 4,194,304, which sixteen boxes of 512 by 512 fill exactly.
constexpr long kMaxCachedPixels = 4L << 20;

BoxCache& cache_record() {
  static BoxCache cache;
  return cache;
}

// Forgets everything about the pixmaps, freeing them when `free` (their
// display is still open).
void drop_pixmaps(BoxCache& c, bool free) {
  if (free && c.display != nullptr) {
    // Copies already requested from these pixmaps still complete, since the server handles one
    // connection's requests in order.
    for (const auto& [recipe, box] : c.boxes) XFreePixmap(c.display, box.pixmap);
  }
  c.boxes.clear();
  c.cached_pixels = 0;
  // These go together with the map, because they name the same pixmaps. With last_target 0, a
  // region repaint gets false for its boxes until a whole frame has ended again.
  c.last_placements.clear();
  c.last_target = 0;
  // The repaint under way has copied its boxes already; later clipped
  // repaints read them back instead.
  for (BoxPlacement& p : c.placements) p.pixmap = 0;
}

void use_display(BoxCache& c, Display* display) {
  if (c.display == display) return;
  // The old display may be closed already: its pixmaps and GC are only
  // forgotten.
  drop_pixmaps(c, false);
  c.upload_gc = nullptr;
  c.placements.clear();
  c.display = display;
}

Rgb no_colour(Rgb) { return Rgb{}; }

// The recipe as the broken cache of Fault::RecipeIgnoresColours sees it.
BoxRecipe without_colours(BoxRecipe r) {
  auto strip = [](ShapeKey& k) {
    k.top_colour = no_colour(k.top_colour);
    k.bottom_colour = no_colour(k.bottom_colour);
    k.border_colour = no_colour(k.border_colour);
  };
  strip(r.key);
  r.base = 0;
  for (LedgerOp& op : r.under) {
    strip(op.key);
    op.pixel = 0;
  }
  return r;
}

// The GC the pixmaps are filled with: one of the cache's own, since the
// drawing GC may be clipped to the part of the window being repainted.
GC upload_gc(BoxCache& c, Drawable like) {
  if (c.upload_gc == nullptr) {
    // A GC serves only drawables of the root and depth it was made for, so `like` has to share the
    // default depth that upload gives its pixmaps.
    c.upload_gc = XCreateGC(c.display, like, 0, nullptr);
    XSetGraphicsExposures(c.display, c.upload_gc, False);
  }
  return c.upload_gc;
}

// A composited box on the server.
CachedBox upload(Display* display, Drawable like, GC gc, const PixelCodec& codec,
                 const BoxRecipe& recipe) {
  std::vector<std::uint32_t> pixels;
  compose_recipe(recipe, codec, pixels);
  CachedBox box;
  box.width = recipe.width;
  box.height = recipe.height;
  box.pixmap = XCreatePixmap(display, like, static_cast<unsigned>(box.width),
                             static_cast<unsigned>(box.height),
                             static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
  // A failed upload leaves pixmap 0, on which draw_box_from_cache returns false; the id is freed
  // here because nothing else holds it.
  if (!put_composed_pixels(display, box.pixmap, gc, pixels.data(), box.width, box.height, 0, 0)) {
    XFreePixmap(display, box.pixmap);
    box.pixmap = 0;
  }
  return box;
}

// The pixel values of `drawable` within `area`; empty when it cannot be read.
std::vector<std::uint32_t> values_of(Display* display, Drawable drawable, const Rect& area) {
  std::vector<std::uint32_t> values;
  // XGetImage raises an error for a rectangle reaching outside the drawable; `area` has been cut
  // to the ledger's extent by then.
  XImage* image = XGetImage(display, drawable, area.x, area.y, static_cast<unsigned>(area.width),
                            static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  if (image == nullptr) return values;
  values.resize(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
  read_image_values(image, area.width, area.height, values.data());
  XDestroyImage(image);
  return values;
}

// Whether `box` holds what compositing the sprite over the drawable's
// present pixels under `area` gives (the tests' check).
bool matches_drawable(Display* display, Drawable drawable, const CachedBox& box,
                      const PixelCodec& codec, const ShapeKey& key, int sx, int sy,
                      const Rect& area) {
  const std::vector<std::uint32_t> under = values_of(display, drawable, area);
  const std::vector<std::uint32_t> cached =
      values_of(display, box.pixmap, Rect{0, 0, box.width, box.height});
  if (under.empty() || cached.size() != under.size()) return false;
  std::vector<std::uint32_t> want(under.size());
  composite_sprite_values(cached_sprite(key), sx, sy, area, codec, under.data(),
                          static_cast<std::size_t>(area.width), want.data());
  return want == cached;
}

}  // namespace

BoxCache& box_cache() { return cache_record(); }

void begin_box_repaint(Display* display, Drawable target, const Rect& extent,
                       unsigned long base_pixel) {
  BoxCache& c = cache_record();
  // Clearing the target first is what makes bypass work: noting is then false, draw_box_from_cache
  // returns false and note_box_blended counts nothing.
  c.target = 0;
  if (c.bypass) return;
  use_display(c, display);
  c.target = target;
  c.full_repaint = true;
  c.whole_frame = true;
  open_ledger(c.ledger, extent, static_cast<std::uint32_t>(base_pixel));
  c.placements.clear();
}

void begin_box_area_repaint(Display* display, Drawable target, const Rect& area,
                            unsigned long base_pixel) {
  begin_box_repaint(display, target, area, base_pixel);
  // Set after the call, which turns it on; end_box_repaint then discards this repaint's placements
  // and keeps those of the whole frame.
  cache_record().whole_frame = false;
}

void begin_box_region_repaint(Display* display, Drawable target) {
  BoxCache& c = cache_record();
  c.target = 0;
  if (c.bypass) return;
  use_display(c, display);
  c.target = target;
  c.full_repaint = false;
}

void end_box_repaint() {
  BoxCache& c = cache_record();
  if (c.target != 0 && c.full_repaint && c.whole_frame) {
    c.last_placements = std::move(c.placements);
    c.last_target = c.target;
  }
  c.placements.clear();
  close_ledger(c.ledger);
  c.target = 0;
}

bool noting(Drawable drawable) {
  const BoxCache& c = cache_record();
  return c.target != 0 && c.target == drawable && c.full_repaint;
}

void note_fill(Drawable drawable, const Rect& area, unsigned long pixel) {
  if (noting(drawable)) {
    record_fill(cache_record().ledger, area, static_cast<std::uint32_t>(pixel));
  }
}

void note_drawn(Drawable drawable, const Rect& area) {
  if (noting(drawable)) record_other(cache_record().ledger, area);
}

namespace {

// A partial repaint puts back the box that the last full repaint placed at
// the same spot with the same shape, from its pixmap; false when there was
// none (or it was blended, with no pixmap to copy).
bool copy_last_placement(BoxCache& c, Display* display, Drawable drawable, GC gc,
                         const ShapeKey& key, int sx, int sy) {
  if (c.last_target != drawable) return false;
  for (const BoxPlacement& p : c.last_placements) {
    if (p.key == key && p.sx == sx && p.sy == sy) {
      if (p.pixmap == 0) return false;
      XCopyArea(display, p.pixmap, drawable, gc, 0, 0, static_cast<unsigned>(p.area.width),
                static_cast<unsigned>(p.area.height), p.area.x, p.area.y);
      ++c.copies;
      return true;
    }
  }
  return false;
}

}  // namespace

bool draw_box_from_cache(Display* display, Drawable drawable, GC gc, const ShapeKey& key, int sx,
                         int sy, const Rect& ink) {
  BoxCache& c = cache_record();
  if (c.target == 0 || drawable != c.target || display != c.display) return false;

  if (!c.full_repaint) return copy_last_placement(c, display, drawable, gc, key, sx, sy);

  const Rect area = intersection(ink, c.ledger.extent);
  if (area.empty()) return true;  // nothing of it lies on the drawable
  const PixelCodec* codec = composing_codec(display);
  if (codec == nullptr) return false;
  const std::optional<BoxRecipe> recipe = box_recipe(c.ledger, key, sx, sy, area);
  if (!recipe) return false;
  const BoxRecipe lookup =
      c.fault == BoxCache::Fault::RecipeIgnoresColours ? without_colours(*recipe) : *recipe;
  auto found = c.boxes.find(lookup);
  if (found == c.boxes.end()) {
    const long pixels = static_cast<long>(area.width) * area.height;
    if (c.boxes.size() >= kMaxBoxes || c.cached_pixels + pixels > kMaxCachedPixels) {
      drop_pixmaps(c, true);
    }
    const CachedBox box = upload(display, drawable, upload_gc(c, drawable), *codec, *recipe);
    if (box.pixmap == 0) return false;
    ++c.composed;
    c.cached_pixels += pixels;
    found = c.boxes.emplace(lookup, box).first;
  }
  const CachedBox& box = found->second;
  if (c.verify && !matches_drawable(display, drawable, box, *codec, key, sx, sy, area)) {
    ++c.mismatches;
  }
  XCopyArea(display, box.pixmap, drawable, gc, 0, 0, static_cast<unsigned>(box.width),
            static_cast<unsigned>(box.height), area.x, area.y);
  ++c.copies;
  record_box(c.ledger, key, sx, sy, area);
  c.placements.push_back(BoxPlacement{key, sx, sy, area, box.pixmap});
  return true;
}

void note_box_blended(Drawable drawable, const ShapeKey& key, int sx, int sy, const Rect& ink) {
  BoxCache& c = cache_record();
  if (c.target == 0 || drawable != c.target) return;
  ++c.read_backs;
  if (!c.full_repaint) return;
  const Rect area = intersection(ink, c.ledger.extent);
  // A blended box is still a known box: when only its pixmap could not be made, boxes above it can
  // have a recipe again. Pixmap 0 in the placement makes later region repaints blend it too.
  record_box(c.ledger, key, sx, sy, area);
  c.placements.push_back(BoxPlacement{key, sx, sy, area, 0});
}

void release_box_cache(Display* display) {
  BoxCache& c = cache_record();
  if (c.display != display) return;
  drop_pixmaps(c, true);
  if (c.upload_gc != nullptr) XFreeGC(display, c.upload_gc);
  c.upload_gc = nullptr;
  c.placements.clear();
  close_ledger(c.ledger);
  c.target = 0;
  // A null display makes the next begin call start afresh, even if a new connection gets the same
  // address.
  c.display = nullptr;
}
