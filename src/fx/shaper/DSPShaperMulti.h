// The switchable shaper a voice owns: holds one concrete shape and replaces it
// when another index is selected. Hosts automate the shape on the audio
// thread, so the shape lives in the holder's own storage, not on the heap: a
// change destroys the old shape in place and builds the new one there.
#pragma once

#include <cstddef>

#include "fx/shaper/DSPShaper.h"
#include "fx/shaper/DSPShaperCatalogue.h"

class TDSPMultiShaper1 : public TDSPShaper {
 public:
  TDSPMultiShaper1();
  ~TDSPMultiShaper1() override;
  TDSPMultiShaper1(const TDSPMultiShaper1&) = delete;
  TDSPMultiShaper1& operator=(const TDSPMultiShaper1&) = delete;

  // Builds the selected shape when the index changes. Touches no heap, but
  // must not overlap processing of the same voice.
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
  alignas(Shapes::StorageAlign) std::byte Slot[Shapes::StorageBytes];
  TDSPShaper* InnerShaper = nullptr;
};
