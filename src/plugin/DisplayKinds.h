// The display kinds of the parameter registry: the rule by which
// FormatParamValue turns a parameter's value into its display text. The
// values are stored in banks and states with every parameter, so they keep
// their numbers.
#pragma once

namespace DisplayKinds {

constexpr int Number = 8;                 // an integer, or two decimals when fractional
constexpr int Rounded = 10;               // the value rounded to an integer
constexpr int OnOff = 11;                 // "Off", "On"
constexpr int Waveform = 12;              // the waveform list
constexpr int LowHigh = 13;               // "LP", "HP"
constexpr int FilterRouting = 14;         // "VCF->LP/HP", "LP/HP->VCF"
constexpr int BiquadType = 15;            // "LPF" ... "High Shelf", from 1
constexpr int LengthUnit = 16;            // "ms", "Tick"
constexpr int EffectTap = 17;             // "Off", "Wet", "Dry", "Both", from 1
constexpr int ManualAuto = 18;            // "Manual", "Auto", from 1
constexpr int NegativeSixteenths = 19;    // "-n/16"
constexpr int Sixteenths = 20;            // "n/16"
constexpr int TenthsOfMs = 21;            // value / 10 in ms
constexpr int PassType = 22;              // "Lowpass" ... "Notch", from 1
constexpr int Inertia = 23;               // "Inertia Off" at 0, else two decimals
constexpr int Semitones = 25;             // two decimals, trailing zeros dropped
constexpr int Cents = 26;                 // the value rounded to an integer
constexpr int PercentOfHalfSpan = 27;     // percent of half the range
constexpr int LfoHz = 28;                 // LFO rate from a note-like value, in Hz
constexpr int BendRange = 29;             // the value rounded to an integer
constexpr int Balance127 = 30;            // left/right balance of 0 ... 127
constexpr int Balance16383 = 31;          // left/right balance of 0 ... 32767
constexpr int PercentOf64 = 32;           // value * 100 / 64 in percent
constexpr int Percent = 34;               // the normalised value in percent
constexpr int TwoDecimals = 37;           // the value with two decimals
constexpr int Shape = 38;                 // the shape list
constexpr int FilterType = 39;            // the filter-type list
constexpr int Rounded40 = 40;             // the value rounded to an integer
constexpr int Rounded44 = 44;             // the value rounded to an integer
constexpr int Hz = 45;                    // two decimals and " Hz"
constexpr int Hundredths = 46;            // value / 100, two decimals
constexpr int MilliHz = 48;               // value / 1000 in Hz
constexpr int KiloHz = 49;                // value / 1000 in khz
constexpr int PitchOrFrequency = 50;      // "Frq", "Pitch"
constexpr int Interpolation = 51;         // the interpolation-mode list
constexpr int Rounded52 = 52;             // the value rounded to an integer
constexpr int PercentOfMax = 53;          // signed percent of the maximum
constexpr int DoNotUse = 54;              // "Do Not Use"
constexpr int FilterPlace = 55;           // "Pre-Filter", "Post-Filter"
constexpr int PowerOfTwo = 56;            // 2^value, rounded
constexpr int BandType = 57;              // "LP", "HP", "BP", "BR" from 1, else "RND"
constexpr int Normalised = 59;            // the normalised value, three decimals
constexpr int Bipolar = 60;               // the normalised value as -1 ... 1
constexpr int Double = 61;                // the normalised value as 0 ... 2
constexpr int SequencerMode = 62;         // the sequencer-mode list
constexpr int OffTie = 63;                // "Off" at -64, "Tie" at 64, else the integer
constexpr int SequencerUse = 64;          // the sequencer value-use list
constexpr int ReverbMode = 65;            // the reverb-mode list
constexpr int XFilterInterpolation = 66;  // the X-filter interpolation list
constexpr int DistortionCurve = 67;       // the distortion-curve list
constexpr int ModSource = 68;             // the voice matrix's source list
constexpr int ModDestination = 69;        // the voice matrix's destination list
constexpr int FxModSource = 70;           // the FX matrix's source list
constexpr int FxModDestination = 71;      // the FX matrix's destination list
constexpr int TimeRatio = 72;             // 2^(value / 1200), timecents as a ratio
constexpr int ResponseCurve = 73;         // the response-curve list
constexpr int ScaleBy = 74;               // "To-Vel", "To-1"
constexpr int GainTaper = 75;             // the rack's amplitude taper, three decimals

}  // namespace DisplayKinds
