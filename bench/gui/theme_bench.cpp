// Drawing costs of the editor's canvas and theme: what one value change
// (a knob frame with its texts) and a full rebuild of a page background
// (tiled surface, bevels, boxed titles) take.
#include <benchmark/benchmark.h>

#include "gui/SPTheme.h"

namespace {

const TSPTheme& Theme() { return *TSPThemes::Global()[0]; }

void BM_KnobWithTexts(benchmark::State& state) {
  TSPCanvas dc(774, 414);
  const TSPThemeFader& knob = *Theme().Knobs[int(state.range(0))];
  float v = 0;
  for (auto _ : state) {
    TSPRect r{100, 100, 108, 108}, thumb, text;
    DrawFader(knob, dc, r, thumb, v, "12.5 dB", "Cutoff", text);
    v = v >= 1 ? 0 : v + 0.01f;
    benchmark::DoNotOptimize(dc.Pixels());
  }
}
BENCHMARK(BM_KnobWithTexts)->Arg(0)->Arg(1)->Arg(2);

void BM_TextLine(benchmark::State& state) {
  TSPCanvas dc(200, 40);
  const TSPFontDesc fonts[] = {{"Arial", 8, false, false, false, 0xFFFFFF},
                               {"Small Fonts", 7, false, false, false, 0xFFFFFF}};
  const TSPFontDesc& f = fonts[state.range(0)];
  for (auto _ : state) {
    dc.DrawText(f, 4, 4, "Filter 1 Cutoff 440 Hz");
    benchmark::DoNotOptimize(dc.Pixels());
  }
}
BENCHMARK(BM_TextLine)->Arg(0)->Arg(1);

void BM_TiledSurfaceWithTitle(benchmark::State& state) {
  TSPCanvas dc(774, 414);
  const TSPThemeSurface& s = *Theme().Surfaces[3];
  for (auto _ : state) {
    DrawPanelText(s, dc, dc.Bounds(), "");
    DrawBoxedText(s, dc, dc.Bounds(), "Oscillator");
    benchmark::DoNotOptimize(dc.Pixels());
  }
}
BENCHMARK(BM_TiledSurfaceWithTitle);

void BM_EncodePng(benchmark::State& state) {
  TSPCanvas dc(774, 414);
  DrawPanelText(*Theme().Surfaces[3], dc, dc.Bounds(), "");
  for (auto _ : state) benchmark::DoNotOptimize(dc.EncodePng());
}
BENCHMARK(BM_EncodePng);

}  // namespace
