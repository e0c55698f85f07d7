// Per-voice tuning: a transpose in semitones, or in degrees of the major scale
// of a key signature, plus a fine offset.
#pragma once

#include <cstdint>

#include "dsp/DSPControl.h"

class TDSPDiatonicTune1 : public TDSPControl {
 public:
  static constexpr int MaxKeySignature = 7;

  // Semitones, or scale degrees while diatonic.
  virtual void SetTranspose(float value);
  virtual void SetTransposeRef(const float& value) { SetTranspose(value); }
  virtual void SetTransposePtr(const float* value) {
    if (value) SetTranspose(*value);
  }
  // Number of sharps, negative for flats; clamped to -7...7.
  virtual void SetKeySignature(float value);
  virtual void SetKeySignatureRef(const float& value) { SetKeySignature(value); }
  virtual void SetKeySignaturePtr(const float* value) {
    if (value) SetKeySignature(*value);
  }
  virtual void SetDiatonic(float value);
  virtual void SetDiatonicRef(const float& value) { SetDiatonic(value); }
  virtual void SetDiatonicPtr(const float* value) {
    if (value) SetDiatonic(*value);
  }
  virtual void SetFineOffset(float value);
  virtual void SetFineOffsetRef(const float& value) { SetFineOffset(value); }
  virtual void SetFineOffsetPtr(const float* value) {
    if (value) SetFineOffset(*value);
  }

  // Input: note number; Output: tuned note number.
  void Process() override;

  // Semitones from note n to the note s degrees away in the major scale of the
  // key; a note outside the scale counts its degrees from where it is.
  static int ScaleStepOffset(int key, int steps, int note);
  static bool InMajorScale(int note, int key);
  // Pitch class of the key's root; 0 for values outside -7...7.
  static int KeyRoot(int key);
  // "C", "G", ... "C-Flat"; "Unknown" outside -7...7.
  static const char* KeySignatureName(int key);

  bool IsDiatonic() const { return Diatonic; }
  int GetKeySignature() const { return KeySignature; }
  float GetTranspose() const { return Transpose; }
  float GetFineOffset() const { return FineOffset; }

 private:
  bool Diatonic = false;
  int8_t KeySignature = 0;
  float FineOffset = 0;
  float Transpose = 0;
  float KeySignatureValue = 0;
  float DiatonicValue = 0;
};
