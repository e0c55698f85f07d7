// The instrument's synth, sequencer and oscillator parameters, in process:
// what each handler makes of a value, down to the control values and the
// components of every voice.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "synth/Talvara1.h"

namespace {

constexpr int Rate = 44100;
constexpr int SamplesPerMs = Rate / 1000;

class Instrument : public ::testing::Test {
 protected:
  void SetUp() override {
    t = std::make_unique<TTalvara1>();
    t->Initialize(nullptr);
    t->setSampleRate(static_cast<float>(Rate));
    t->resume();
    Process(512);  // applies the program and builds the voices
  }
  void Process(int frames) {
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    float* outs[2] = {l.data(), r.data()};
    t->processReplacing(nullptr, outs, frames);
  }
  void Set(int index, float engineering) { t->SetParamValue(index, engineering); }
  int Find(const std::string& name, int from = 0) const {
    for (int i = from; i < t->NumParams; ++i)
      if (t->ParamsInfo[static_cast<size_t>(i)].ShortName == name) return i;
    return -1;
  }
  TDSPSynthVoice1& Voice(int i) { return *t->SynthVoice(i); }
  std::unique_ptr<TTalvara1> t;
};

}  // namespace

TEST_F(Instrument, DefaultsGiveTheDocumentedControlValues) {
  EXPECT_EQ(t->VoiceTotal, 3);
  EXPECT_FLOAT_EQ(t->MasterGain, 1.0f);
  // Stored values are normalised, so engineering values come back within a float's step.
  EXPECT_NEAR(t->OscAmount, 1.0f, 1e-5f);
  EXPECT_NEAR(t->OscPan, 0.504f, 0.0005f);
  EXPECT_NEAR(t->OscEnv1, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(t->OscEnv2, 0.0f);
  EXPECT_FLOAT_EQ(t->AmpEnv1, 1.0f);
  EXPECT_FLOAT_EQ(t->ScaleTune, 1.0f);
  EXPECT_FLOAT_EQ(t->RootKey, 64.0f);
  EXPECT_FLOAT_EQ(t->BendRange, 2.0f);
  EXPECT_EQ(t->PitchModMode, 1);
  EXPECT_TRUE(t->ModOn);
  EXPECT_NEAR(t->LfoFrequency[0], 10.2f, 0.05f);  // about 1.02 Hz audible
  // The default glide of 100 ms, counted in samples.
  EXPECT_NEAR(t->GlideLength, 100.0f * SamplesPerMs, 0.5f * SamplesPerMs);
  EXPECT_NEAR(Voice(0).Envelope1.SustainLevel, 0.866f, 0.0005f);
  EXPECT_EQ(Voice(0).Oscillator.WaveIndex, 6);
  EXPECT_FALSE(t->FilterOn[0]);
  EXPECT_EQ(t->Curve1, Curves::CurveTable(1));
}

TEST_F(Instrument, HandlersConvertValuesIntoControlValues) {
  const struct {
    const char* what;
    int index;
    float value;
    std::function<float(TTalvara1&)> get;
    float expect, tolerance;
  } cases[] = {
      {"Gain at its maximum is +30 dB", 10, 1502, [](TTalvara1& s) { return s.MasterGain; }, 32.06f, 0.01f},
      {"Gain 0 is silent", 10, 0, [](TTalvara1& s) { return s.MasterGain; }, 0.0f, 0.0f},
      {"Tune and Fine add", 11, 5, [](TTalvara1& s) { return s.MasterTune; }, 5.0f, 0.0f},
      {"Fine in cents", 12, -50, [](TTalvara1& s) { return s.MasterTune; }, 4.5f, 1e-6f},
      // clang-format off
      {"12000 timecents glide is 1024000 ms", 15, 12000,
       [](TTalvara1& s) { return s.GlideLength / SamplesPerMs; }, 1024000.0f, 1.0f},
      {"glide at its minimum", 15, -13160, [](TTalvara1& s) { return s.GlideLength / SamplesPerMs; }, 0.4997f,
       0.0005f},
      // clang-format on
      {"bend range", 16, 12, [](TTalvara1& s) { return s.BendRange; }, 12.0f, 0.0f},
      {"OSC1 Amount -1000 inverts", 25, -1000, [](TTalvara1& s) { return s.OscAmount; }, -1.0f, 1e-5f},
      {"OSC1 Amount 500 is -30 dB", 25, 500, [](TTalvara1& s) { return s.OscAmount; }, 0.0316f, 0.0001f},
      {"OSC1 Pan 127", 26, 127, [](TTalvara1& s) { return s.OscPan; }, 1.0f, 1e-6f},
      {"pitch to envelope 2", 72, 100, [](TTalvara1& s) { return s.PitchEnv2; }, 30.0f, 1e-5f},
      {"pitch attack start", 73, -12.5f, [](TTalvara1& s) { return s.AttackPitchStart; }, -12.5f, 1e-4f},
      // clang-format off
      {"pitch attack of 1 s", 75, 0, [](TTalvara1& s) { return s.AttackPitchLength; }, 1000.0f * SamplesPerMs,
       0.0f},
      // clang-format on
      {"pitch release step", 77, 0, [](TTalvara1& s) { return s.ReleasePitchStep; }, 1.0f / (1000 * SamplesPerMs),
       1e-9f},
      {"amplitude by LFO 3", 80, 1000, [](TTalvara1& s) { return s.AmpLfo[2]; }, 1.0f, 1e-5f},
      {"Amp->Env2", 84, -40, [](TTalvara1& s) { return s.AmpEnv2; }, -0.4f, 1e-6f},
      {"scale tune in cents", 92, 50, [](TTalvara1& s) { return s.ScaleTune; }, 0.5f, 1e-5f},
      {"root key", 93, 60, [](TTalvara1& s) { return s.RootKey; }, 60.0f, 0.0f},
      // clang-format off
      {"LFO 2 frequency, ten times audible", 55, 69, [](TTalvara1& s) { return s.LfoFrequency[1]; }, 4400.0f,
       0.1f},
      {"LFO 3 amplitude", 61, -1500, [](TTalvara1& s) { return s.LfoAmp[2]; }, -31.62f, 0.01f},
      {"LFO 1 delay at its minimum rounds to 0", 94, -13160, [](TTalvara1& s) { return float(s.LfoDelay[0]); }, 0,
       0},
      {"LFO 2 hold of 1 s", 101, 0, [](TTalvara1& s) { return float(s.LfoHold[1]); }, 1000.0f * SamplesPerMs, 0},
      {"LFO 3 cycles", 108, 7, [](TTalvara1& s) { return float(s.LfoCycleLimit[2]); }, 7, 0},
      {"right cutoff keeps its fraction", 110, 1000.5f,
       [](TTalvara1& s) { return s.FilterSettings[0][1].Cutoff; }, 1000.5f, 0.01f},
      {"left cutoff is rounded", 33, 1000.4f, [](TTalvara1& s) { return s.FilterSettings[0][0].Cutoff; }, 1000.0f,
       0},
      {"filter 2 resonance", 44, 500, [](TTalvara1& s) { return s.FilterSettings[1][0].Resonance; }, 0.5f, 1e-6f},
      {"right filter 2 LFO 3 amount", 127, 1996,
       [](TTalvara1& s) { return s.FilterSettings[1][1].LfoAmount[2]; }, 972.75f, 0.05f},
      // clang-format on
      {"shape amount", 64, 250, [](TTalvara1& s) { return s.ShapeAmountL; }, 0.25f, 1e-6f},
      {"sequencer 2 to pitch", 200 + 69 + 36, 150, [](TTalvara1& s) { return s.SeqToPitch[1]; }, 1.5f, 1e-6f},
      {"PM METHOD", 67, 0, [](TTalvara1& s) { return float(s.PitchModMode); }, 0, 0},
  };
  for (const auto& c : cases) {
    Set(c.index, c.value);
    EXPECT_NEAR(c.get(*t), c.expect, c.tolerance) << c.what;
  }
}

TEST_F(Instrument, VoiceComponentsFollowTheirParameters) {
  Set(17, 0);    // ENV1 Attack: 0 timecents is 1 s
  Set(23, 64);   // ENV2 Sustain
  Set(89, 0);    // Env2Delay of 1 s
  Set(87, 1);    // Env2ScaleBy of envelope 1
  Set(90, 250);  // Env2ScaleTo of envelope 1
  Set(27, 12);   // OSC1 Waveform
  Set(56, 3);    // LFO2 Waveform
  Set(58, 1);    // LFO2 Reset
  Set(65, 7);    // Shape Type (left; the channels are linked)
  for (int i = 0; i < t->VoiceTotal; ++i) {
    TDSPSynthVoice1& v = Voice(i);
    EXPECT_NEAR(v.Envelope1.AttackTime, 1000.0f, 0.01f) << i;
    EXPECT_NEAR(v.Envelope2.SustainLevel, 64 * 0.007874016f, 1e-6f) << i;
    EXPECT_EQ(v.Envelope2.DelayLength, 1000 * SamplesPerMs) << i;
    EXPECT_TRUE(v.Envelope1.UseFixedLevel) << i;
    EXPECT_FLOAT_EQ(v.Envelope1.FixedLevel, 0.25f) << i;
    EXPECT_EQ(v.Oscillator.WaveIndex, 12) << i;
    EXPECT_EQ(v.Lfo[1].WaveIndex, 3) << i;
    EXPECT_TRUE(v.LfoReset[1]) << i;
    EXPECT_FALSE(v.LfoReset[0]) << i;
  }
}

TEST_F(Instrument, ChannelModeMakesTheRightSideFollowAtOnce) {
  Set(41, 1);   // Filter2 on
  Set(128, 0);  // Chn of filter 2: sides apart
  Set(42, 3);   // left type
  Set(119, 5);  // right type
  EXPECT_EQ(Voice(0).Filter2L.FilterIndex, 3);
  EXPECT_EQ(Voice(0).Filter2R.FilterIndex, 5);
  Set(128, 1);
  for (int i = 0; i < t->VoiceTotal; ++i) EXPECT_EQ(Voice(i).Filter2R.FilterIndex, 3) << i;
  EXPECT_EQ(Voice(0).Filter1R.FilterIndex, 0) << "filter 1 is left alone";

  // The shaper's channel mode re-runs the shaping roles the same way.
  Set(132, 0);
  Set(66, 1);   // left route after the filter
  Set(131, 0);  // right route before it
  EXPECT_EQ(t->ShapeRouteL, 1);
  EXPECT_EQ(t->ShapeRouteR, 0);
  Set(132, 1);
  EXPECT_EQ(t->ShapeRouteR, 1);
}

TEST_F(Instrument, SequencerParametersReachOnlyTheirSequencer) {
  const int seq2Steps = Find("Seq2Steps");
  ASSERT_EQ(seq2Steps, 200 + 69 + 1);
  Set(seq2Steps, 13);
  Set(200 + 37 + 4, -64);  // Seq1Step5 off
  Set(200, 1);             // Seq1 power
  for (int i = 0; i < t->VoiceTotal; ++i) {
    EXPECT_EQ(Voice(i).Sequencer2.GetStepCount(), 13) << i;
    EXPECT_EQ(Voice(i).Sequencer1.GetStepCount(), 8) << i;
    EXPECT_EQ(Voice(i).Sequencer1.GetStep(4).StepValue, -64) << i;
    EXPECT_TRUE(Voice(i).Sequencer1.GetPower()) << i;
    EXPECT_FALSE(Voice(i).Sequencer2.GetPower()) << i;
  }
}

TEST_F(Instrument, ModulationSlotsFromTheirThreeParameters) {
  Set(134 + 3 * 2, 2);    // MSrc3: LFO2
  Set(135 + 3 * 2, 6);    // MDst3: "Flt1-C"
  Set(136 + 3 * 2, 500);  // MAmt3
  const VoiceModulation::TSlot& s = t->ModSlot(2);
  EXPECT_EQ(s.Source, 2);
  EXPECT_EQ(s.Destination, 6);
  EXPECT_NEAR(s.Amount, 0.0316f, 0.0001f);
  EXPECT_EQ(t->VoiceModDestinations[static_cast<size_t>(s.Destination)].first, 33);
  Set(133, 0);
  EXPECT_FALSE(t->ModOn);
}

TEST_F(Instrument, ScaleTuningTurnsNote76Into70) {
  Set(92, 50);      // Osc1ScaleTune
  Set(93, 64);      // Osc1RootKey
  Set(15, -13160);  // no glide
  TMidiMessage on;
  on.Type = 0x90;
  on.Number = 76;
  on.Value = 100;
  t->NoteOn(on);
  Process(44 * 5);
  // Half-steps per key around the pivot 64: 0.5 * (76 - 64) + 64.
  const float hz = Voice(0).Oscillator.GetFrequency();
  EXPECT_NEAR(hz, NoteToFrequency(70), 0.01f);
}

TEST_F(Instrument, VoiceRebuildTakesTheCurrentSettings) {
  Set(27, 20);  // waveform before the rebuild
  Set(14, 8);   // Voices
  Process(512);
  ASSERT_EQ(t->VoiceTotal, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Voice(i).Oscillator.WaveIndex, 20) << i;
}

TEST_F(Instrument, RateChangeRecountsLengthsInSamples) {
  Set(15, 0);  // 1 s glide
  Set(75, 0);  // 1 s pitch attack
  t->setSampleRate(96000.0f);
  EXPECT_NEAR(t->GlideLength, 96000.0f, 1.0f);
  EXPECT_NEAR(t->AttackPitchLength, 96000.0f, 1.0f);
}

namespace {

// Not TTalvara1 itself, so it declares its registry from scratch every time.
class TOwnRegistry : public TTalvara1 {};

auto Fields(const TDSPPluginParamInfo& r) {
  return std::tie(r.DisplayKind, r.IntMin, r.IntMax, r.MinValue, r.MaxValue, r.StepSize, r.DefaultValue, r.GlobalValue,
                  r.UserFlag, r.MidiKind, r.MidiNumber, r.ShortName, r.Hint, r.IsGlobal, r.ImportKind, r.ControlTop,
                  r.ControlLeft, r.PanelIndex, r.BoundControl, r.ControlKind, r.ControlStyle, r.ControlCaption,
                  r.ControlOptions);
}

}  // namespace

// Instances after the first copy the registry their class declared once; the
// copy and the role tables must be what declaring it would have made.
TEST(SharedRegistry, FurtherInstancesHaveTheRecordsAndRolesOfADeclaredRegistry) {
  auto first = std::make_unique<TTalvara1>();
  first->Initialize(nullptr);
  auto further = std::make_unique<TTalvara1>();
  further->Initialize(nullptr);
  TOwnRegistry declared;
  declared.Initialize(nullptr);
  for (TTalvara1* t : {first.get(), further.get()}) {
    ASSERT_EQ(t->ParamsInfo.size(), declared.ParamsInfo.size());
    for (int i = 0; i < declared.NumParams; ++i) {
      EXPECT_TRUE(Fields(t->ParamsInfo[static_cast<size_t>(i)]) == Fields(declared.ParamsInfo[static_cast<size_t>(i)]))
          << "record " << i;
      EXPECT_EQ(t->RoleOf(i), declared.RoleOf(i)) << i;
      EXPECT_EQ(t->SeqRoleOf(i), declared.SeqRoleOf(i)) << i;
    }
    EXPECT_EQ(t->VoiceCountParam, declared.VoiceCountParam);
  }
  // The instances own their records: a global value changed in one stays there.
  first->setParameter(0, 0.25f);
  EXPECT_FLOAT_EQ(further->getParameter(0), 0.5f);
}

// A host may start instances on several threads at once: each either declares
// the class's registry or copies the one kept, and every one ends the same.
TEST(SharedRegistry, InstancesStartedOnSeveralThreadsAtOnceHaveTheSameRecords) {
  TOwnRegistry declared;
  declared.Initialize(nullptr);
  std::vector<std::unique_ptr<TTalvara1>> made(4);
  std::vector<std::thread> threads;
  for (auto& m : made)
    threads.emplace_back([&m] {
      m = std::make_unique<TTalvara1>();
      m->Initialize(nullptr);
    });
  for (auto& t : threads) t.join();
  for (const auto& m : made) {
    ASSERT_EQ(m->ParamsInfo.size(), declared.ParamsInfo.size());
    for (size_t i = 0; i < declared.ParamsInfo.size(); ++i)
      EXPECT_TRUE(Fields(m->ParamsInfo[i]) == Fields(declared.ParamsInfo[i])) << "record " << i;
  }
}
