// The key values of keys.h against X's own names for them.
#include "toolkit/keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

// A mismatch stops the build, and nothing here runs. A key added to keys.h is checked only once it
// has its own line here.
static_assert(kKeyReturn == XK_Return);
static_assert(kKeyKeypadEnter == XK_KP_Enter);
static_assert(kKeySpace == XK_space);
static_assert(kKeyBackSpace == XK_BackSpace);
static_assert(kKeyDelete == XK_Delete);
static_assert(kKeyHome == XK_Home);
static_assert(kKeyEnd == XK_End);
static_assert(kKeyPageUp == XK_Page_Up);
static_assert(kKeyPageDown == XK_Page_Down);
static_assert(kKeyLeft == XK_Left);
static_assert(kKeyUp == XK_Up);
static_assert(kKeyRight == XK_Right);
static_assert(kKeyDown == XK_Down);
static_assert(kKeyPlus == XK_plus);
static_assert(kKeyEqual == XK_equal);
static_assert(kKeyMinus == XK_minus);
// Keysyms differ by case, so R and r are separate values.
static_assert(kKeyUpperR == XK_R);
static_assert(kKeyLowerR == XK_r);
static_assert(kKeyTab == XK_Tab);
static_assert(kKeyLeftTab == XK_ISO_Left_Tab);
static_assert(kKeyInsert == XK_Insert);
static_assert(kKeyLowerA == XK_a);
static_assert(kKeyLowerC == XK_c);
static_assert(kKeyLowerV == XK_v);
// Unlike the keysyms above, these are single bits that can be set together in an event's state, so
// test them with &.
static_assert(kShiftMask == ShiftMask);
static_assert(kControlMask == ControlMask);
