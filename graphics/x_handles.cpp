// Xlib's own declarations of the handles x_handles.h declares without it:
// any difference stops the build here.
#include "graphics/x_handles.h"

#include <X11/Xlib.h>

#include <type_traits>

static_assert(std::is_same_v<Window, XID>);
static_assert(std::is_same_v<Drawable, XID>);
static_assert(std::is_same_v<Pixmap, XID>);
static_assert(std::is_same_v<KeySym, XID>);
