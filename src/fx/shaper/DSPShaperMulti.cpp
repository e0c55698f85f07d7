#include "fx/shaper/DSPShaperMulti.h"

#include "fx/shaper/DSPShaperCatalogue.h"

TDSPMultiShaper1::TDSPMultiShaper1() : InnerShaper(Shapes::CreateShape(0)) {}

TDSPMultiShaper1::~TDSPMultiShaper1() = default;

void TDSPMultiShaper1::SetShapeType(float x) {
  const int previous = ShapeIndex;
  TDSPShaper::SetShapeType(x);
  // A setting that rounds to the same index keeps the running shape and its state.
  if (ShapeIndex != previous) ReplaceShaper();
}

void TDSPMultiShaper1::ReplaceShaper() {
  if (auto made = Shapes::CreateShape(ShapeIndex)) InnerShaper = std::move(made);
  InnerShaper->SetShapeAmount(Amount);
  InnerShaper->SetRateInfo(*RateInfo);
}

void TDSPMultiShaper1::Recalculate() {
  if (InnerShaper) InnerShaper->SetShapeAmount(Amount);
}

void TDSPMultiShaper1::RateChanged() {
  TDSPShaper::RateChanged();
  if (InnerShaper) InnerShaper->SetRateInfo(*RateInfo);
}

void TDSPMultiShaper1::Reset() {
  TDSPShaper::Reset();
  InnerShaper->Reset();
}

void TDSPMultiShaper1::Process() {
  InnerShaper->Input = Input;
  InnerShaper->Process();
  Output = InnerShaper->Output;
}

void TDSPMultiShaper1::ProcessChunk(float* values) { InnerShaper->ProcessChunk(values); }
