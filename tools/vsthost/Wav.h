// Stereo WAV files of 32-bit float samples.
#pragma once

#include <string>
#include <vector>

// Throws std::runtime_error when the file cannot be written.
void WriteWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right, int sampleRate);
// Reads a file written by WriteWav (float or 16-bit PCM, mono or stereo).
bool ReadWav(const std::string& path, std::vector<float>& left, std::vector<float>& right, int& sampleRate);
