// The switchable shaper a voice owns: holds one concrete shape and replaces it
// when another index is selected.
#pragma once

#include <memory>

#include "fx/shaper/DSPShaper.h"

class TDSPMultiShaper1 : public TDSPShaper {
 public:
  TDSPMultiShaper1();
  ~TDSPMultiShaper1() override;

  // Builds the selected shape when the index changes. Allocates: call between
  // chunks, never while the same voice is processing.
  void SetShapeType(float x) override;
  // Builds a fresh shape for the current index; indices without a class keep
  // the current one.
  virtual void ReplaceShaper();

  void Recalculate() override;
  void RateChanged() override;
  void Reset() override;
  void Process() override;
  void ProcessChunk(float* values) override;

  const TDSPShaper& Inner() const { return *InnerShaper; }

 private:
  std::unique_ptr<TDSPShaper> InnerShaper;
};
