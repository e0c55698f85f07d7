// The cost of the editor's two pictures: a full rebuild (first display, page
// change) against the partial repaint of one control after a value change,
// and the screen picture with a menu open while the pointer moves over it.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "gui/SPEditor.h"
#include "gui/SPOverlays.h"
#include "gui/SPPopupMenu.h"
#include "gui/SPPostback.h"
#include "gui/SPThemeGUI.h"

namespace {

struct TNullHost : TSPWindowHost {
  void RequestPaint() override {}
  void SetCursorHidden(bool) override {}
  void SetCursorPos(int32_t, int32_t) override {}
};

// The instrument's editor size, six panels of sixteen knobs and value fields.
struct TSample {
  TSPLocalPostbackQueue Queue;
  TNullHost Host;
  TSPEditor Editor{774, 414};
  TSPThemeGUIFader* First = nullptr;
  TSample() {
    Editor.SetPostbackSink(&Queue);
    Editor.Body().Loaded();
    for (int p = 0; p < 6; ++p) {
      auto* panel = new TSPThemeGUIPanel(&Editor.Body(), "Panel " + std::to_string(p));
      panel->RelLeft = 4 + 256 * (p % 3), panel->RelTop = 4 + 204 * (p / 3);
      panel->Width = 250, panel->Height = 200, panel->StyleIndex = 1;
      panel->ComputePosition();
      panel->Loaded();
      for (int i = 0; i < 16; ++i) {
        auto* c = new TSPThemeGUIFader(panel);
        c->RelLeft = 10 + 60 * (i % 4), c->RelTop = 30 + 42 * (i / 4);
        c->Width = c->Height = 30;
        c->ValueBox = i % 4 == 3;
        c->Caption = "Knob";
        c->Loaded();
        if (!First) First = c;
      }
    }
    Editor.Attach(&Host);
    Editor.Picture();
  }
};

void BM_FullRebuild(benchmark::State& state) {
  TSample s;
  for (auto _ : state) {
    s.Editor.Body().Invalidate(false, true, false);
    benchmark::DoNotOptimize(s.Editor.Body().GetCompositionBitmap().Pixels());
  }
}
BENCHMARK(BM_FullRebuild);

void BM_PartialRepaintOfOneKnob(benchmark::State& state) {
  TSample s;
  float v = 0;
  for (auto _ : state) {
    v = v > 0.9f ? 0.0f : v + 0.01f;
    s.First->SetValue(v);
    s.Queue.Drain();
    TSPEditorRect r;
    s.Editor.TakeDirtyRect(r);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PartialRepaintOfOneKnob);

void BM_MenuHover(benchmark::State& state) {
  TSample s;
  auto menu = std::make_unique<TSPPopupMenu>();
  for (int i = 0; i < 40; ++i) menu->Add("Filter type " + std::to_string(i), i).BreakBefore = i > 0 && i % 16 == 0;
  s.Editor.ShowPopupMenu(std::move(menu), 100, 40);
  auto* m = static_cast<TSPMenuOverlay*>(s.Editor.TopOverlay());
  int i = 0;
  for (auto _ : state) {
    TSPRect r = m->ItemRect(i);
    i = (i + 1) % 40;
    s.Editor.MouseMove(0, r.Left + 5, r.Top + 3);
    TSPEditorRect d;
    s.Editor.TakeDirtyRect(d);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(BM_MenuHover);

}  // namespace
