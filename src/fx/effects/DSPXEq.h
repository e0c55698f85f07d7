// The rack's equaliser: a three-band EQ per channel, mixed with the dry signal
// by the common wet/dry/pan law.
#pragma once

#include <memory>

#include "dsp/filter/DSP3BandEQ.h"
#include "fx/effects/DSPStereoEffect.h"

class TDSPXEq : public TDSPStereoEffect {
 public:
  TDSPXEq();
  ~TDSPXEq() override;

  void ProcessStereoChunk(float* left, float* right) override;
  void SetRateInfo(TSampleRateInfo& info) override;

  TDSP3BandEQ& EqLeft() { return *Eqs[0]; }
  TDSP3BandEQ& EqRight() { return *Eqs[1]; }

 private:
  std::unique_ptr<TDSP3BandEQ> Eqs[2];
};
