// Temperatures with one decimal, as "%.1f" writes them (the log's lines, the
// report's levels, the table's TEMP C column), byte for byte, without the C
// library's general conversion for the magnitudes a temperature has.
#pragma once

#include <string>

// Appends `value` as "%*.1f" with `width` writes it: the value rounded to
// one decimal, halves to even as the C library rounds the exact binary
// value, a minus sign whenever the sign bit is set ("-0.0"), "inf" and
// "nan" as the C library spells them, and spaces before it up to `width`
// characters.
void append_one_decimal(std::string& text, double value, int width = 0);

// "%.1f" of `value`.
std::string one_decimal_text(double value);
