// The single-line text input: a byte string with caret and selection,
// edited from keys, placed by clicks and drags, scrolled horizontally.
// Editing, caret placement and scrolling need no server: with no font the
// widths are 8 pixels per byte. paint is the Xlib part.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <string>

#include "common/rgb.h"
#include "toolkit/draw_context.h"

class TextEntry {
 public:
  TextEntry(Display* display, int screen, Window window, GC gc, DrawContext* context, int x,
            int y, int width, int height);

  // Replaces the text (filtered by digits_only and case_mode, cut to
  // max_length), puts caret and anchor at its end and scrolls to it. Does
  // not call on_change.
  void set_text(const std::string& s);

  // `chars`: the NUL-terminated bytes XLookupString produced (may be null).
  // True when the key was consumed.
  bool handle_key(KeySym keysym, const char* chars);
  // True when a button-1 press landed on the entry and focused it.
  bool handle_click(int x, int y, int button);
  // Pointer motion while selecting: moves the caret, keeps the anchor.
  void drag_to(int x);
  // Button-1 release.
  void end_drag();

  void paint();

  // Window x of the text's left end before scrolling (padding, alignment).
  int text_origin_x();
  // Width of the first n bytes of text in the style's font.
  int prefix_width(int n);
  // Adjusts scroll_x so the caret lies inside the text area.
  void scroll_to_caret();
  // Byte index whose boundary is nearest window x (ties: the lower index).
  int nearest_boundary(int x);

  Display* display;
  int screen;
  Window window;
  GC gc;
  DrawContext* context;
  int left;
  int top;
  int right;
  int bottom;
  std::string class_name = "GtkEntry";
  std::string text = "Sample text";
  std::string style_name;
  bool visible = true;
  bool enabled = true;
  bool focused = false;
  std::string placeholder = "Type here...";
  int caret = 11;
  int anchor = 11;
  int scroll_x = 0;
  int max_length = 0;
  bool editable = true;
  bool password = false;
  bool reveal = false;
  int alignment = 0;
  int case_mode = 0;
  bool digits_only = false;
  bool selection_needs_focus = false;
  bool select_all_on_click = false;
  bool selecting = false;
  bool caret_shown = true;
  Rgb background{255, 255, 255};
  Rgb disabled_background{235, 235, 235};
  Rgb focus_border{60, 120, 200};
  Rgb selection{180, 205, 245};
  Rgb placeholder_text{150, 150, 150};
  Rgb disabled_text{140, 140, 140};
  Rgb caret_colour{20, 20, 20};
  std::function<void()> on_change;
  std::function<void()> on_activate;

 private:
  XFontStruct* font();
  int prefix_width_in(XFontStruct* font, int n) const;
  int origin_in(XFontStruct* font) const;
  void scroll_in(XFontStruct* font);
  int boundary_in(XFontStruct* font, int x) const;
  void erase_selection();
  bool has_selection() const { return caret != anchor; }
};
