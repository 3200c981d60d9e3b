// The one table of the window's widgets: which member each one is, its box,
// what it shows once built and whether a repaint clears the band under it.
// Building walks it to make the widgets, painting to paint them (in its
// order) and to clear the bands, input routing to find the widgets of each
// kind; a widget added here is built, painted and offered input with no
// other change.
#pragma once

#include <memory>
#include <span>
#include <variant>

#include "app/main_window.h"
#include "graphics/rect.h"

// A member of MainWindow holding one widget of the given kind.
template <typename Widget>
using WidgetMember = std::unique_ptr<Widget> MainWindow::*;
using AnyWidgetMember =
    std::variant<WidgetMember<Label>, WidgetMember<Graph>, WidgetMember<ListView>,
                 WidgetMember<TextEntry>, WidgetMember<Button>>;

// What a widget shows once it is built.
enum class Shows {
  Text,       // the row's text
  LogPath,    // the history log the window starts with (resolve_log_path)
  MockCount,  // the default number of example readings
  Readings,   // the readings of the log shown; none until one is
};

struct WindowWidget {
  AnyWidgetMember member;
  Rect box;
  Shows shows = Shows::Text;
  const char* text = "";
  // Its text changes while the window runs, so a repaint clears the band
  // under it before the widget paints over it.
  bool clears_band = false;
};

inline constexpr bool kClearsBand = true;

// In paint order, which is also the order they are built in.
inline constexpr WindowWidget kWindowWidgets[] = {
    {&MainWindow::title_label,
     {20, 12, 920, 26},
     Shows::Text,
     "heatlog -- log temperatures and render history as an ASCII graph"},
    {&MainWindow::message_label,
     {20, 40, 920, 26},
     Shows::Text,
     "mock data (synthetic readings, temp log)",
     kClearsBand},
    {&MainWindow::stats_label, {20, 68, 920, 26}, Shows::Text, "", kClearsBand},
    {&MainWindow::history_graph, {20, 100, 920, 175}, Shows::Readings},
    {&MainWindow::history_table, {20, 285, 920, 195}, Shows::Readings},
    {&MainWindow::log_file_caption, {20, 495, 90, 34}, Shows::Text, "Log file:"},
    {&MainWindow::log_entry, {110, 495, 500, 34}, Shows::LogPath, "", kClearsBand},
    {&MainWindow::samples_caption, {625, 495, 80, 34}, Shows::Text, "Samples:"},
    {&MainWindow::samples_entry, {705, 495, 55, 34}, Shows::MockCount, "", kClearsBand},
    {&MainWindow::mock_count_caption, {770, 495, 170, 34}, Shows::Text, "mock count"},
    {&MainWindow::log_button, {20, 545, 180, 34}, Shows::Text, "Log + graph"},
    {&MainWindow::graph_button, {210, 545, 140, 34}, Shows::Text, "Graph only"},
    {&MainWindow::example_button, {360, 545, 220, 34}, Shows::Text, "Show example data"},
    {&MainWindow::selftest_button, {590, 545, 220, 34}, Shows::Text, "Run selftest"},
    {&MainWindow::status_label, {20, 600, 920, 28}, Shows::Text, "", kClearsBand},
};

inline constexpr std::size_t kWindowWidgetCount = std::size(kWindowWidgets);

// The box of the widget held in `member`; empty for one not in the table.
constexpr Rect widget_box(AnyWidgetMember member) {
  for (const WindowWidget& widget : kWindowWidgets) {
    if (widget.member == member) return widget.box;
  }
  return {};
}

// The bounding box of every widget's box.
constexpr Rect layout_bounds() {
  Rect all = kWindowWidgets[0].box;
  for (const WindowWidget& widget : kWindowWidgets) all = bounding(all, widget.box);
  return all;
}

// Calls `visit` with every widget (null before they are built) in paint
// order.
template <typename Visit>
void visit_in_paint_order(MainWindow& w, Visit visit) {
  for (const WindowWidget& widget : kWindowWidgets) {
    std::visit([&](auto member) { visit((w.*member).get()); }, widget.member);
  }
}

// Offers every built widget of one kind, in table order, to `offer`, until
// one takes it (returns true). True when one did.
template <typename Widget, typename Offer>
bool offer_to_each(MainWindow& w, Offer offer) {
  for (const WindowWidget& widget : kWindowWidgets) {
    const auto* member = std::get_if<WidgetMember<Widget>>(&widget.member);
    if (member == nullptr) continue;
    Widget* built = (w.**member).get();
    if (built != nullptr && offer(*built)) return true;
  }
  return false;
}
