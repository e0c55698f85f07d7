/*
 * Drives the virtual Process over blocks, chunks, source signals or single values by setting
 * Input, calling it and reading Output. The block forms need UseBuffers set and a rate change to
 * have allocated the buffers; ProcessChunk works in the caller's array and needs none.
 */
#include "dsp/DSPControl.h"

#include <cstring>

TDSPControl::TDSPControl() {
  SharesRateInfo = true;
  for (auto& s : Sources) s = ConstantBuffers::Zeros;
  Output = 0;
  // The lambdas capture nothing, so they convert to plain function pointers; the calls inside stay
  // virtual and reach overrides.
  SourceBlockProc = {[](TDSPControl* c) { c->ProcessSourceBlock(); }, this};
  SourceSampleProc = {[](TDSPControl* c) { c->ProcessSourceSample(); }, this};
}

void TDSPControl::RateChanged() {
  // Frees first, because the new block size may need buffers of another length.
  ReleaseResources();
  AllocateBuffers();
}

void TDSPControl::ReleaseResources() {
  FreeBuffers();
  ClearResources();
}

void TDSPControl::ProcessBlock() {
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Input = InputBuffer[i];
    Process();
    OutputBuffer[i] = Output;
  }
}

void TDSPControl::ProcessInputSlot(int& index) {
  Input = InputBuffer[index];
  Process();
  InputBuffer[index] = 0;
}

void TDSPControl::ProcessValue(float& x) {
  Input = x;
  Process();
  x = Output;
}

void TDSPControl::Reset() {
  Input = 0;
  Output = 0;
}

void TDSPControl::LoadInputBlock(const float* source) {
  // Copies the padding too, so source must hold BlockSize + 16 floats.
  std::memcpy(InputBuffer, source, static_cast<size_t>(RateInfo->PaddedBlockBytes));
}

void TDSPControl::SetInputConstant(float value) {
  Input = value;
  FillBlock(InputBuffer, value);
}

void TDSPControl::WriteInput(float& value, int& index) {
  Input = value;
  InputBuffer[index] = value;
}

void TDSPControl::FillBlock(float* dest, float value) {
  for (int i = 0; i < RateInfo->PaddedBlock; ++i) dest[i] = value;
}

void TDSPControl::ProcessSourceBlock() {
  for (int i = 0; i <= RateInfo->LastIndex; ++i) {
    Input = Sources[0][i];
    Process();
    OutputBuffer[i] = Output;
  }
}

void TDSPControl::ProcessSourceSample() {
  const int i = CurrentSampleIndex;
  Input = Sources[0][i];
  Process();
  OutputBuffer[i] = Output;
}

void TDSPControl::ProcessChunk(float* values) {
  for (int i = 0; i <= RateInfo->ChunkLastIndex; ++i) {
    Input = values[i];
    Process();
    values[i] = Output;
  }
}
