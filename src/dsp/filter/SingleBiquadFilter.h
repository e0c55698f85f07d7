// Common base of the designs that are one biquad.
#pragma once

#include "dsp/filter/DSPFilter.h"

class TSingleBiquadFilter : public TDSPFilter {
 public:
  void Process() override;
  void ProcessChunk(float* values) override;
  // Runs the chunks of biquads four to a register, each lane through the
  // operations of ProcessChunk in the same order, so every chunk and filter
  // ends as its own ProcessChunk leaves it. Declines when a member's class
  // keeps or writes its outputs another way (such classes override
  // ProcessChunk) or its chunk length differs.
  bool ProcessChunkGroup(TDSPFilter* const* filters, float* const* values, int count) override;
  // The sections of `count` filters whose classes all take this class's
  // ProcessChunk as it is, for passes that run them in lanes of their own
  // (TBiquadQuad); false, with `sections` unspecified, when any does not.
  static bool PlainSections(TDSPFilter* const* filters, int count, TBiquadSection** sections);
  void Reset() override;
  const TBiquadSection* Section() const override { return &Biquad; }
  // A filter of the same class reads its settings, ranges, mode and rate
  // constants and nothing else: with all of them equal it computed the
  // coefficients this one would.
  bool CopyCoefficients(const TDSPFilter& from) override;

 protected:
  TBiquadSection Biquad;
};
