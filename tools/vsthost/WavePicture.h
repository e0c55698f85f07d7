// The picture that comes with a render, drawn as a plot: a title with the
// program's name; the waveform of both channels over time; the averaged
// spectrum of their sum on a logarithmic frequency axis; and beside them a
// spectrogram (time across, frequency up on a logarithmic axis, level as
// colour). Every axis is labelled with its unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace WavePicture {

constexpr int Width = 1280;
constexpr int Height = 720;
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
TPicture Draw(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
              const std::string& title = "");

}  // namespace WavePicture
