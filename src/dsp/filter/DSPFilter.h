// Root of every concrete filter: the three user parameters, their ranges and
// the mappings onto what each algorithm needs.
#pragma once

#include <cstdint>

#include "dsp/DSPControl.h"
#include "dsp/DSPMath.h"
#include "dsp/filter/BiquadSection.h"
#include "dsp/filter/FilterLaneKernel.h"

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
  static constexpr int MaxChunkGroup = 32;
  virtual bool ProcessChunkGroup(TDSPFilter* const* /*filters*/, float* const* /*values*/, int /*count*/) {
    return false;
  }
  // Filters chunk k through first[k] and then second[k] (this one is
  // first[0]) in one pass, sample by sample, so the second stage of a sample
  // overlaps the first stage of the next; each chunk ends as the two
  // ProcessChunk calls leave it, and so do the filters. Answers false,
  // having done nothing, when the filters are not all of this design or the
  // design has no such pass.
  virtual bool ProcessChunkGroupPair(TDSPFilter* const* /*first*/, TDSPFilter* const* /*second*/,
                                     float* const* /*values*/, int /*count*/) {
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
  // The three settings at once, each clamped and stored as its setter does,
  // and the coefficients recomputed once when any of them changed. The
  // coefficients are a function of the settings and the rate constants
  // alone, so this leaves the filter as BeginUpdate, SetCutoff,
  // SetResonance, SetBandwidth and EndUpdate would, without the
  // recomputation each setter makes on the way. When `twin` (or null) holds
  // the same settings bit for bit, its coefficients are taken instead of
  // computed where the design can prove they are the ones it would compute
  // (CopyCoefficients). Inside an open bracket it runs the setters.
  void UpdateSettings(float cutoff, float resonance, float bandwidth, const TDSPFilter* twin = nullptr);
  // Takes the coefficients (and the scaled settings) of `from` when they are
  // exactly what Recalculate would compute here: `from` is of the same
  // design and holds the same settings and rate constants bit for bit. The
  // caller has compared the settings; the design compares the rest. Answers
  // false, having changed nothing, where it cannot tell.
  virtual bool CopyCoefficients(const TDSPFilter& /*from*/) { return false; }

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
  // Whether `from` holds the ranges, the mode, the rate record and the
  // rate constants of this filter, bit for bit: with the same class and
  // settings, what a Recalculate reads.
  bool SameDesignInputs(const TDSPFilter& from) const;
  void TakeScaledSettings(const TDSPFilter& from) {
    ScaledCutoff = from.ScaledCutoff;
    ScaledResonance = from.ScaledResonance;
    ScaledBandwidth = from.ScaledBandwidth;
  }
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
    TCoreFilter* members[MaxChunkGroup];
    if (!Members(filters, count, members)) return false;
#ifdef TALVARA_FILTER_LANES
    if constexpr (LaneCore) {
      RunLanes(members, nullptr, values, count);
      return true;
    }
#endif
    for (int k = 0; k < count; k += 8) {
      switch (count - k < 8 ? count - k : 8) {
        case 2:
          RunGroup<2>(members + k, values + k);
          break;
        case 4:
          RunGroup<4>(members + k, values + k);
          break;
        case 6:
          RunGroup<6>(members + k, values + k);
          break;
        case 8:
          RunGroup<8>(members + k, values + k);
          break;
        default:
          for (int m = k; m < count; ++m) members[m]->ProcessChunk(values[m]);
      }
    }
    return true;
  }
  bool ProcessChunkGroupPair(TDSPFilter* const* first, TDSPFilter* const* second, float* const* values,
                             int count) override {
#ifdef TALVARA_FILTER_LANES
    if constexpr (LaneCore) {
      TCoreFilter* a[MaxChunkGroup];
      TCoreFilter* b[MaxChunkGroup];
      if (!Members(first, count, a) || !Members(second, count, b)) return false;
      RunLanes(a, b, values, count);
      return true;
    }
#endif
    (void)first, (void)second, (void)values, (void)count;
    return false;
  }
  const void* CoreKind() const override {
    static const char kind = 0;
    return &kind;
  }

 protected:
  Core C;

 private:
  // The filters as this class when all are of this core with this chunk length.
  bool Members(TDSPFilter* const* filters, int count, TCoreFilter** members) const {
    if (count < 1 || count > MaxChunkGroup) return false;
    const void* kind = CoreKind();
    for (int k = 0; k < count; ++k) {
      if (filters[k]->CoreKind() != kind) return false;
      members[k] = static_cast<TCoreFilter*>(filters[k]);
      if (members[k]->RateInfo->ChunkLastIndex != RateInfo->ChunkLastIndex) return false;
    }
    return true;
  }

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

#ifdef TALVARA_FILTER_LANES
  static constexpr bool LaneCore = requires { typename Core::template Rebind<FilterLanes::Lane4>; };

  // `count` chains through the filters `first` and, unless it is null,
  // `second`, in lane cores of four chains, or of eight or sixteen where the
  // processor has the wider registers. A pass holds up to sixteen chains,
  // or thirty-two in sixteen-chain lanes; a larger group runs in two.
  static constexpr int PassChains = 16;
  static void RunLanes(TCoreFilter* const* first, TCoreFilter* const* second, float* const* values, int count) {
    const int n = first[0]->RateInfo->ChunkLastIndex + 1;
    if (n <= 0) return;
    int width = 4;
#ifdef TALVARA_WIDE_LANES
    width = FilterLanes::LaneWidth();
    // A sixteen-chain register costs as much half empty as full, more than
    // an eight-chain one.
    if (width == FilterLanes::WidestWidth && count <= FilterLanes::WideWidth) width = FilterLanes::WideWidth;
#endif
    if (count > (width >= PassChains ? 2 * PassChains : PassChains)) {
      RunLanes(first, second, values, PassChains);
      RunLanes(first + PassChains, second ? second + PassChains : nullptr, values + PassChains, count - PassChains);
      return;
    }
    const int vectors = (count + width - 1) / width;
    const int chains = vectors * width;
    // Lanes without a chain run a cleared copy of chain 0's core on silence
    // and write to a spare; their results go nowhere.
    alignas(16) static constexpr float silence[4] = {};
    alignas(16) float spare[4];
    Core idle[2] = {first[0]->C, second ? second[0]->C : first[0]->C};
    idle[0].ClearState();
    idle[1].ClearState();
    const float* src[MaxChunkGroup];
    float* dst[MaxChunkGroup];
    int advance[MaxChunkGroup];
    float lastInput[MaxChunkGroup];
    float lastMiddle[MaxChunkGroup];
    Core* cores[2][MaxChunkGroup];
    for (int k = 0; k < chains; ++k) {
      const bool real = k < count;
      src[k] = real ? values[k] : silence;
      dst[k] = real ? values[k] : spare;
      advance[k] = real ? 1 : 0;
      lastInput[k] = real ? values[k][n - 1] : 0.0f;
      cores[0][k] = real ? &first[k]->C : &idle[0];
      cores[1][k] = real && second ? &second[k]->C : &idle[1];
    }
    const FilterLanes::GroupIo io{src, dst, advance, n, lastMiddle};
    Core* const* later = second ? cores[1] : nullptr;
#ifdef TALVARA_WIDE_LANES
    if (width == FilterLanes::WidestWidth)
      FilterLanes::RunWidest<Core>(cores[0], later, io, vectors);
    else if (width == FilterLanes::WideWidth)
      FilterLanes::RunWide<Core>(cores[0], later, io, vectors);
    else
#endif
      RunQuads(cores[0], later, io, vectors);
    for (int k = 0; k < count; ++k) {
      first[k]->Input = lastInput[k];
      if (second) {
        first[k]->Output = lastMiddle[k];
        second[k]->Input = lastMiddle[k];
        second[k]->Output = values[k][n - 1];
      } else {
        first[k]->Output = values[k][n - 1];
      }
    }
  }

  static void RunQuads(Core* const* first, Core* const* second, const FilterLanes::GroupIo& io, int vectors) {
    using FilterLanes::Lane4;
    using FilterLanes::RunLaneKernel;
    if (second) {
      switch (vectors) {
        case 1:
          return RunLaneKernel<Lane4, 1, true>(first, second, io);
        case 2:
          return RunLaneKernel<Lane4, 2, true>(first, second, io);
        case 3:
          return RunLaneKernel<Lane4, 3, true>(first, second, io);
        default:
          return RunLaneKernel<Lane4, 4, true>(first, second, io);
      }
    }
    switch (vectors) {
      case 1:
        return RunLaneKernel<Lane4, 1, false>(first, second, io);
      case 2:
        return RunLaneKernel<Lane4, 2, false>(first, second, io);
      case 3:
        return RunLaneKernel<Lane4, 3, false>(first, second, io);
      default:
        return RunLaneKernel<Lane4, 4, false>(first, second, io);
    }
  }
#endif
};
