// The rack layer on a plug-in of the instrument's size, with the FX
// parameters at the instrument's registry indices and a test signal written
// into the mix buffers where the voices would be summed.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fx/rack/RivuvIdarGFXSynth.h"

class TRackPlugin : public TRivuvidarGFXSynth {
 public:
  static constexpr int Params = 628;
  static constexpr int FirstFx = 338;

  explicit TRackPlugin(int rate = 44100) {
    SetParamCount(Params);
    NumPrograms = 4;
    SetUniqueID('R', 'a', 'c', 'k');
    PlaceFxParameters(FirstFx);
    Initialize(nullptr);
    setSampleRate(static_cast<float>(rate));
  }

  // Signal(frame, channel) for every sample of the mix; null leaves the mix silent.
  std::function<float(long, int)> Signal;
  // Whether a voice "sounds" in the block, as the render pass would report it.
  bool VoiceSounding = false;
  std::function<void(TRackPlugin&)> AfterBlock;
  long Frame = 0;
  int Blocks = 0;
  std::vector<int> Changed;  // host indices in the order ParameterChanged saw them

  void RenderBlock() override {
    TRivuvidarGFXSynth::RenderBlock();
    const int n = RateInfo->BlockSize;
    if (Signal)
      for (int i = 0; i < n; ++i) {
        MixL[i] = Signal(Frame + i, 0);
        MixR[i] = Signal(Frame + i, 1);
      }
    Frame += n;
    BlockHasSound = VoiceSounding;
    ProcessEffects();
    ++Blocks;
    if (AfterBlock) AfterBlock(*this);
  }

  void ParameterChanged(int index) override {
    Changed.push_back(index);
    TRivuvidarGFXSynth::ParameterChanged(index);
  }

  // Sets FX parameter fx to a raw value the way a host does: normalised, through the record.
  void SetFx(int fx, float raw) {
    const int host = FirstFx + fx;
    const TDSPPluginParamInfo& r = ParamsInfo[host];
    const float norm = (raw - r.MinValue) / (r.MaxValue - r.MinValue);
    Effect.setParameter(&Effect, host, norm);
  }
  float FxValue(int fx) const { return GetParamValue(FirstFx + fx); }
  std::string FxDisplay(int fx) {
    char text[256] = {};
    Effect.dispatcher(&Effect, effGetParamDisplay, FirstFx + fx, 0, text, 0);
    return text;
  }

  // Engine blocks as the processing loop renders them; answers the output
  // sum of each block (interleaved left, right).
  std::vector<float> RenderBlocks(int count) {
    std::vector<float> out;
    for (int b = 0; b < count; ++b) {
      RenderBlock();
      out.insert(out.end(), OutputSum.Buffer.begin(), OutputSum.Buffer.end());
    }
    return out;
  }

  // One host call of `frames` samples; answers left and right.
  std::vector<float> Left, Right;
  void Run(int frames) {
    Left.assign(static_cast<size_t>(frames), 0.0f);
    Right.assign(static_cast<size_t>(frames), 0.0f);
    float* outs[2] = {Left.data(), Right.data()};
    Effect.processReplacing(&Effect, nullptr, outs, frames);
  }
};

namespace RackSignals {
inline float Sine(long frame, int channel) {
  return 0.5f * std::sin(0.01f * static_cast<float>(frame) + (channel ? 1.0f : 0.0f));
}
inline float Impulse(long frame, int) { return frame == 0 ? 1.0f : 0.0f; }
}  // namespace RackSignals
