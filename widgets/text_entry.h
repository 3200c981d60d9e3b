// The single-line text input: a byte string with caret and selection,
// edited from keys, placed by clicks and drags, scrolled horizontally.
// Editing, caret placement, scrolling and where paint puts things need no
// server (text_entry.cpp): with no font the widths are 8 pixels per byte.
// paint is the Xlib part (text_entry_paint.cpp).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/rect.h"
#include "graphics/rgb.h"
#include "graphics/x_handles.h"
#include "toolkit/font.h"
#include "toolkit/widget_frame.h"
#include "widgets/widget_damage.h"

// Everything a text entry's paint reads of the entry itself (not what
// only editing reads, such as max_length or digits_only), held once by the
// entry: what changed between two paints is told by comparing two copies.
struct EntryLook {
  WidgetFrame frame;
  std::string text = "Sample text";
  std::string placeholder = "Type here...";
  bool focused = false;
  int caret = 11;
  int anchor = 11;
  int scroll_x = 0;
  bool password = false;
  bool reveal = false;
  int alignment = 0;
  bool selection_needs_focus = false;
  bool caret_shown = true;
  Rgb background{255, 255, 255};
  Rgb disabled_background{235, 235, 235};
  Rgb focus_border{60, 120, 200};
  Rgb selection{180, 205, 245};
  Rgb placeholder_text{150, 150, 150};
  Rgb disabled_text{140, 140, 140};
  Rgb caret_colour{20, 20, 20};
  friend bool operator==(const EntryLook&, const EntryLook&) = default;
};

inline WidgetDamage damage_between(const EntryLook& before, const EntryLook& after) {
  return whole_if_changed(before, after);
}

// The focus ring: an outline kFocusRingWidth pixels wide along the box's
// edges. The server centres a wide line on its path, so the ring spreads
// kFocusRingReach pixels out of the box on every side (the plain outline
// reaches as far on the right and the bottom only). Whatever clears or
// repaints around an entry reads this reach.
inline constexpr int kFocusRingWidth = 2;
inline constexpr int kFocusRingReach = 1;

// The button a middle click presses, which pastes.
inline constexpr int kMiddleButton = 2;

class TextEntry {
 public:
  TextEntry(const WidgetConnection& connection, Rect box);

  // Replaces the text (filtered by digits_only and case_mode, cut to
  // max_length), puts caret and anchor at its end and scrolls to it. Does
  // not call on_change.
  void set_text(const std::string& s);

  // `chars`: the NUL-terminated bytes XLookupString produced (may be null).
  // True when the key was consumed.
  bool handle_key(KeySym keysym, const char* chars);
  // True when a button-1 press landed on the entry and focused it.
  bool handle_click(int x, int y, int button);
  // A middle click that landed on an enabled, editable entry: focuses it and
  // puts the caret at the pointer, where a paste then goes. True when taken.
  bool take_paste_click(int x, int y, int button);
  // Pasted text, inserted at the caret over the selection as typed bytes
  // are: bytes the entry does not take are dropped, and max_length holds.
  // Calls on_change when the text changed; true then.
  bool insert_text(std::string_view pasted);
  bool has_selection() const { return look.caret != look.anchor; }
  // Pointer motion while selecting: moves the caret, keeps the anchor.
  void drag_to(int x);
  // Button-1 release.
  void end_drag();

  void paint();

  // Where paint puts the text, the selection and the caret, measured in
  // `font`. Every prefix is measured once.
  struct PaintLayout {
    std::vector<int> prefix;        // prefix[n]: width of the first n bytes
    int origin = 0;                 // text_origin_x in this font
    int baseline = 0;               // centred for the font, mid-box without one
    std::optional<Rect> selection;  // the highlight, when one is drawn
    int caret_x = 0;                // the caret line's x
  };
  PaintLayout paint_layout(const FontHandle& font) const;
  // Whether byte i of the text, placed by `layout`, reaches into the text
  // area (3 pixels inside either end of the box); the others are not drawn.
  bool glyph_shown(const PaintLayout& layout, int i) const;
  // Every pixel paint can touch with `font` besides the box and its ring:
  // the selection and the placeholder are not cut to the box, and a glyph
  // reaching into the text area is drawn whole. Empty when nothing is.
  Rect ink_bounds(const FontHandle& font) const;

  // Window x of the text's left end before scrolling (padding, alignment).
  int text_origin_x();
  // Width of the first n bytes of text in the style's font.
  int prefix_width(int n);
  // Adjusts scroll_x so the caret lies inside the text area.
  void scroll_to_caret();
  // Byte index whose boundary is nearest window x (ties: the lower index).
  int nearest_boundary(int x);

  // The frame, held in the look.
  WidgetFrame& frame() { return look.frame; }
  const WidgetFrame& frame() const { return look.frame; }

  EntryLook look;
  int max_length = 0;
  bool editable = true;
  int case_mode = 0;
  bool digits_only = false;
  bool select_all_on_click = false;
  bool selecting = false;
  std::function<void()> on_change;
  std::function<void()> on_activate;
  // The last press taken, for counting double and triple clicks.
  struct LastPress {
    unsigned long time_ms = 0;
    int x = 0;
    int y = 0;
    int count = 0;  // 0: none yet
  };
  LastPress last_press;

 private:
  // What a key did to the text.
  enum class Edit { NotAnEdit, Unchanged, Changed };

  FontHandle font();
  int prefix_width_in(const FontHandle& font, int n) const;
  int origin_in(const FontHandle& font) const;
  void scroll_in(const FontHandle& font);
  int boundary_in(const FontHandle& font, int x) const;
  bool move_caret(KeySym keysym, const FontHandle& font);
  Edit edit(KeySym keysym, const char* chars);
  void erase_selection();
  // Inserts the bytes the entry takes at the caret; false when none was
  // (or max_length stopped the first).
  bool insert_filtered(std::string_view bytes);
};
