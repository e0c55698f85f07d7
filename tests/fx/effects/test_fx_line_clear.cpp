// A clear must forget all a line held, however far the line reached before,
// also where it zeroes the old samples only as the position comes to them:
// an effect that was cleared sounds exactly like one that never ran.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "fx/effects/DSPReverbX.h"
#include "fx/effects/DSPXChorus.h"
#include "fx/effects/DSPXDelay.h"
#include "fx/effects/DSPXPhaser.h"

namespace {

struct ClearCase {
  const char* Name;
  std::function<std::unique_ptr<TDSPStereoEffect>()> Make;
  // Settings of the run that fills the lines; then the settings both runs
  // share, reached through the forgetting step on the used one.
  std::function<void(TDSPStereoEffect&)> Fill, Settle, Forget;
  int Chunks;  // of each run: long enough for every line to come round
};

template <class T>
std::unique_ptr<TDSPStereoEffect> Make(TSampleRateInfo& info) {
  auto e = std::make_unique<T>();
  e->SetRateInfo(info);
  return e;
}

template <class T>
T& As(TDSPStereoEffect& e) {
  return static_cast<T&>(e);
}

// Every chunk reads the same stretch of the shared noise in both runs.
std::vector<float> RunChunks(TDSPStereoEffect& e, int chunks, int n, bool loud) {
  std::vector<float> out, left(n), right(n);
  for (int c = 0; c < chunks; ++c) {
    for (int i = 0; i < n; ++i) {
      const long k = static_cast<long>(c) * n + i;
      left[i] = loud ? std::sin(0.05f * k) : (k == 0 ? 1.0f : 0.0f);
      right[i] = loud ? std::cos(0.03f * k) : (k == 7 ? -0.5f : 0.0f);
    }
    SetNoiseCursor(0);
    e.ProcessStereoChunk(left.data(), right.data());
    out.insert(out.end(), left.begin(), left.end());
    out.insert(out.end(), right.begin(), right.end());
  }
  return out;
}

class LineClear : public ::testing::TestWithParam<int> {};

TEST_P(LineClear, AClearedEffectSoundsLikeAFreshOne) {
  TSampleRateInfo info(GetParam(), GetParam() / 1000);
  const int n = info.ChunkSize;
  const ClearCase cases[] = {
      {"ReverbModeAndSizeAfterTheLongestLines", [&] { return Make<TDSPReverbX>(info); },
       [](TDSPStereoEffect& e) {
         As<TDSPReverbX>(e).SetPreDelay(127);
         As<TDSPReverbX>(e).SetMode(1);
         As<TDSPReverbX>(e).SetSize(127);
       },
       [](TDSPStereoEffect& e) { As<TDSPReverbX>(e).SetPreDelay(70); },
       [](TDSPStereoEffect& e) {
         As<TDSPReverbX>(e).SetSize(40);
         As<TDSPReverbX>(e).SetMode(2);
       },
       700},
      {"ReverbAllSoundOff", [&] { return Make<TDSPReverbX>(info); },
       [](TDSPStereoEffect& e) { As<TDSPReverbX>(e).SetMode(4); },
       [](TDSPStereoEffect& e) {
         As<TDSPReverbX>(e).SetPreDelay(60);
         As<TDSPReverbX>(e).SetMode(4);
       },
       [](TDSPStereoEffect& e) { e.ClearState(); }, 200},
      {"DelayAllSoundOff", [&] { return Make<TDSPXDelay>(info); },
       [](TDSPStereoEffect& e) {
         As<TDSPXDelay>(e).SetLengthLeft(2048);
         As<TDSPXDelay>(e).SetLengthRight(700);
       },
       [](TDSPStereoEffect& e) {
         As<TDSPXDelay>(e).SetLengthLeft(1200);  // beyond the line: its whole length
         As<TDSPXDelay>(e).SetLengthRight(900);
       },
       [](TDSPStereoEffect& e) { e.ClearState(); }, 4200},
      {"PhaserStageCount", [&] { return Make<TDSPXPhaser>(info); },
       [](TDSPStereoEffect& e) { As<TDSPXPhaser>(e).SetShift(250); },
       [](TDSPStereoEffect& e) {
         // Depth 0 keeps the coefficient off the LFO, which the used run has moved on.
         As<TDSPXPhaser>(e).SetDepthLeft(0);
         As<TDSPXPhaser>(e).SetDepthRight(0);
         As<TDSPXPhaser>(e).SetShift(-120);
       },
       [](TDSPStereoEffect& e) { As<TDSPXPhaser>(e).SetStagesLeft(10); }, 400},
      {"ChorusAllSoundOff", [&] { return Make<TDSPXChorus>(info); },
       [](TDSPStereoEffect& e) {
         // Still taps: the used run's LFOs have moved on.
         auto& c = As<TDSPXChorus>(e);
         for (auto slot : {TDSPXChorus::Left1, TDSPXChorus::Left2, TDSPXChorus::Right1, TDSPXChorus::Right2})
           c.Lfo(slot).SetAmplitude(0);
         c.SetLengthLeft(1000);
       },
       [](TDSPStereoEffect& e) { As<TDSPXChorus>(e).SetLengthLeft(400); }, [](TDSPStereoEffect& e) { e.ClearState(); },
       600},
  };
  for (const ClearCase& c : cases) {
    auto used = c.Make();
    c.Fill(*used);
    RunChunks(*used, c.Chunks, n, true);
    c.Settle(*used);
    c.Forget(*used);
    auto fresh = c.Make();
    c.Fill(*fresh);
    c.Settle(*fresh);
    c.Forget(*fresh);
    const std::vector<float> a = RunChunks(*used, c.Chunks, n, false);
    const std::vector<float> b = RunChunks(*fresh, c.Chunks, n, false);
    EXPECT_EQ(a, b) << c.Name;
    double energy = 0;
    for (float x : b) energy += double(x) * x;
    EXPECT_GT(energy, 0) << c.Name << ": the check needs a sound";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, LineClear, ::testing::Values(44100, 192000));

}  // namespace
