// Root of every concrete filter: the three user parameters, their ranges and
// the mappings onto what each algorithm needs.
#pragma once

#include <cstdint>

#include "dsp/DSPControl.h"
#include "dsp/DSPMath.h"
#include "dsp/filter/BiquadSection.h"

class TDSPFilter : public TDSPControl {
 public:
  // Entry clamps of the setters, the same for every filter.
  static constexpr float ParamMin = 0.001f;
  static constexpr float ParamMax = 0.999f;
  static constexpr float CutoffLimit = 22050.0f;
  // Cutoff / 22050, written as a product so it costs a multiply.
  static constexpr float InvCutoffLimit = 0.000045351473f;
  static constexpr float Pi = 3.1415927f;
  static constexpr int WorkBufferCount = 3;
  // Bound of the recursive state of the feedback designs. A resonant design whose
  // cutoff is swept every millisecond can pump energy in faster than it decays;
  // held here it saturates instead of running to infinity.
  static constexpr float StateLimit = 900000.0f;

  TDSPFilter();
  ~TDSPFilter() override;

  void SetRateInfo(TSampleRateInfo& info) override;
  void AllocateBuffers() override;
  void FreeBuffers() override;
  void ClearResources() override;
  // Base version only: the scaled parameters, unless an update bracket is open.
  void Recalculate() override;
  void ProcessBlock() override;
  void ProcessChunk(float* values) override;

  virtual void SetBandwidth(float x);
  virtual void SetResonance(float x);
  virtual void SetCutoff(float x);
  // The coefficients and state of a filter that is one biquad, so a response
  // can be drawn or checked; null for the other algorithms.
  virtual const TBiquadSection* Section() const { return nullptr; }
  // Filters the chunks of `count` filters (this one is filters[0]) in one
  // pass that interleaves them sample by sample, so their independent
  // recursions overlap instead of running one after the other. Answers false,
  // having done nothing, when the design has no such pass or the group holds
  // a filter of another design or more than MaxChunkGroup filters; the caller
  // then runs each ProcessChunk. Each filter's result is exactly its own.
  static constexpr int MaxChunkGroup = 8;
  virtual bool ProcessChunkGroup(TDSPFilter* const* /*filters*/, float* const* /*values*/, int /*count*/) {
    return false;
  }
  // Names the signal path of a filter whose path is one core (the same for
  // every filter of that core), so a group can be checked without a
  // dynamic_cast, which costs a string comparison per filter here.
  virtual const void* CoreKind() const { return nullptr; }

  // Parameter-modulated variants for the processing graph: set from source 1
  // (cutoff) or source 2 (resonance, bandwidth), then filter source 0.
  virtual void ProcessBlockCutoff();
  virtual void ProcessBlockResonance();
  virtual void ProcessBlockCutoffResonance();
  virtual void ProcessBlockBandwidth();
  virtual void ProcessBlockCutoffBandwidth();
  virtual void ProcessSampleCutoff();
  virtual void ProcessSampleResonance();
  virtual void ProcessSampleCutoffResonance();
  virtual void ProcessSampleBandwidth();
  virtual void ProcessSampleCutoffBandwidth();

  // Brackets a group of parameter changes; closing the outermost bracket recomputes once.
  void BeginUpdate() { ++UpdateLock; }
  void EndUpdate();

  // Rate-derived constants.
  float QuarterRate = 0;
  float HundredthRate = 0;
  float PiRate = 0;
  float TwoPiRate = 0;
  float PiOverRate = 0;
  float TwoPiOverRate = 0;
  float TwoOverRate = 0;

  float* WorkBuffers[WorkBufferCount] = {nullptr, nullptr, nullptr};
  int16_t FilterMode = 0;

  float BandwidthMin = 0.001f;
  float BandwidthMax = 22050.0f;
  float Cutoff = 8000.0f;
  float Resonance = 0.001f;
  float Bandwidth = 0.5f;
  double ResonanceMin = 0.001;
  float ResonanceMax = 0.999f;
  float CutoffMin = 10.001f;
  float CutoffMax = 16384.0f;
  float ScaledCutoff = 0;
  float ScaledResonance = 0;
  float ScaledBandwidth = 0;
  int32_t UpdateLock = 0;

 protected:
  void ComputeRateConstants();
  // Updates ScaledResonance / ScaledBandwidth from the user value and the class range.
  void ScaleResonance();
  void ScaleBandwidth();
  // Cutoff scaled with the rate, so a value keeps its fraction of the sample rate.
  float RateScaledCutoff() const;
  // Highest frequency a tangent-based design may use: a few bins below Nyquist,
  // where the bilinear poles would land on the unit circle.
  double TopDesignFrequency() const;
  // Filters source 0 into OutputBuffer with denormal flushing.
  void FilterSourceBlock();
  void FilterSourceSample();

 private:
  void* RawWork[WorkBufferCount] = {nullptr, nullptr, nullptr};
};

// Identity and flushing steps for TBiquadSection::Run.
struct KeepValue {
  float operator()(float y) const { return y; }
};
struct HoldValue {
  float operator()(float y) const {
    ClampSingle(y, -TDSPFilter::StateLimit, TDSPFilter::StateLimit);
    return y;
  }
};
struct FlushValue {
  float operator()(float y) const {
    FlushDenormal(y);
    return y;
  }
};

// Runs a biquad over a chunk and leaves Input and Output as the per-sample path would.
template <typename Remember, typename Emit>
inline void BiquadChunk(TDSPFilter& f, TBiquadSection& s, float* values, Remember&& remember, Emit&& emit) {
  const int count = f.RateInfo->ChunkLastIndex + 1;
  if (count <= 0) return;
  const float lastInput = values[count - 1];
  s.Run(values, count, remember, emit);
  f.Input = lastInput;
  f.Output = values[count - 1];
}

// Runs a filter's core (coefficients and state with a Step(x) method) over a chunk
// in place, flushing denormal outputs. The core is copied into a local for the
// run: stores to the buffer could alias its members and would force a reload of
// the state every sample. Input and Output end as the per-sample path leaves them.
template <typename Core>
inline void CoreChunk(TDSPFilter& f, Core& core, float* values) {
  const int count = f.RateInfo->ChunkLastIndex + 1;
  if (count <= 0) return;
  const float lastInput = values[count - 1];
  Core local = core;
  for (int i = 0; i < count; ++i) {
    float y = local.Step(values[i]);
    FlushDenormal(y);
    values[i] = y;
  }
  core = local;
  f.Input = lastInput;
  f.Output = values[count - 1];
}

// A filter whose whole signal path is one core: the per-sample step, the chunk
// path and the reset are the same for every such design. Core has Step(x) and
// ClearState(), which zeroes the state and keeps the coefficients.
template <typename Core>
class TCoreFilter : public TDSPFilter {
 public:
  void Process() override { Output = C.Step(Input); }
  void ProcessChunk(float* values) override { CoreChunk(*this, C, values); }
  void Reset() override {
    TDSPFilter::Reset();
    C.ClearState();
  }
  bool ProcessChunkGroup(TDSPFilter* const* filters, float* const* values, int count) override {
    if (count < 1 || count > MaxChunkGroup) return false;
    TCoreFilter* members[MaxChunkGroup];
    const void* kind = CoreKind();
    for (int k = 0; k < count; ++k) {
      if (filters[k]->CoreKind() != kind) return false;
      members[k] = static_cast<TCoreFilter*>(filters[k]);
      if (members[k]->RateInfo->ChunkLastIndex != RateInfo->ChunkLastIndex) return false;
    }
    switch (count) {
      case 2:
        RunGroup<2>(members, values);
        break;
      case 4:
        RunGroup<4>(members, values);
        break;
      case 6:
        RunGroup<6>(members, values);
        break;
      case 8:
        RunGroup<8>(members, values);
        break;
      default:
        for (int k = 0; k < count; ++k) members[k]->ProcessChunk(values[k]);
    }
    return true;
  }
  const void* CoreKind() const override {
    static const char kind = 0;
    return &kind;
  }

 protected:
  Core C;

 private:
  // CoreChunk for N filters at once: the cores are copied into locals, which
  // no store to the buffers can alias.
  template <int N>
  static void RunGroup(TCoreFilter* const* members, float* const* values) {
    const int count = members[0]->RateInfo->ChunkLastIndex + 1;
    if (count <= 0) return;
    Core local[N];
    float* out[N];
    float lastInput[N];
    for (int k = 0; k < N; ++k) {
      local[k] = members[k]->C;
      out[k] = values[k];
      lastInput[k] = out[k][count - 1];
    }
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < N; ++k) {
        float y = local[k].Step(out[k][i]);
        FlushDenormal(y);
        out[k][i] = y;
      }
    for (int k = 0; k < N; ++k) {
      members[k]->C = local[k];
      members[k]->Input = lastInput[k];
      members[k]->Output = out[k][count - 1];
    }
  }
};
