#include "app/input_routing.h"

#include <variant>

#include <X11/Xlib.h>

namespace {

// A key offered to the widget that holds the keys.
bool offer_key(TextEntry& entry, KeySym keysym, const char* text) {
  return entry.handle_key(keysym, text);
}
bool offer_key(Button& button, KeySym keysym, const char*) { return button.key(keysym); }
bool offer_key(Graph& graph, KeySym keysym, const char*) { return graph.handle_key(keysym); }
bool offer_key(ListView& table, KeySym keysym, const char*) { return table.handle_key(keysym); }

}  // namespace

bool give_keys_to(MainWindow& w, MainWindow::KeyTarget widget) {
  if (widget == w.key_target) return false;
  std::visit(
      [](auto* holder) {
        if (holder != nullptr) holder->focused = false;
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
  for (Button* widget : {w.log_button.get(), w.graph_button.get(), w.example_button.get(),
                         w.selftest_button.get()}) {
    if (widget != nullptr && widget->press(x, y, b)) {
      give_keys_to(w, widget);
      return true;
    }
  }
  for (TextEntry* entry : {w.log_entry.get(), w.samples_entry.get()}) {
    if (entry != nullptr && entry->handle_click(x, y, b)) {
      give_keys_to(w, entry);
      return true;
    }
  }
  bool keys_moved = false;
  if (w.history_graph) {
    // A press inside the graph focuses it even with a button it does not
    // use, and such a press goes on to the table.
    const bool taken = w.history_graph->handle_press(x, y, b);
    if (w.history_graph->focused) keys_moved = give_keys_to(w, w.history_graph.get());
    if (taken) return true;
  }
  if (w.history_table && w.history_table->handle_click(x, y, b)) {
    give_keys_to(w, w.history_table.get());
    return true;
  }
  return keys_moved;
}

bool route_release(MainWindow& w, int x, int y, unsigned int button) {
  const int b = static_cast<int>(button);
  for (Button* widget : {w.log_button.get(), w.graph_button.get(), w.example_button.get(),
                         w.selftest_button.get()}) {
    if (widget != nullptr && widget->release(x, y, b)) return true;
  }
  if (button != Button1) return false;
  if (w.log_entry && w.log_entry->selecting) {
    w.log_entry->end_drag();
    return true;
  }
  if (w.samples_entry && w.samples_entry->selecting) {
    w.samples_entry->end_drag();
    return true;
  }
  if (w.history_graph && w.history_graph->dragging) {
    w.history_graph->end_drag();
    return true;
  }
  return false;
}

bool route_motion(MainWindow& w, int x, int y) {
  if (w.log_entry && w.log_entry->selecting) {
    w.log_entry->drag_to(x);
    return true;
  }
  if (w.samples_entry && w.samples_entry->selecting) {
    w.samples_entry->drag_to(x);
    return true;
  }
  if (!w.history_graph) return false;
  Graph& graph = *w.history_graph;
  // The pointer's place shows only through the crosshair (and moves a drag):
  // a motion that has the crosshair off before and after changes nothing.
  const bool crosshair_before = graph.crosshair_shown();
  graph.handle_motion(x, y);
  return graph.dragging || crosshair_before || graph.crosshair_shown();
}
