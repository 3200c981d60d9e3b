// A push button: pressed by the left mouse button, activated on release
// inside it or by Return / space once focused. press, release and key are
// pure state changes (button.cpp, no X request); paint is the Xlib part
// (button_paint.cpp).
#pragma once

#include <functional>
#include <string>

#include "graphics/rect.h"
#include "graphics/rgb.h"
#include "graphics/x_handles.h"
#include "toolkit/widget_frame.h"
#include "widgets/widget_damage.h"

// Everything a button's paint reads of the button itself, held once by the
// button: what changed between two paints is told by comparing two copies.
struct ButtonLook {
  WidgetFrame frame;
  std::string text = "Button";
  bool focused = false;
  bool pressed = false;
  bool is_default = false;
  Rgb disabled_text_colour{140, 140, 140};
  friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

// A button that stays where it is with the same style changes only within
// its box and outline: its face's shadow and soft edge outside the box do not
// depend on whether it is pressed or focused, nor on its caption.
WidgetDamage damage_between(const ButtonLook& before, const ButtonLook& after);

class Button {
 public:
  Button(const WidgetConnection& connection, Rect box);

  // True when the press belongs to this button (visible, inside the box and
  // its rounded corners, enabled, mouse button 1): it is then focused and
  // pressed.
  bool press(int x, int y, int mouse_button);
  // True when it ends a press of this button; activates only when the
  // pointer is still on the button.
  bool release(int x, int y, int mouse_button);
  // True when Return or space activated this focused, enabled button.
  bool key(KeySym keysym);

  void paint();

  // The frame, held in the look.
  WidgetFrame& frame() { return look.frame; }
  const WidgetFrame& frame() const { return look.frame; }

  ButtonLook look;
  int command_id = 0;
  std::function<void()> on_click;
  bool activated = false;
  int last_command = 0;

 private:
  void activate();
};
