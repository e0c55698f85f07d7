// Drawing costs of the editor's canvas and theme: what one value change
// (a knob frame with its texts) and a full rebuild of a page background
// (tiled surface, bevels, boxed titles) take; and what the built-in theme
// costs to make (every instance's start needs it) against decoding all of
// its pictures (the first draw of the editor pays that).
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

void BM_BuiltinThemeModel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(MakeBuiltinTheme());
}
BENCHMARK(BM_BuiltinThemeModel)->Unit(benchmark::kMicrosecond);

void BM_BuiltinThemeAllPicturesDecoded(benchmark::State& state) {
  for (auto _ : state) {
    const std::unique_ptr<TSPTheme> t = MakeBuiltinTheme();
    auto make = [](const auto& list) {
      for (int i = 0; i < list.Count(); ++i)
        for (const TSPThemeControlStyle* s : {&list[i]->BackStyle, &list[i]->TextStyle})
          if (s->Picture) benchmark::DoNotOptimize(s->Picture->Pixels().Pixels());
    };
    make(t->Switches);
    make(t->HorizontalFaders);
    make(t->Knobs);
    make(t->VerticalFaders);
    make(t->Labels);
    make(t->Leds);
    make(t->HorizontalMeters);
    make(t->VerticalMeters);
    make(t->Surfaces);
    make(t->Buttons);
    make(t->ValueEdits);
  }
}
BENCHMARK(BM_BuiltinThemeAllPicturesDecoded)->Unit(benchmark::kMicrosecond);

}  // namespace
