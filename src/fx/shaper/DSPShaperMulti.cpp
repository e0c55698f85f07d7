#include "fx/shaper/DSPShaperMulti.h"

#include "fx/shaper/DSPShaperCatalogue.h"

TDSPMultiShaper1::TDSPMultiShaper1() : InnerShaper(Shapes::BuildShape(0, Slot)) {}

TDSPMultiShaper1::~TDSPMultiShaper1() { InnerShaper->~TDSPShaper(); }

void TDSPMultiShaper1::SetShapeType(float x) {
  const int previous = ShapeIndex;
  TDSPShaper::SetShapeType(x);
  // A setting that rounds to the same index keeps the running shape and its state.
  if (ShapeIndex != previous) ReplaceShaper();
}

void TDSPMultiShaper1::ReplaceShaper() {
  if (Shapes::HasShape(ShapeIndex)) {
    // The new shape takes nothing from the old one (it starts with fresh
    // state; amount and rate come from this holder below), so the old one can
    // go first and leave the slot to it.
    InnerShaper->~TDSPShaper();
    InnerShaper = Shapes::BuildShape(ShapeIndex, Slot);
  }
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
