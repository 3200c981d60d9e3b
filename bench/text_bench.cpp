// Measuring typical widget texts through the text-width cache against
// calling XTextWidth directly, on a private Xvfb.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/xvfb_server.h"
#include "toolkit/draw_context.h"
#include "toolkit/font_loader.h"
#include "toolkit/text.h"

namespace {

struct BenchServer {
  XvfbServer server;
  Display* display = nullptr;
  FontHandle fonts[2];  // monospaced, proportional
  std::vector<std::string> texts;
};

// Texts of 10 to 60 bytes like the window's labels, table rows and status lines.
std::vector<std::string> typical_texts() {
  std::vector<std::string> texts;
  for (int i = 0; i < 64; ++i) {
    std::string text = "2024-05-" + std::to_string(10 + i % 20) + " 12:" + std::to_string(10 + i) +
                       "  " + std::to_string(40 + i % 30) + ".5 C";
    text += std::string(static_cast<std::size_t>(i % 5) * 8, '=');
    if (text.size() < 10) text.resize(10, ' ');
    if (text.size() > 60) text.resize(60);
    texts.push_back(text);
  }
  return texts;
}

BenchServer& bench_server() {
  // Kept until the program ends, when its server is stopped.
  static const std::unique_ptr<BenchServer> instance = [] {
    auto s = std::make_unique<BenchServer>();
    std::string error;
    if (!s->server.start(XvfbOptions{}, error)) {
      std::fprintf(stderr, "cannot start Xvfb: %s\n", error.c_str());
      std::exit(1);
    }
    s->display = XOpenDisplay(s->server.display_name().c_str());
    if (s->display == nullptr) {
      std::fprintf(stderr, "cannot open %s\n", s->server.display_name().c_str());
      std::exit(1);
    }
    // The window's font has one width for every character; a proportional
    // font makes XTextWidth walk the per-character metrics.
    s->fonts[0] = load_font(s->display, "-misc-fixed-medium-r-normal--13-*");
    s->fonts[1] = load_font(s->display, "-*-clearlyu-medium-r-normal--17-*");
    if (!s->fonts[0] || !s->fonts[1]) {
      std::fprintf(stderr, "benchmark fonts missing (xfonts-base)\n");
      std::exit(1);
    }
    s->texts = typical_texts();
    return s;
  }();
  return *instance;
}

void BM_XTextWidthDirect(benchmark::State& state) {
  BenchServer& s = bench_server();
  XFontStruct* font = x_font_struct(s.fonts[state.range(0)]);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& text = s.texts[i++ % s.texts.size()];
    benchmark::DoNotOptimize(XTextWidth(font, text.data(), static_cast<int>(text.size())));
  }
}
BENCHMARK(BM_XTextWidthDirect)->Arg(0)->Arg(1);

void BM_TextWidthCached(benchmark::State& state) {
  BenchServer& s = bench_server();
  const FontHandle font = s.fonts[state.range(0)];
  for (const std::string& text : s.texts) text_width(font, text);  // warm
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text_width(font, s.texts[i++ % s.texts.size()]));
  }
}
BENCHMARK(BM_TextWidthCached)->Arg(0)->Arg(1);

// Eliding re-measures every prefix; with warm caches these are lookups.
void BM_ElideTextCached(benchmark::State& state) {
  BenchServer& s = bench_server();
  Style style;
  style.font = s.fonts[state.range(0)];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(elide_text(style, s.texts[i++ % s.texts.size()], 120));
  }
}
BENCHMARK(BM_ElideTextCached)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
