// Selects a theme the way the program does for one scope: the rounded look
// it switches on, and the theme itself for the drawing context the test
// builds its widgets with (get()). Puts the look back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "cli/themes.h"

class ScopedTheme {
 public:
  explicit ScopedTheme(const char* name) : theme_(find_theme(name)), saved_look_(rounded_look()) {
    if (const char* value = std::getenv("SLATEKIT_ROUNDED")) saved_rounded_ = value;
    unsetenv("SLATEKIT_ROUNDED");
    apply_theme_style(theme_);
  }
  ~ScopedTheme() {
    rounded_look() = saved_look_;
    if (saved_rounded_) setenv("SLATEKIT_ROUNDED", saved_rounded_->c_str(), 1);
  }
  ScopedTheme(const ScopedTheme&) = delete;
  ScopedTheme& operator=(const ScopedTheme&) = delete;

  const Theme* get() const { return theme_; }

 private:
  const Theme* theme_;
  RoundedLook saved_look_;
  std::optional<std::string> saved_rounded_;
};
