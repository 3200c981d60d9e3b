// The rounded boxes of the window's repaints, kept on the server. During a
// full repaint into a back buffer the ledger (backdrop_ledger.h) follows what
// is drawn; a box whose backdrop it knows is composited once on the client,
// uploaded into a pixmap of its own and from then on drawn by copying that
// pixmap, for as long as the same box lands on the same backdrop (its
// recipe). A box over pixels the ledger does not know is read back and
// blended as without the cache. A clipped repaint (paint_clip.h) of pieces
// of the window draws each box as the last full repaint drew it: from the
// same pixmap, or read back; one of a single rectangle cleared afresh keeps
// a ledger of its own within it, as a full repaint does.
//
// What widgets draw between boxes reaches the ledger through the toolkit's
// pens and painters (text, solid fills) and through the window, which marks
// every widget's box as drawn over once the widget has painted. Before its
// last rounded box a widget must therefore draw only through those: what a
// box's shadow reaches must be known when the box is drawn.
//
// One record for the process, main thread only. The pixmaps belong to one
// display; release_box_cache returns them before that display closes.
#pragma once

#include <unordered_map>
#include <vector>

#include "graphics/rect.h"
#include "graphics/x_handles.h"
#include "toolkit/backdrop_ledger.h"
#include "toolkit/rounded_box.h"

struct CachedBox {
  Pixmap pixmap = 0;
  int width = 0;
  int height = 0;
};

// How a box was drawn by the last full repaint, for the clipped repaints
// after it: the pixmap copied (0: it was read back and blended).
struct BoxPlacement {
  ShapeKey key;
  int sx = 0;
  int sy = 0;
  Rect area;
  Pixmap pixmap = 0;
};

struct BoxCache {
  Display* display = nullptr;  // the pixmaps' display
  GC upload_gc = nullptr;      // fills the pixmaps, unclipped
  Drawable target = 0;         // the back buffer of the repaint under way, else 0
  bool full_repaint = false;   // a repaint with the ledger, or a clipped one without
  bool whole_frame = false;    // the ledger's repaint is of the whole frame
  BackdropLedger ledger;
  std::unordered_map<BoxRecipe, CachedBox, BoxRecipeHash> boxes;
  long cached_pixels = 0;
  std::vector<BoxPlacement> placements;       // of the full repaint under way
  std::vector<BoxPlacement> last_placements;  // of the last one finished
  Drawable last_target = 0;                   // the drawable they lie on

  // What the tests use. With `bypass` every box is read back and blended
  // and nothing is recorded: the repaint from scratch. With `verify` every
  // box drawn from a pixmap is also composited over what the drawable really
  // holds there, and a difference counted in `mismatches`. A `fault` breaks
  // the cache on purpose, to show that the tests see it.
  enum class Fault {
    Nothing,
    RecipeIgnoresColours,  // boxes that differ only in colour share a pixmap
  };
  bool bypass = false;
  bool verify = false;
  long mismatches = 0;
  Fault fault = Fault::Nothing;
  long copies = 0;      // boxes drawn from a pixmap
  long composed = 0;    // pixmaps made
  long read_backs = 0;  // boxes read back and blended
};

BoxCache& box_cache();

// Brackets a full repaint of `target` (of `extent`), which has just been
// filled with `base_pixel`.
void begin_box_repaint(Display* display, Drawable target, const Rect& extent,
                       unsigned long base_pixel);
// Brackets a clipped repaint of `target` limited to `area`, which has just
// been filled with `base_pixel`: within it the ledger follows what is drawn
// as in a full repaint, so boxes are drawn from (or kept as) pixmaps of
// their own; the last full repaint's placements stay for the clipped
// repaints after it.
void begin_box_area_repaint(Display* display, Drawable target, const Rect& area,
                            unsigned long base_pixel);
// Brackets a clipped repaint of `target`.
void begin_box_region_repaint(Display* display, Drawable target);
void end_box_repaint();

// What was drawn on `drawable` besides rounded boxes; ignored unless a full
// repaint of it is under way.
void note_fill(Drawable drawable, const Rect& area, unsigned long pixel);
void note_drawn(Drawable drawable, const Rect& area);
// Whether a full repaint of `drawable` is under way (what is drawn on it is
// worth noting).
bool noting(Drawable drawable);

// From the renderer: draws the box of `key` (sprite top-left at sx, sy; its
// ink on the drawable `ink`) from the cache when it can, true then. False:
// the caller reads back and blends, then calls note_box_blended.
bool draw_box_from_cache(Display* display, Drawable drawable, GC gc, const ShapeKey& key, int sx,
                         int sy, const Rect& ink);
void note_box_blended(Drawable drawable, const ShapeKey& key, int sx, int sy, const Rect& ink);

// Frees every pixmap of `display` and the GC that filled them, and forgets
// the placements.
void release_box_cache(Display* display);
