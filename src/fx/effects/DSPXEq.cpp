#include "fx/effects/DSPXEq.h"

TDSPXEq::TDSPXEq() {
  for (auto& eq : Eqs) {
    eq = std::make_unique<TDSP3BandEQ>();
    eq->ShareRateInfo();
  }
}

TDSPXEq::~TDSPXEq() = default;

void TDSPXEq::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  for (auto& eq : Eqs) eq->SetRateInfo(*RateInfo);
}

void TDSPXEq::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  if (n == 0) return;
  const float* noise = TakeNoise();
  TDSP3BandEQ& l = *Eqs[0];
  TDSP3BandEQ& r = *Eqs[1];
  // Both equalisers over the chunk in one pass where their chunk is this
  // one; the same steps as sample by sample, so the same result.
  if (l.RateInfo->ChunkLastIndex + 1 == n && r.RateInfo->ChunkLastIndex + 1 == n) {
    float* a = WetBufferLeft.data();
    float* b = WetBufferRight.data();
    for (int i = 0; i < n; ++i) {
      a[i] = left[i] + noise[i];
      b[i] = right[i] + noise[i];
    }
    TDSP3BandEQ::ProcessChunkPair(l, r, a, b);
    for (int i = 0; i < n; ++i) {
      // The dry signal keeps the noise here.
      left[i] = a[i] * WetLeft + (left[i] + noise[i]) * DryLeft;
      right[i] = b[i] * WetRight + (right[i] + noise[i]) * DryRight;
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    // The dry signal keeps the noise here.
    const float e = left[i] + noise[i];
    const float f = right[i] + noise[i];
    l.Input = e;
    r.Input = f;
    l.Process();
    r.Process();
    left[i] = l.Output * WetLeft + e * DryLeft;
    right[i] = r.Output * WetRight + f * DryRight;
  }
}
