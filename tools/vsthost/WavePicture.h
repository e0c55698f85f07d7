// The picture that comes with a render: the waveform of both channels above
// the averaged spectrum of their sum.
#pragma once

#include <cstdint>
#include <vector>

namespace WavePicture {

constexpr int Width = 1200;
constexpr int WaveLaneHeight = 140;  // one lane per channel
constexpr int SpectrumHeight = 300;
constexpr int Height = 2 * WaveLaneHeight + SpectrumHeight;
constexpr int FftSize = 4096;
constexpr double FloorDb = -120;

struct TPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgb;  // 3 bytes a pixel, rows top down
};

// Mean power spectrum of (left + right) / 2 in dB relative to a full-scale
// sine, over Hann-windowed frames of FftSize; FftSize / 2 + 1 bins.
std::vector<double> MeanSpectrumDb(const std::vector<float>& left, const std::vector<float>& right);
TPicture Draw(const std::vector<float>& left, const std::vector<float>& right, double sampleRate);

}  // namespace WavePicture
