// The keys widgets act on, as the keysym values the event loop looks up, so
// that widget logic needs no X header. keys.cpp checks each against
// <X11/keysym.h>.
#pragma once

#include "graphics/x_handles.h"

inline constexpr KeySym kKeyReturn = 0xFF0D;
inline constexpr KeySym kKeyKeypadEnter = 0xFF8D;
inline constexpr KeySym kKeySpace = 0x0020;
inline constexpr KeySym kKeyBackSpace = 0xFF08;
inline constexpr KeySym kKeyDelete = 0xFFFF;
inline constexpr KeySym kKeyHome = 0xFF50;
inline constexpr KeySym kKeyEnd = 0xFF57;
inline constexpr KeySym kKeyPageUp = 0xFF55;
inline constexpr KeySym kKeyPageDown = 0xFF56;
inline constexpr KeySym kKeyLeft = 0xFF51;
inline constexpr KeySym kKeyUp = 0xFF52;
inline constexpr KeySym kKeyRight = 0xFF53;
inline constexpr KeySym kKeyDown = 0xFF54;
inline constexpr KeySym kKeyPlus = 0x002B;
inline constexpr KeySym kKeyEqual = 0x003D;
inline constexpr KeySym kKeyMinus = 0x002D;
inline constexpr KeySym kKeyUpperR = 0x0052;
inline constexpr KeySym kKeyLowerR = 0x0072;
inline constexpr KeySym kKeyTab = 0xFF09;
inline constexpr KeySym kKeyLeftTab = 0xFE20;  // Tab with Shift held
inline constexpr KeySym kKeyInsert = 0xFF63;
inline constexpr KeySym kKeyLowerA = 0x0061;
inline constexpr KeySym kKeyLowerC = 0x0063;
inline constexpr KeySym kKeyLowerV = 0x0076;

// The modifier bits of a key or button event's state.
inline constexpr unsigned kShiftMask = 1u << 0;
inline constexpr unsigned kControlMask = 1u << 2;
