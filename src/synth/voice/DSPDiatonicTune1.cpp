/*
 * Turns a note number into a tuned one by adding an offset to Input. The setters only store
 * control values, and Process reads them, so a change takes effect on its next call. Outside
 * diatonic mode the transpose is added as it is. In diatonic mode ScaleStepOffset walks the major
 * scale of the key semitone by semitone, asking InMajorScale about each one, and the key table
 * supplies the root.
 */
#include "synth/voice/DSPDiatonicTune1.h"

#include <cstdlib>

#include "dsp/DSPMath.h"

namespace {

constexpr int Octave = 12;
constexpr int DegreesPerOctave = 7;
// Keeps the rounding of absurd transpose values inside the integer range.
constexpr float MaxSteps = 100000.0f;

constexpr int MajorIntervals[DegreesPerOctave] = {0, 2, 4, 5, 7, 9, 11};

struct KeyInfo {
  int Root;
  const char* Name;
};

// Indexed by key signature + 7: flats first, then C, then sharps.
constexpr KeyInfo Keys[2 * TDSPDiatonicTune1::MaxKeySignature + 1] = {
    // clang-format off
    {11, "C-Flat"}, {6, "G-Flat"}, {1, "D-Flat"}, {8, "A-Flat"}, {3, "E-Flat"},
    {10, "B-Flat"}, {5, "F"},      {0, "C"},      {7, "G"},      {2, "D"},
    // clang-format on
    {9, "A"},
    {4, "E"},
    {11, "B"},
    {6, "F-Sharp"},
    {1, "C-Sharp"},
};

bool ValidKey(int key) {
  return key >= -TDSPDiatonicTune1::MaxKeySignature && key <= TDSPDiatonicTune1::MaxKeySignature;
}

int PitchClass(int note) {
  // The remainder takes the sign of the note, so -1 gives -1 here and is then moved up to 11.
  const int r = note % Octave;
  return r < 0 ? r + Octave : r;
}

}  // namespace

void TDSPDiatonicTune1::SetTranspose(float value) {
  if (value == Transpose) return;
  Transpose = value;
}

void TDSPDiatonicTune1::SetKeySignature(float value) {
  // The negated test also catches NaN, which fails the comparison and is held at -7.
  if (!(value >= -MaxKeySignature)) value = -MaxKeySignature;
  if (value > MaxKeySignature) value = MaxKeySignature;
  if (value == KeySignatureValue) return;
  KeySignatureValue = value;
  KeySignature = static_cast<int8_t>(RoundToInt(value));
}

void TDSPDiatonicTune1::SetDiatonic(float value) {
  if (value == DiatonicValue) return;
  DiatonicValue = value;
  Diatonic = value > 0;
}

void TDSPDiatonicTune1::SetFineOffset(float value) {
  if (value == FineOffset) return;
  FineOffset = value;
}

void TDSPDiatonicTune1::Process() {
  if (!Diatonic) {
    Output = Input + Transpose + FineOffset;
    return;
  }
  float steps = Transpose;
  ClampSingle(steps, -MaxSteps, MaxSteps);
  const int note = RoundToInt(Input);
  // Only the scale lookup uses the rounded note, so the fraction of Input survives: in C, 60.3
  // with two steps walks from 60 to 64 and gives 64.3 before the fine offset.
  Output = Input + static_cast<float>(ScaleStepOffset(KeySignature, RoundToInt(steps), note)) + FineOffset;
}

int TDSPDiatonicTune1::ScaleStepOffset(int key, int steps, int note) {
  if (steps == 0) return 0;
  const int direction = steps > 0 ? 1 : -1;
  const int count = std::abs(steps);
  // Every run of twelve semitones holds exactly seven scale notes, so whole
  // octaves of degrees are twelve semitones wherever the walk starts.
  const int octaves = (count - 1) / DegreesPerOctave;
  // Leaves 1 to 7 degrees to walk, never 0. Seven steps up from 61 in C end on 72, which is 11
  // semitones away and not a full octave of 12.
  const int remaining = count - octaves * DegreesPerOctave;
  int distance = 0;
  for (int found = 0; found < remaining;) {
    distance += 1;
    if (InMajorScale(note + direction * distance, key)) ++found;
  }
  return direction * (octaves * Octave + distance);
}

bool TDSPDiatonicTune1::InMajorScale(int note, int key) {
  const int offset = PitchClass(note - KeyRoot(key));
  for (int interval : MajorIntervals)
    if (interval == offset) return true;
  return false;
}

int TDSPDiatonicTune1::KeyRoot(int key) { return ValidKey(key) ? Keys[key + MaxKeySignature].Root : 0; }

const char* TDSPDiatonicTune1::KeySignatureName(int key) {
  return ValidKey(key) ? Keys[key + MaxKeySignature].Name : "Unknown";
}
