/*
 * Moves a button between idle and pressed and runs its action. A press accepted by take_press sets
 * look.pressed, which the matching primary-button release needs and clears; keys activate at once
 * and leave it alone. Repaint damage comes from comparing two copies of the look.
 */
#include "widgets/button.h"

#include "toolkit/click.h"
#include "toolkit/keys.h"

Button::Button(const WidgetConnection& connection, Rect box)
    : look{.frame = WidgetFrame{.connection = connection, .box = box, .class_name = "GtkButton"}} {}

void Button::activate() {
  // With a command id of 0, activated and last_command keep their old values, while on_click still
  // runs.
  if (command_id != 0) {
    activated = true;
    last_command = command_id;
  }
  if (on_click) on_click();
}

bool Button::press(int x, int y, int mouse_button) {
  if (!take_press(frame(), look.focused, x, y, mouse_button == kPrimaryButton)) return false;
  look.pressed = true;
  return true;
}

bool Button::release(int x, int y, int mouse_button) {
  if (!look.pressed || mouse_button != kPrimaryButton) return false;
  // Cleared before activate, so on_click already finds the button up.
  look.pressed = false;
  // A release off the button cancels the click but still ends the press.
  if (release_completes_click(frame(), x, y)) activate();
  return true;
}

bool Button::key(KeySym keysym) {
  if (!look.focused || !frame().enabled) return false;
  if (keysym != kKeyReturn && keysym != kKeySpace) return false;
  activate();
  return true;
}

WidgetDamage damage_between(const ButtonLook& before, const ButtonLook& after) {
  if (before == after) return {};
  if (before.frame.box != after.frame.box || before.frame.style_name != after.frame.style_name ||
      before.frame.visible != after.frame.visible) {
    return WidgetDamage{true, {}};
  }
  return WidgetDamage{false, {box_with_edges(after.frame.box)}};
}
