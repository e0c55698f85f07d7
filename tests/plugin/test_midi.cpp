// MIDI input through the whole path: host events, the parser, the dispatch
// and the controller maps built from the registry.
#include <gtest/gtest.h>

#include "plugin/PluginFixture.h"
#include "support/MidiEvents.h"

namespace {

// Records the channel of every note and where program changes and
// parameter notifications land.
struct MidiPlugin : TTestPlugin {
  explicit MidiPlugin(int params = 30) : TTestPlugin(params) { setSampleRate(44100); }
  struct THeard {
    int Number, Velocity, Channel;
    bool On;
  };
  std::vector<THeard> Heard;
  std::vector<int> Notified;
  bool AllowPrograms = true;
  void NoteOn(const TMidiMessage& m) override { Heard.push_back({m.Number, m.Value, m.Channel, true}); }
  void NoteOff(const TMidiMessage& m) override { Heard.push_back({m.Number, m.Value, m.Channel, false}); }
  bool ReadsPrograms() const override { return AllowPrograms; }
  int Notify(int code, int value) override {
    if (code == NotifyCodes::MidiParamChanged) Notified.push_back(value);
    return TTestPlugin::Notify(code, value);
  }

  // Sends the messages as one host event list, all at offset 0, and renders a block.
  void Send(std::initializer_list<std::array<uint8_t, 3>> messages) {
    std::vector<TestSupport::TMidiEventAt> events;
    for (const auto& m : messages) events.push_back({0, m});
    TestSupport::SendMidi(*this, events);
    std::vector<float> l(64), r(64);
    float* outs[2] = {l.data(), r.data()};
    processReplacing(nullptr, outs, 64);
  }
  void Cc(int number, int value) { Send({{0xB0, uint8_t(number), uint8_t(value)}}); }
};

}  // namespace

TEST(MidiInput, EveryChannelReachesTheInstrument) {
  MidiPlugin p;
  for (int ch = 0; ch < 16; ++ch) p.Send({{uint8_t(0x90 | ch), uint8_t(40 + ch), 100}, {uint8_t(0x80 | ch), 40, 0}});
  ASSERT_EQ(p.Heard.size(), 32u);
  for (int ch = 0; ch < 16; ++ch) {
    EXPECT_TRUE(p.Heard[2 * ch].On);
    EXPECT_EQ(p.Heard[2 * ch].Channel, ch);
    EXPECT_EQ(p.Heard[2 * ch].Number, 40 + ch);
    EXPECT_EQ(p.Heard[2 * ch].Velocity, 100);
    EXPECT_FALSE(p.Heard[2 * ch + 1].On);
  }
}

TEST(MidiInput, DataBytesAreSevenBits) {
  MidiPlugin p;
  p.Send({{0x90, 0xBC, 0xE4}});  // 60 and 100 with the top bit set
  ASSERT_EQ(p.Heard.size(), 1u);
  EXPECT_EQ(p.Heard[0].Number, 60);
  EXPECT_EQ(p.Heard[0].Velocity, 100);
  p.Send({{0xB0, 0x87, 0xFF}});  // CC 7 = 127
  EXPECT_FLOAT_EQ(p.GetParamNormalized(FrameworkParams::Volume), 1.0f);
}

TEST(MidiInput, RegisteredParameterWritesAcrossBlocks) {
  MidiPlugin p;
  // RPN 20 is parameter 26; the sequence may be spread over several host blocks.
  p.Cc(101, 0);
  p.Cc(100, 20);
  p.Cc(6, 1);
  p.Cc(38, 0);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(26), 128.0f / 16383);
  EXPECT_EQ(p.Notified, (std::vector<int>{26}));

  // After a write the number has to be sent again: a further data entry is swallowed.
  p.Cc(6, 100);
  p.Cc(38, 5);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(26), 128.0f / 16383);
  // A data entry without any parameter number is swallowed as well.
  MidiPlugin q;
  q.Cc(6, 100);
  q.Cc(38, 5);
  for (int i = 10; i < q.NumParams; ++i) EXPECT_EQ(q.GetParamNormalized(i), q.ParamsInfo[i].GlobalValue) << i;
}

TEST(MidiInput, ParsingCanBeSwitchedOff) {
  std::vector<TEventRecord> out;
  TMidiMessageHandler parser([&](const TEventRecord& r) { out.push_back(r); });
  parser.ParsingEnabled = false;
  parser.Parse(0xB0, 101, 0);
  parser.Parse(0xB0, 100, 20);
  parser.Parse(0xB0, 6, 1);
  ASSERT_EQ(out.size(), 3u);
  for (const auto& r : out) EXPECT_EQ(r.Type, MidiTypes::Controller);
  EXPECT_EQ(out[0].Number, 101);
}

TEST(MidiInput, ParserDecodesEveryStatusKind) {
  const struct {
    uint8_t status, d1, d2;
    int32_t type, number, value, channel, noteFlag;
  } cases[] = {
      {0x85, 60, 64, 0x80, 60, 64, 5, 29},
      {0x9F, 61, 1, 0x90, 61, 1, 15, 29},
      {0xA1, 62, 33, 0xA0, 62, 33, 1, 0},
      {0xD2, 70, 0, 0xD0, 70, 0, 2, 0},
      {0xC3, 9, 4, 0xC0, 4, 9, 3, 0},  // the program number travels in the value
      {0xE0, 0x7F, 0x3F, 0xE0, 0, (0x3F << 7 | 0x7F) - 8192, 0, 0},
      {0xF8, 0, 0, 0xF8, 0, 0, 0, 0},
      {0xFC, 0, 0, 0xFC, 0, 0, 0, 0},
      {0xF1, 5, 5, 0xF0, 0, 0, 0, 0},
      {0xFE, 0, 0, 0xF0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<TEventRecord> out;
    TMidiMessageHandler parser([&](const TEventRecord& r) { out.push_back(r); });
    parser.Parse(c.status, c.d1, c.d2);
    ASSERT_EQ(out.size(), 1u) << int(c.status);
    EXPECT_EQ(out[0].Type, c.type) << int(c.status);
    EXPECT_EQ(out[0].Number, c.number) << int(c.status);
    EXPECT_EQ(out[0].Value, c.value) << int(c.status);
    EXPECT_EQ(out[0].Channel, c.channel) << int(c.status);
    EXPECT_EQ(out[0].NoteFlag, c.noteFlag) << int(c.status);
  }
}

TEST(MidiInput, ProgramChanges) {
  MidiPlugin p;
  p.Send({{0xC0, 5, 0}});
  EXPECT_EQ(p.CurrentProgram, 5);
  p.Send({{0xC9, 127, 0}});
  EXPECT_EQ(p.CurrentProgram, 127);
  p.AllowPrograms = false;
  p.Send({{0xC0, 3, 0}});
  EXPECT_EQ(p.CurrentProgram, 127);

  // A bank smaller than the MIDI range refuses numbers it does not hold.
  MidiPlugin small;
  small.NumPrograms = 8;
  small.CreatePrograms();
  small.Send({{0xC0, 100, 0}});
  EXPECT_EQ(small.CurrentProgram, 0);
}

TEST(MidiInput, DefaultControllerAndRpnNumbers) {
  MidiPlugin p;
  const struct {
    int cc, param;
  } framework[] = {{7, 0}, {10, 1}, {18, 2}, {19, 3}, {110, 4}, {111, 5}, {112, 6}, {113, 7}, {114, 8}, {115, 9}};
  for (const auto& c : framework) EXPECT_EQ(p.CcMap[c.cc], c.param) << c.cc;
  for (int cc : {0, 1, 6, 11, 64, 127}) EXPECT_EQ(p.CcMap[cc], -1) << cc;
  for (int k = 10; k < p.NumParams; ++k) EXPECT_EQ(p.RpnMap[k - 6], k) << k;
  EXPECT_EQ(p.RpnMap[3], -1);
}

TEST(MidiInput, MapsAssignNumbersAutomaticallyAndLaterParametersWin) {
  MidiPlugin p(16);
  auto& r = p.ParamsInfo;
  r[10].MidiKind = MidiKinds::Controller;
  r[10].MidiNumber = -1;  // first automatic controller: 11
  r[11].MidiKind = MidiKinds::Controller;
  r[11].MidiNumber = 500;  // invalid number: next automatic controller, 12
  r[12].MidiKind = MidiKinds::Controller;
  r[12].MidiNumber = 7;                   // takes CC 7 from the volume
  r[13].MidiNumber = -1;                  // RPN kind without a number: its ordinal among RPN parameters
  r[14].MidiKind = MidiKinds::PitchBend;  // not mapped at all
  r[15].MidiNumber = 4000;                // beyond the RPN map: its ordinal as well
  p.BuildMidiMaps();
  EXPECT_EQ(p.CcMap[11], 10);
  EXPECT_EQ(p.CcMap[12], 11);
  EXPECT_EQ(p.CcMap[7], 12);
  EXPECT_EQ(p.CcMap[13], -1);
  // Parameters 0..9 are CC kind, 10..12 too, so 13 is the first RPN parameter (ordinal 0,
  // which gets no automatic number) and 15 the second.
  for (int n = 0; n < TDSPPluginX::RpnMapSize; ++n) EXPECT_NE(p.RpnMap[n], 13) << n;
  EXPECT_EQ(p.RpnMap[1], 15);
  for (int n = 0; n < TDSPPluginX::RpnMapSize; ++n) EXPECT_NE(p.RpnMap[n], 14) << n;

  p.Cc(7, 127);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(12), 127.0f / 127);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(FrameworkParams::Volume), 0.5f);

  // A map entry whose parameter is no longer of controller kind is ignored.
  r[12].MidiKind = MidiKinds::Rpn;
  p.Cc(7, 0);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(12), 1.0f);
  EXPECT_EQ(p.Notified, (std::vector<int>{12}));
}

TEST(MidiInput, MessagesWithoutATargetAreHarmless) {
  MidiPlugin p;
  auto send = [&](int type, int number, int value) {
    TMidiMessage m;
    m.Type = uint16_t(type);
    m.Number = uint16_t(number);
    m.Value = uint16_t(value);
    p.HandleMidiMessage(m);
  };
  const int before = p.Changes;
  send(MidiTypes::NrpnWrite, 0, 100);  // no signal sources: the NRPN map is empty
  send(MidiTypes::NrpnWrite, -1, 100);
  send(MidiTypes::RpnWrite, -5, 100);
  send(MidiTypes::RpnWrite, 3, 100);  // a number with no parameter
  send(MidiTypes::ParamChanged, 5000, 0);
  send(MidiTypes::ParamChanged, -1, 0);
  send(0xA0, 60, 100);
  send(0xD0, 60, 100);
  send(0xF2, 0, 100);
  EXPECT_EQ(p.Changes, before);
  EXPECT_TRUE(p.Heard.empty());
  EXPECT_TRUE(p.Notified.empty());
  send(MidiTypes::ParamChanged, TTestPlugin::Plain, 0);
  EXPECT_EQ(p.Changes, before + 1);
}
