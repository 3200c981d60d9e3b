// A font as the toolkit passes it around: what layout needs (the vertical
// metrics, a way to measure a text, an id that tells fonts apart) and the
// server font behind it, which only the X side opens. A handle is a plain
// value; the font it names stays loaded until the process ends (font_loader.h).
// Also the names tried when a requested font does not load, and the line
// that reports a failure.
#pragma once

#include <span>
#include <string>
#include <string_view>

struct FontHandle {
  void* server_font = nullptr;  // what the X side loaded; null: no font
  unsigned long id = 0;         // the server's id of the font
  int ascent = 0;
  int descent = 0;
  // The width of `text` in pixels as the server font measures it; set by
  // whoever made the handle (font_loader.cpp for a loaded font).
  int (*measure)(const FontHandle& font, std::string_view text) = nullptr;
  // How far the glyphs' ink may reach beyond a text's box (its width from
  // the pen position, ascent above and descent below the baseline): left of
  // the pen, right of the width, above and below. What a text can touch is
  // known from these without asking the server (text_ink in text.h).
  int ink_left = 0;
  int ink_right = 0;
  int ink_above = 0;
  int ink_below = 0;

  explicit operator bool() const { return server_font != nullptr; }
  friend bool operator==(const FontHandle&, const FontHandle&) = default;
};

// "fixed" and "helvetica": the names tried after the requested one.
std::span<const std::string> default_font_fallbacks();

// "Failed to load any font (tried: <requested>, <fallback>, ...)\n"; the
// requested name (and its ", ") only when not empty.
std::string font_failure_line(const std::string& requested, std::span<const std::string> fallbacks);
