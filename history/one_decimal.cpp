#include "history/one_decimal.h"

#include <cmath>
#include <cstdio>

namespace {

// Below this the tenths of a value fit in 52 bits: the product by ten, its
// error and the digits below are exact in a double and a long long.
constexpr double kDirectLimit = 1e14;

// The exact value of `magnitude` (finite, 0 <= magnitude < kDirectLimit)
// times ten, rounded to the nearest integer, halves to even.
long long rounded_tenths(double magnitude) {
  const double product = magnitude * 10.0;
  // magnitude * 10 == product + error exactly.
  const double error = std::fma(magnitude, 10.0, -product);
  const double whole = std::floor(product);
  // product - whole is exact, and so is its distance from a half, or (below
  // a quarter) far from it: the ulp of the product (at most 1/8 here)
  // divides both, and |error| is at most half of it, so only a product that
  // ends in an exact half leaves the error to decide.
  const double above_half = (product - whole) - 0.5;
  const long long k = static_cast<long long>(whole);
  if (above_half > 0) return k + 1;
  if (above_half < 0) return k;
  if (error > 0) return k + 1;
  if (error < 0) return k;
  return k % 2 == 0 ? k : k + 1;
}

}  // namespace

void append_one_decimal(std::string& text, double value, int width) {
  const double magnitude = std::fabs(value);
  if (!(magnitude < kDirectLimit)) {
    char buffer[400];  // room for any double in "%.1f"
    const int n = std::snprintf(buffer, sizeof buffer, "%*.1f", width, value);
    if (n > 0)
      text.append(buffer, static_cast<std::size_t>(n) < sizeof buffer ? static_cast<std::size_t>(n)
                                                                      : sizeof buffer - 1);
    return;
  }
  long long tenths = rounded_tenths(magnitude);
  // Digits from the last: the tenth, the point, the whole part, the sign.
  char digits[24];
  char* at = digits + sizeof digits;
  *--at = static_cast<char>('0' + tenths % 10);
  *--at = '.';
  tenths /= 10;
  do {
    *--at = static_cast<char>('0' + tenths % 10);
    tenths /= 10;
  } while (tenths > 0);
  if (std::signbit(value)) *--at = '-';
  const std::size_t size = static_cast<std::size_t>(digits + sizeof digits - at);
  if (width > 0 && static_cast<std::size_t>(width) > size) {
    text.append(static_cast<std::size_t>(width) - size, ' ');
  }
  text.append(at, size);
}

std::string one_decimal_text(double value) {
  std::string text;
  append_one_decimal(text, value);
  return text;
}
