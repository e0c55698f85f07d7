/*
 * Assembles the finished instrument on top of the one-oscillator design. The constructor sets its
 * counts, identity and editor size, registers the modulation destinations and places the synth,
 * sequencer and effect parameters. Declaration and change handling then add the two scale rows
 * that the base class leaves alone.
 */
#include "synth/Talvara1.h"

namespace {

// The modulation destinations in list order, after "---".
struct TDestination {
  const char* Name;
  int16_t Index;
};
// The constructor adds these in table order. Sequencer 2 entries lie 69 above those of sequencer
// 1, one full set of roles: Seq1Pitch is 208 and Seq2Pitch 277.
const TDestination Destinations[] = {
    {"Tune", 11},        {"Osc1Pitch", 28},   {"Osc1Pan", 26},     {"Osc1Amt", 25},     {"Osc1Scale", 92},
    {"Flt1-C", 33},      {"Flt1-Q", 34},      {"F1t1-B", 35},      {"Flt1-Env1", 36},   {"Flt1-Env2", 37},
    {"Flt1-LFO1", 38},   {"Flt1-LFO2", 39},   {"Flt1-LFO3", 40},   {"RFlt1-C", 110},    {"RFlt1-Q", 111},
    {"RF1t1-B", 112},    {"RFlt1-Env1", 113}, {"RFlt1-Env2", 114}, {"RFlt1-LFO1", 115}, {"RFlt1-LFO2", 116},
    {"RFlt1-LFO3", 117}, {"Flt2-C", 43},      {"Flt2-Q", 44},      {"Flt2-B", 45},      {"Flt2-Env1", 46},
    {"Flt2-Env2", 47},   {"Flt2-LFO1", 48},   {"Flt2-LFO2", 49},   {"Flt2-LFO3", 50},   {"RFlt2-C", 120},
    {"RFlt2-Q", 121},    {"RFlt2-B", 122},    {"RFlt2-Env1", 123}, {"RFlt2-Env2", 124}, {"RFlt2-LFO1", 125},
    {"RFlt2-LFO2", 126}, {"RFlt2-LFO3", 127}, {"ShapeA", 64},      {"RShapeA", 129},    {"LFO1-FRQ", 51},
    {"LFO1-Amp", 53},    {"LFO2-Frq", 55},    {"LFO2-Amp", 57},    {"LFO3-Frq", 59},    {"LFO3-Amp", 61},
    {"Seq1Gate", 205},   {"Seq1Lvl", 206},    {"Seq1Pitch", 208},  {"Seq2Gate", 274},   {"Seq2Lvl", 275},
    {"Seq2Pitch", 277},
};

}  // namespace

TTalvara1::TTalvara1() {
  // Runs after the base constructor, so it replaces the count of 83 set there.
  SetParamCount(ParamCount);
  NumImportParams = ImportParamCount;
  NumPrograms = ProgramCount;
  SetUniqueID('T', 'a', 'L', '1');
  HostEffectName = "Talvara1";
  HostVendorString = "Talvara";
  Description =
      "Subtractive Synthesis using one Oscillator, 2 Filters, Wave Shaping ,Pitch Glide and two Envelopes. "
      "Modulation and routing options are included.";
  VendorVersion = 1;
  HasEditor = true;
  EditorWidth = 774;
  EditorHeight = 414;
  ModKeys.Tune = SeqPitchTarget;
  for (const TDestination& d : Destinations) AddVoiceModDestination(d.Index, d.Name);
  for (int r = 0; r < SynthParams::RoleCount; ++r) MapRole(r, SynthParams::Row(r).Index);
  PlaceSeqParameters(FirstSeqParam);
  PlaceFxParameters(FirstFxParam);
}

void TTalvara1::DeclareOscillatorParameters() {
  TSCInstr1Osc::DeclareOscillatorParameters();
  DeclareOscRows(OscParams::ScaleRows(), OscParams::ScaleRowCount());
}

void TTalvara1::OscillatorParameterChanged(int index) {
  TSCInstr1Osc::OscillatorParameterChanged(index);
  // RowAt cannot return null here, because both indices are in the scale table.
  if (index == OscParams::ScaleTuneParam || index == OscParams::RootKeyParam) ApplyOscRow(*OscParams::RowAt(index));
}

void TTalvara1::ParameterChanged(int index) {
  // The lock is recursive, so a handler that takes it again on this thread, as RequestVoiceCount
  // does, will not block itself.
  std::lock_guard<std::recursive_mutex> g(ProcessLock());
  TSCInstr1Osc::ParameterChanged(index);
}
