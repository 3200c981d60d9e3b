#include "widgets/button.h"

#include "toolkit/click.h"
#include "toolkit/keys.h"

Button::Button(const WidgetConnection& connection, Rect box)
    : frame(connection, box, "GtkButton") {}

void Button::activate() {
  if (command_id != 0) {
    activated = true;
    last_command = command_id;
  }
  if (on_click) on_click();
}

bool Button::press(int x, int y, int mouse_button) {
  if (!take_press(frame, focused, x, y, mouse_button == kPrimaryButton)) return false;
  pressed = true;
  return true;
}

bool Button::release(int x, int y, int mouse_button) {
  if (!pressed || mouse_button != kPrimaryButton) return false;
  pressed = false;
  // A release off the button cancels the click but still ends the press.
  if (release_completes_click(frame, x, y)) activate();
  return true;
}

bool Button::key(KeySym keysym) {
  if (!focused || !frame.enabled) return false;
  if (keysym != kKeyReturn && keysym != kKeySpace) return false;
  activate();
  return true;
}

ButtonLook Button::look() const {
  return ButtonLook{frame.box, frame.style_name, text,       frame.visible,       frame.enabled,
                    focused,   pressed,          is_default, disabled_text_colour};
}

WidgetDamage damage_between(const ButtonLook& before, const ButtonLook& after) {
  if (before == after) return {};
  if (before.box != after.box || before.style_name != after.style_name ||
      before.visible != after.visible) {
    return WidgetDamage{true, {}};
  }
  return WidgetDamage{false, {box_with_edges(after.box)}};
}
