// The instrument as a host plays it: the built library, loaded through its
// exported entry, on the registry defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "VstHost.h"

namespace {

const char* kLibrary = TALVARA_PLUGIN_PATH;
constexpr double Rate = 44100;
constexpr int EngineBlock = 44;  // one millisecond at 44100 Hz
constexpr double Lead = 0.02;

constexpr int GainParam = 10;
constexpr int VoicesParam = 14;
constexpr int Filter1Param = 31;
constexpr int Filter1TypeParam = 32;
constexpr int OscWaveParam = 27;
constexpr int OscTuneParam = 28;
constexpr int FilterTypeMax = 50;
constexpr int WaveformMax = 127;

class Instrument : public ::testing::Test {
 protected:
  void SetUp() override { Start(512); }
  void Start(int block) {
    host = std::make_unique<TVstHost>(kLibrary);
    host->Start(Rate, block);
    // The factory bank leaves its last programs blank, on the registry defaults.
    host->Dispatch(effSetProgram, 0, host->Effect()->numPrograms - 1);
  }
  // Normalised value of an engineering value for a parameter of range min ... max.
  void SetValue(int index, double value, double min, double max) {
    host->SetParameter(index, static_cast<float>((value - min) / (max - min)));
  }
  // Notes start after the first processing call, which builds the voices.
  TRenderResult Play(int note, int velocity, double length, double seconds) {
    return host->Render({{note, Lead, length, velocity, 0}}, seconds);
  }
  std::string Name(int i) { return host->DispatchString(effGetParamName, i); }
  std::string Display(int i) { return host->DispatchString(effGetParamDisplay, i); }
  std::unique_ptr<TVstHost> host;
};

// Frequency from the rising zero crossings, interpolated between samples.
double MeasureFrequency(const std::vector<float>& x, size_t from, size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to && i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = double(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * Rate / (last - first);
}

double Peak(const std::vector<float>& x, size_t from, size_t to) {
  double p = 0;
  for (size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, double(std::fabs(x[i])));
  return p;
}

// Amplitude of the partial at `hz` in x[from, to), by a Hann-windowed
// correlation; a full-scale sine gives about 1, one default voice about 0.03.
double PartialLevel(const std::vector<float>& x, size_t from, size_t to, double hz) {
  double re = 0, im = 0, w = 0;
  const double n = double(to - from);
  for (size_t i = from; i < to && i < x.size(); ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i - from) / n);
    const double phase = 2 * M_PI * hz * double(i) / Rate;
    re += x[i] * hann * std::cos(phase);
    im += x[i] * hann * std::sin(phase);
    w += hann;
  }
  return 2 * std::sqrt(re * re + im * im) / w;
}

double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

bool AllFinite(const TRenderResult& r) {
  for (size_t i = 0; i < r.Left.size(); ++i)
    if (!std::isfinite(r.Left[i]) || !std::isfinite(r.Right[i])) return false;
  return true;
}

}  // namespace

TEST_F(Instrument, RegistryNamesAndDisplayTexts) {
  const struct {
    int index;
    const char* name;
    const char* display;
  } rows[] = {
      // clang-format off
      {0, "Volume", "1.000"},
      {10, "Gain", "1.000"},
      {11, "Tune", "0"},
      {14, "Voices", "3"},
      {15, "Glide Time", "0.100"},
      {17, "ENV1 Attack", "0.056"},
      {19, "ENV1 Sustain", "0.866"},
      {20, "ENV1 Release", "0.192"},
      {25, "OSC1 Amount", "1.000"},
      {26, "OSC1 Pan", "0.01 L"},
      {27, "OSC1 Waveform", "Sine"},
      {31, "Filter1", "Off"},
      {32, "Filter Type", "BW LP"},
      {33, "Cutoff", "4.10 khz"},
      {51, "LFO1 Frequency", "1.02 Hz"},
      {63, "Shape", "Off"},
      {65, "Shape Type", "Shape Off"},
      {66, "Shape Route", "Pre-Filter"},
      {67, "PM METHOD", "Pitch"},
      {75, "OSC1.PATT TIME", "0.100"},
      {83, "Amp->Env1", "1.00"},
      {85, "Env1DB", "DB Log"},
      {87, "Env2ScaleBy", "To-Vel"},
      {89, "Env2Delay", "0.000"},
      {92, "Osc1ScaleTune", "100"},
      {93, "Osc1RootKey", "64"},
      {96, "LFO1 Atk", "0.000"},
      {118, "Chn", "Left"},
      {132, "ShpChnMode", "Left"},
      {133, "MOn", "On"},
      {134, "MSrc1", "---"},
      {135, "MDst1", "---"},
      {199, "MAmt22", "1.000"},
      {200, "Seq1", "Off"},
      {202, "Seq1Len", "30"},
      {207, "Seq1Mode", "Up"},
      {211, "Sq1PtchM", "Lvl"},
      {222, "Seq1Unit", "Tick"},
      {225, "Seq1EnvType", "DB Log"},
      {237, "Seq1Step1", "0"},
      {268, "Seq1Step32", "0"},
      {269, "Seq2", "Off"},
      {280, "Sq1PtchM", "Lvl"},
      {295, "Seq2GtEnvAmt", "1.00"},
      {306, "Seq2Step1", "0"},
      // clang-format on
      {337, "Seq2Step32", "0"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(Name(r.index), r.name) << "parameter " << r.index;
    EXPECT_EQ(Display(r.index), r.display) << "parameter " << r.index;
  }
  for (int i = 0; i < host->Effect()->numParams; ++i) {
    EXPECT_FALSE(Name(i).empty()) << "parameter " << i;
    EXPECT_NE(Display(i), "Unknown") << "parameter " << i;
  }
}

TEST_F(Instrument, ChoiceTextsFollowTheValue) {
  const struct {
    int index;
    double value, min, max;
    const char* display;
  } rows[] = {
      // Values past the end of a list show what plays there.
      // clang-format off
      {27, 0, 0, 127, "Saw"},               {27, 100, 0, 127, "Sine"},
      {32, 34, 0, 50, "Vocal1"},            {32, 45, 0, 50, "BW LP"},
      {134, 15, 0, 64, "RND"},              {134, 40, 0, 64, "---"},
      {135, 1, 0, 256, "Tune"},             {135, 51, 0, 256, "Seq2Pitch"},
      {135, 52, 0, 256, "---"},                {118, 0, 0, 5, "LR"},
      {118, 3, 0, 5, "3"},                   {207, 10, 0, 128, "RND"}   ,
      {207, 11, 0, 128, "No Octave"},                {211, 2, 0, 3, "Lvl+Oct"},
      {237, -64, -64, 64, "Off"},           {237, 64, -64, 64, "Tie"},
      {222, 0, 0, 1, "ms"},                 {67, 0, 0, 1, "Frq"},
      {10, 1502, 0, 1502, "32.063"},        {17, 12000, -13160, 12000, "1024.0"},
      // clang-format on
  };
  for (const auto& r : rows) {
    SetValue(r.index, r.value, r.min, r.max);
    EXPECT_EQ(Display(r.index), r.display) << "parameter " << r.index << " at " << r.value;
  }
}

TEST_F(Instrument, Note69OnTheDefaultsSoundsAt440Hz) {
  const TRenderResult r = Play(69, 100, 1.0, 1.0);
  ASSERT_TRUE(AllFinite(r));
  // The sustained part, after the attack.
  EXPECT_NEAR(MeasureFrequency(r.Left, 11025, 44100), 440.0, 0.5);
  EXPECT_GT(Peak(r.Left, 11025, 44100), 0.01);
}

TEST_F(Instrument, VelocityNoteOffReleaseAndIdleCutOff) {
  const TRenderResult loud = Play(60, 127, 0.5, 0.5);
  Start(512);
  const TRenderResult soft = Play(60, 40, 0.5, 0.5);
  const double loudPeak = Peak(loud.Left, 0, loud.Left.size());
  EXPECT_GT(loudPeak, 2 * Peak(soft.Left, 0, soft.Left.size()));

  // A 0.5 s note, then the 192 ms release; well after it nothing is left.
  Start(512);
  const TRenderResult r = Play(60, 127, 0.5, 4.0);
  const auto off = size_t((Lead + 0.5) * Rate);
  const double sustain = Peak(r.Left, off - 4410, off);
  EXPECT_GT(sustain, 0.1 * loudPeak);
  EXPECT_NEAR(Peak(r.Left, off - 8820, off - 4410), sustain, 0.05 * sustain) << "held at sustain until the note-off";
  EXPECT_GT(Peak(r.Left, off + 441, off + 2205), 0.0) << "the release sounds on";
  EXPECT_LT(Peak(r.Left, off + 8820, off + 13230), 0.01 * loudPeak) << "the release has ended";
  // A freed voice leaves exact silence; past 2048 silent blocks the engine
  // stops rendering, and the next note starts it again.
  EXPECT_EQ(Peak(r.Left, r.Left.size() - 44100, r.Left.size()), 0.0);
  EXPECT_EQ(Peak(r.Right, r.Right.size() - 44100, r.Right.size()), 0.0);
  const TRenderResult again = Play(69, 127, 0.5, 0.5);
  EXPECT_NEAR(MeasureFrequency(again.Left, 11025, 22050), 440.0, 0.5);
}

TEST_F(Instrument, ParameterChangeReachesTheSoundAtTheNextMillisecond) {
  // Host blocks of one engine block: the change lands between two of them.
  Start(EngineBlock);
  const int blocks = 400;
  std::vector<float> l(size_t(blocks) * EngineBlock), r(l.size());
  const int noteAt = 20, changeAt = 300;
  for (int b = 0; b < blocks; ++b) {
    if (b == noteAt) host->SendMidi({{0x90, 69, 100}}, {0});
    if (b == changeAt) SetValue(OscTuneParam, 12, -36, 36);
    host->ProcessBlock(l.data() + size_t(b) * EngineBlock, r.data() + size_t(b) * EngineBlock, EngineBlock);
  }
  const size_t at = size_t(changeAt) * EngineBlock;
  EXPECT_NEAR(MeasureFrequency(l, at - 4400, at), 440.0, 1.0);
  // The engine runs up to two blocks ahead of the host: from the third block
  // after the change the note sounds an octave up.
  EXPECT_NEAR(MeasureFrequency(l, at + 3 * EngineBlock, l.size()), 880.0, 2.0);
}

TEST_F(Instrument, EveryWaveformPlaysFinite) {
  for (int w = 0; w <= WaveformMax; ++w) {
    SetValue(OscWaveParam, w, 0, 127);
    const TRenderResult r = Play(60, 100, 0.04, 0.05);
    EXPECT_TRUE(AllFinite(r)) << "waveform " << w;
  }
}

TEST_F(Instrument, EveryFilterTypePlaysFinite) {
  SetValue(Filter1Param, 1, 0, 1);
  SetValue(OscWaveParam, 0, 0, 127);  // a sawtooth, rich in partials
  SetValue(GainParam, 1502, 0, 1502);
  for (int type = 0; type <= FilterTypeMax; ++type) {
    SetValue(Filter1TypeParam, type, 0, 50);
    const TRenderResult r = Play(36, 127, 0.04, 0.05);
    EXPECT_TRUE(AllFinite(r)) << "filter type " << type;
  }
}

TEST_F(Instrument, MorePolyphonyKeepsAChordWhole) {
  SetValue(VoicesParam, 12, 1, 32);
  // clang-format off
  const std::vector<THostNote> chord = {{48, Lead, 1, 100, 0}, {55, Lead, 1, 100, 0}, {60, Lead, 1, 100, 0},
                                        {64, Lead, 1, 100, 0}, {67, Lead, 1, 100, 0}};
  // clang-format on
  const TRenderResult five = host->Render(chord, 1.0);
  Start(512);
  const TRenderResult three = host->Render(chord, 1.0);
  ASSERT_TRUE(AllFinite(five));
  // With the default three voices two of the five notes are stolen.
  EXPECT_GT(five.Rms(), 1.2 * three.Rms());
}

TEST_F(Instrument, ThirtyTwoVoicesSoundTogetherAndTheStealingRulesPickTheVictim) {
  // 32 notes a whole tone apart, started 10 ms after each other, so voice k
  // holds note 36 + 2k and voice 0 is the oldest. A 33rd note (35) comes at
  // 0.6 s; before it one voice may have been released.
  constexpr int Voices = 32;
  constexpr double Extra = 0.6;
  const struct {
    const char* what;
    int released;  // voice released at 0.5 s, or -1
    int stolen;    // the voice whose note the 33rd takes
  } cases[] = {
      {"all held: the oldest held voice", -1, 0},
      {"the oldest voice releasing: that voice", 0, 0},
      // A releasing voice younger than a held one before it is not picked.
      {"the youngest voice releasing: still the oldest held one", Voices - 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start(512);
    SetValue(VoicesParam, Voices, 1, 32);
    std::vector<THostNote> notes;
    for (int k = 0; k < Voices; ++k)
      notes.push_back({36 + 2 * k, Lead + 0.01 * k, k == c.released ? 0.5 - Lead - 0.01 * k : 2.0, 100, 0});
    notes.push_back({35, Extra, 1.0, 100, 0});
    const TRenderResult r = host->Render(notes, 1.4);
    ASSERT_TRUE(AllFinite(r));
    const auto before = size_t(0.4 * Rate), extraAt = size_t(Extra * Rate), end = size_t(1.4 * Rate);
    // Held a while after the 33rd note: past the 192 ms release of any released voice.
    const size_t after = extraAt + size_t(0.25 * Rate);
    for (int k = 0; k < Voices; ++k) {
      const double hz = NoteHz(36 + 2 * k);
      EXPECT_GT(PartialLevel(r.Left, before, extraAt, hz), 0.015) << "voice " << k << " sounds among 32";
      const double later = PartialLevel(r.Left, after, end, hz);
      if (k == c.stolen || k == c.released)
        EXPECT_LT(later, 0.003) << "voice " << k << " is gone";
      else
        EXPECT_GT(later, 0.015) << "voice " << k << " still sounds";
    }
    EXPECT_GT(PartialLevel(r.Left, after, end, NoteHz(35)), 0.015) << "the 33rd note sounds";
  }
}

TEST_F(Instrument, FirstNoteAfterAVoiceRebuildDoesNotGlide) {
  // The default glide takes 100 ms; a note after another one glides from it,
  // the first note of a rebuilt voice set starts on its own pitch.
  Start(EngineBlock);
  std::vector<float> l(44100), r(l.size());
  const int blocks = int(l.size()) / EngineBlock;
  const int firstAt = 10, firstOff = 200, rebuildAt = 300, secondAt = 500;
  for (int b = 0; b < blocks; ++b) {
    if (b == firstAt) host->SendMidi({{0x90, 45, 100}}, {0});
    if (b == firstOff) host->SendMidi({{0x80, 45, 0}}, {0});
    if (b == rebuildAt) SetValue(VoicesParam, 4, 1, 32);
    if (b == secondAt) host->SendMidi({{0x90, 69, 100}}, {0});
    host->ProcessBlock(l.data() + size_t(b) * EngineBlock, r.data() + size_t(b) * EngineBlock, EngineBlock);
  }
  // 10 to 60 ms into the note, well inside the glide time.
  const size_t at = size_t(secondAt) * EngineBlock;
  EXPECT_NEAR(MeasureFrequency(l, at + 441, at + 2646), 440.0, 1.0);
}

TEST_F(Instrument, ANoteInTheVeryFirstBlockSounds) {
  // The voices are built by the first render pass; a note the host sends with
  // the first block of audio must not be lost to that.
  const TRenderResult r = host->Render({{69, 0.0, 0.3, 100, 0}}, 0.4);
  EXPECT_GT(r.Peak(), 0.01);
  EXPECT_NEAR(MeasureFrequency(r.Left, 2205, 11025), 440.0, 0.5);
}

// The bank chunk ends with the sub-presets of every group in declaration
// order; one with sub-presets in it comes back from the instrument byte for byte.
TEST_F(Instrument, BankChunkCarriesTheSubPresetGroupsAndGivesThemBack) {
  const std::vector<uint8_t> chunk = host->GetChunk(false);
  const std::string marker = "SuBpRe";
  const auto at = std::search(chunk.begin(), chunk.end(), marker.begin(), marker.end());
  ASSERT_NE(at, chunk.end());
  const size_t block = static_cast<size_t>(at - chunk.begin());
  auto u16 = [&](size_t i) { return chunk[i] | chunk[i + 1] << 8; };
  auto u32 = [&](size_t i) { return uint32_t(u16(i)) | uint32_t(u16(i + 2)) << 16; };
  ASSERT_EQ(u16(block + 8), 10);
  const int ids[] = {10, 12, 11, 13, 15, 14, 16, 17, 40, 41};
  // Each group block: marker, version, id, count, then its sub-preset blocks
  // (marker, version, id, name size, name, value count, values).
  size_t g = block + 10;
  for (int k = 0; k < 10; ++k) {
    ASSERT_LE(g + 12, chunk.size());
    EXPECT_EQ(std::string(chunk.begin() + g, chunk.begin() + g + 4), "SpGp");
    EXPECT_EQ(u16(g + 6), ids[k]);
    const uint32_t count = u32(g + 8);
    g += 12;
    for (uint32_t p = 0; p < count; ++p) {
      ASSERT_LE(g + 10, chunk.size());
      ASSERT_EQ(std::string(chunk.begin() + g, chunk.begin() + g + 4), "sPsT");
      EXPECT_EQ(u16(g + 6), ids[k]);
      g += 10 + size_t(u16(g + 8));
      ASSERT_LE(g + 4, chunk.size());
      g += 4 + 4 * size_t(u32(g));
    }
  }
  ASSERT_EQ(chunk.size(), g);

  // Reverb (23 values) and Sequencer2 (69 values) with one sub-preset each.
  std::vector<uint8_t> mine(chunk.begin(), at);
  auto put = [&](const void* p, size_t n) {
    mine.insert(mine.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  };
  auto put16 = [&](uint16_t v) { put(&v, 2); };
  auto put32 = [&](uint32_t v) { put(&v, 4); };
  put("SuBpRe", 6);
  put16(2);
  put16(10);
  for (int id : ids) {
    put("SpGp", 4);
    put16(2);
    put16(static_cast<uint16_t>(id));
    const uint32_t values = id == 10 ? 23 : id == 41 ? 69 : 0;
    put32(values ? 1 : 0);
    if (!values) continue;
    put("sPsT", 4);
    put16(2);
    put16(static_cast<uint16_t>(id));
    put16(5);
    put("\x04Gate", 5);
    put32(values);
    for (uint32_t i = 0; i < values; ++i) {
      const float v = static_cast<float>(i) / static_cast<float>(values);
      put(&v, 4);
    }
  }
  ASSERT_EQ(host->SetChunk(mine, false), static_cast<intptr_t>(mine.size()));
  EXPECT_EQ(host->GetChunk(false), mine);
}
