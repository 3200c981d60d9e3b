// Selects a theme the way the option parser does (active_theme plus the
// rounded look it switches on) for one scope, and puts both back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "common/themes.h"

class ScopedTheme {
 public:
  explicit ScopedTheme(const char* name) : saved_theme_(active_theme), saved_look_(rounded_look()) {
    if (const char* value = std::getenv("SLATEKIT_ROUNDED")) saved_rounded_ = value;
    unsetenv("SLATEKIT_ROUNDED");
    active_theme = find_theme(name);
    apply_theme_style(active_theme);
  }
  ~ScopedTheme() {
    active_theme = saved_theme_;
    rounded_look() = saved_look_;
    if (saved_rounded_) setenv("SLATEKIT_ROUNDED", saved_rounded_->c_str(), 1);
  }
  ScopedTheme(const ScopedTheme&) = delete;
  ScopedTheme& operator=(const ScopedTheme&) = delete;

 private:
  const Theme* saved_theme_;
  RoundedLook saved_look_;
  std::optional<std::string> saved_rounded_;
};
