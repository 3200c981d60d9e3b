/*
 * Fills a widget's connection from a drawing context, which is kept by address and must outlive
 * it.
 */
#include "toolkit/widget_frame.h"

#include "toolkit/draw_context.h"

WidgetConnection widget_connection(DrawContext& context, Drawable drawable) {
  return {context.display, context.screen, drawable, context.gc, &context};
}
