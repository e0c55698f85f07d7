// Measures of a render that the factory bank's checks and its preview page
// share: levels in dB relative to full scale, a third-octave spectrum and a
// level envelope, and a distance between two sounds built from both.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace SoundCheck {

// Levels below this count as silence.
constexpr double FloorDb = -100;

double ToDb(double amplitude);
bool AllFinite(const std::vector<float>& left, const std::vector<float>& right);
// Peak of both channels, in dBFS.
double PeakDb(const std::vector<float>& left, const std::vector<float>& right, size_t from = 0,
              size_t to = static_cast<size_t>(-1));
// RMS of both channels over [from, to), in dBFS.
double RmsDb(const std::vector<float>& left, const std::vector<float>& right, size_t from = 0,
             size_t to = static_cast<size_t>(-1));

// Loudness as a listener judges a note: the RMS of the loudest window of
// windowSeconds (stepped by a quarter window) inside [from, to), in dBFS. A
// pluck and a held pad that sound alike read alike, though the pluck decays.
double LoudnessDb(const std::vector<float>& left, const std::vector<float>& right, double sampleRate, size_t from = 0,
                  size_t to = static_cast<size_t>(-1), double windowSeconds = 0.4);

// Level of (left + right) / 2 in third-octave bands from 25 Hz to 16 kHz, in
// dB, over [from, to); bands below the floor read as the floor.
std::vector<double> BandsDb(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                            size_t from = 0, size_t to = static_cast<size_t>(-1));
// RMS level of both channels in frames of frameSeconds, in dB, floored.
std::vector<double> EnvelopeDb(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                               double frameSeconds = 0.05);

// How far apart two sounds are: the mean absolute difference of their band
// levels plus that of their envelopes, in dB, each curve first moved to its
// own loudest point so that level alone makes no difference.
double Distance(const std::vector<double>& bandsA, const std::vector<double>& envelopeA,
                const std::vector<double>& bandsB, const std::vector<double>& envelopeB);

// The category of a factory program: the prefix before the first blank ("BS").
std::string Category(const std::string& programName);

}  // namespace SoundCheck
