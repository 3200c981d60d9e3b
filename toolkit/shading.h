// Shading a colour towards white or black, as the rounded look does for the
// top and bottom of a box's gradient.
#pragma once

#include "graphics/rgb.h"

// Shade one 0..255 channel: c + (255 - c) * amount, c - c * amount, rounded
// half away from zero.
int lighten(int c, double amount);
int darken(int c, double amount);
Rgb lighten(Rgb c, double amount);
Rgb darken(Rgb c, double amount);
