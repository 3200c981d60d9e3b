#include "app/input_routing.h"

#include <variant>

#include <X11/Xlib.h>

#include "app/window_widgets.h"

namespace {

// A key offered to the widget that holds the keys.
bool offer_key(TextEntry& entry, KeySym keysym, const char* text) {
  return entry.handle_key(keysym, text);
}
bool offer_key(Button& button, KeySym keysym, const char*) { return button.key(keysym); }
bool offer_key(Graph& graph, KeySym keysym, const char*) { return graph.handle_key(keysym); }
bool offer_key(ListView& table, KeySym keysym, const char*) { return table.handle_key(keysym); }

// The focus flag is part of what buttons and entries paint, and held
// beside what the graph and the table paint.
void lose_focus(Button& button) { button.look.focused = false; }
void lose_focus(TextEntry& entry) { entry.look.focused = false; }
void lose_focus(Graph& graph) { graph.focused = false; }
void lose_focus(ListView& table) { table.focused = false; }

}  // namespace

bool give_keys_to(MainWindow& w, MainWindow::KeyTarget widget) {
  if (widget == w.key_target) return false;
  std::visit(
      [](auto* holder) {
        if (holder != nullptr) lose_focus(*holder);
      },
      w.key_target);
  w.key_target = widget;
  return true;
}

bool route_key(MainWindow& w, KeySym keysym, const char* text) {
  return std::visit(
      [&](auto* holder) { return holder != nullptr && offer_key(*holder, keysym, text); },
      w.key_target);
}

bool route_press(MainWindow& w, int x, int y, unsigned int button) {
  const int b = static_cast<int>(button);
  // The widget that takes a press takes the keys.
  const auto took = [&w](auto& widget, bool taken) {
    if (taken) give_keys_to(w, &widget);
    return taken;
  };
  // A press inside the graph focuses it even with a button it does not use,
  // and such a press goes on to the table.
  bool keys_moved = false;
  const auto graph_press = [&](Graph& graph) {
    const bool taken = graph.handle_press(x, y, b);
    if (graph.focused) keys_moved = give_keys_to(w, &graph) || keys_moved;
    return taken;
  };
  return offer_to_each<Button>(w, [&](Button& it) { return took(it, it.press(x, y, b)); }) ||
         offer_to_each<TextEntry>(
             w, [&](TextEntry& it) { return took(it, it.handle_click(x, y, b)); }) ||
         offer_to_each<Graph>(w, graph_press) ||
         offer_to_each<ListView>(
             w, [&](ListView& it) { return took(it, it.handle_click(x, y, b)); }) ||
         keys_moved;
}

bool route_release(MainWindow& w, int x, int y, unsigned int button) {
  const int b = static_cast<int>(button);
  if (offer_to_each<Button>(w, [&](Button& it) { return it.release(x, y, b); })) return true;
  if (button != Button1) return false;
  return offer_to_each<TextEntry>(w,
                                  [](TextEntry& it) {
                                    if (!it.selecting) return false;
                                    it.end_drag();
                                    return true;
                                  }) ||
         offer_to_each<Graph>(w, [](Graph& it) {
           if (!it.dragging) return false;
           it.end_drag();
           return true;
         });
}

bool route_motion(MainWindow& w, int x, int y) {
  const bool dragged = offer_to_each<TextEntry>(w, [x](TextEntry& it) {
    if (!it.selecting) return false;
    it.drag_to(x);
    return true;
  });
  // The pointer's place shows only through the crosshair (and moves a drag):
  // a motion that has the crosshair off before and after changes nothing.
  return dragged || offer_to_each<Graph>(w, [x, y](Graph& graph) {
           const bool crosshair_before = graph.crosshair_shown();
           graph.handle_motion(x, y);
           return graph.dragging || crosshair_before || graph.crosshair_shown();
         });
}
