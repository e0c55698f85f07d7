// Registry, display texts, master stage, MIDI dispatch, postbacks, factory bank.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

#include "platform/Platform.h"
#include "plugin/MidiMessageHandler1.h"
#include "plugin/PluginFixture.h"

TEST(Registry, FrameworkParameters) {
  TTestPlugin p;
  // clang-format off
  const struct { int index; const char* name; int kind; int cc; } cases[] = {
      {0, "Volume", 61, 7}, {1, "Pan", 30, 10}, {2, "Mute", 11, 18}, {3, "Solo", 11, 19},
      {4, "Bypass", 11, 110}, {5, "Rsvd", 8, 111}, {9, "Rsvd", 8, 115}};
  // clang-format on
  for (const auto& c : cases) {
    // The controller numbers of the later entries run in step with the index: 4 is on 110, 5 on
    // 111 and 9 on 115.
    const TDSPPluginParamInfo& r = p.ParamsInfo[c.index];
    EXPECT_EQ(r.ShortName, c.name);
    EXPECT_EQ(r.DisplayKind, c.kind);
    EXPECT_EQ(r.MidiKind, MidiKinds::Controller);
    EXPECT_EQ(r.MidiNumber, c.cc);
    EXPECT_TRUE(r.IsGlobal);
    // CcMap is the reverse of MidiNumber, from controller to parameter index. The two have to
    // agree, or an incoming controller would move a different parameter from the one the registry
    // shows.
    EXPECT_EQ(p.CcMap[c.cc], c.index);
  }
  EXPECT_EQ(p.ParamsInfo[0].DefaultValue, 0.5f);
  EXPECT_EQ(p.ParamsInfo[0].ControlCaption, "VOL");
  EXPECT_EQ(p.ParamsInfo[2].ControlKind, 24);
  // From index 10 on every parameter answers to RPN index - 6.
  EXPECT_EQ(p.ParamsInfo[TTestPlugin::Plain].MidiNumber, 4);
  // RpnMap is the same reverse lookup for RPN numbers. RPN 4 belongs to index 10, as 10 - 6 = 4.
  EXPECT_EQ(p.RpnMap[4], TTestPlugin::Plain);
}

TEST(Registry, FloatRegistration) {
  TDSPPluginParamInfo r;
  // The limits are passed maximum first, for the float pair as well as the integer pair. Swapping
  // them would invert the range.
  RegisterParamFloat(25, r, "Amt", "hint", 3, 0.5f, 10.0f, -10.0f, 100, -100, 5.0f, 1);
  EXPECT_EQ(r.MinValue, -10.0f);
  EXPECT_EQ(r.IntMax, 100);
  EXPECT_EQ(r.StepSize, 0.5f);
  // The default is given in engineering units and stored normalised: (5 + 10) / 20 = 0.75.
  EXPECT_FLOAT_EQ(r.DefaultValue, 0.75f);
  EXPECT_EQ(r.ImportKind, 3);
}

TEST(Display, FormatterKinds) {
  TTestPlugin p;
  // clang-format off
  const struct { int kind; float max, min, value; const char* text; } cases[] = {
      {11, 1, 0, 1, "On"},          {11, 1, 0, 0, "Off"},         {11, 1, 0, 2, ""},
      {75, 1000, 0, 1000, "1.000"}, {75, 1000, 0, 0, "0.000"},    {75, 1000, 0, 500, "0.032"},
      {75, 1000, -1000, -1000, "-1.000"},
      {28, 127, 0, 57, "220.00 Hz"}, {30, 127, 0, 127, "1.00 R"}, {30, 127, 0, 64, "0.01 L"},
      {8, 10, 0, 2.5f, "2.5"},       {8, 10, 0, 3.004f, "3"},      {8, 10, 0, 1.25f, "1.25"},
      {25, 10, 0, 2.0f, "2"},        {26, 127, 0, 2.5f, "2"},      {26, 127, 0, 3.5f, "4"},
      {27, 127, 0, 127, "200.00%"},  {34, 200, 0, 50, "25.00%"},   {46, 1000, 0, 250, "2.50"},
      {49, 20000, 0, 1500, "1.50 khz"}, {50, 1, 0, 1, "Pitch"},   {50, 5, 0, 3, "???"},
      {55, 1, 0, 1, "Post-Filter"},  {59, 1, 0, 0.25f, "0.250"},  {60, 1, 0, 0.25f, "-0.50"},
      {61, 127, 0, 127, "2.000"},    {63, 64, -64, -64, "Off"},   {63, 64, -64, 64, "Tie"},
      {63, 64, -64, 3, "3"},         {72, 2400, 0, 1200, "2.000"}, {72, 9600, 0, 4800, "16.0"},
      {74, 1, 0, 0, "To-Vel"},       {74, 3, 0, 2, "To-1"},           {16, 1, 0, 1, "Tick"},
      {73, 32, 0, 1, "DB Log"},      {73, 32, 0, 40, "Linear"},         {51, 4, 0, 2, "4 Point"},
      {57, 5, 0, 9, "RND"},          {53, 100, -100, -50, "-50.00%"}, {53, 100, -100, 0, "-0.00%"},
      {23, 10, 0, 0, "Inertia Off"}, {19, 16, 0, 3, "-3/16"},     {21, 100, 0, 55, "5.50 ms"},
      // clang-format on
  };
  for (const auto& c : cases) {
    // Starts from a leftover text, so a formatter that leaves the string untouched fails, above
    // all in the row that expects an empty result.
    std::string text = "stale";
    // The maximum goes before the minimum. It is more than a scale: kinds 50 and 74 pick different
    // texts depending on it, and kind 72 changes its number of decimals.
    p.FormatParamValue(c.kind, text, c.max, c.min, c.value);
    EXPECT_EQ(text, c.text) << "kind " << c.kind << " value " << c.value;
  }
}

TEST(Display, ListsRegisteredByOtherLayers) {
  TTestPlugin p;
  // The plug-in already exists when the list is registered, so the list must be looked up when a
  // value is formatted, not collected at construction. Returning null for an index means that it
  // has no text.
  TDSPPluginX::RegisterDisplayList(200, [](int i) -> const char* { return i == 1 ? "One" : nullptr; });
  std::string text;
  p.FormatParamValue(200, text, 5, 0, 1);
  EXPECT_EQ(text, "One");
  p.FormatParamValue(200, text, 5, 0, 2);
  // A null entry clears the text; the "One" of the previous call must not remain.
  EXPECT_EQ(text, "");
}

TEST(Display, HostDisplayAndUnknownTargets) {
  TTestPlugin p;
  std::string text;
  // The first argument selects how the second is read: 2 takes it as a parameter index, 0 as a
  // controller number that is resolved to a parameter.
  p.GetParamDisplay(2, FrameworkParams::Mute, text, 1);
  EXPECT_EQ(text, "On");
  p.GetParamDisplay(2, 5000, text, 1);
  // An index past the parameters yields a fixed text instead of an out-of-range access.
  EXPECT_EQ(text, "Unknown");
  p.GetParamDisplay(0, 7, text, 127);  // CC 7 at full scale: the volume's engineering maximum
  EXPECT_EQ(text, "2.000");
  p.GetParamDisplay(0, 3, text, 127);  // no parameter on CC 3
  EXPECT_EQ(text, "Unknown");
}

// Four milliseconds at 44100 Hz are 176.4 samples, which the ramp takes as 176. The blocks of 44
// samples are shorter than the ramp, so it also has to carry on correctly from one call to the
// next.
TEST(MasterStage, VolumeRampsOverFourMilliseconds) {
  TTestPlugin p;
  p.setSampleRate(44100);
  float* outs[2];
  std::vector<float> l(44), r(44);
  outs[0] = l.data();
  outs[1] = r.data();
  p.Level = 1.0f;
  p.processReplacing(nullptr, outs, 44);
  // The volume default of 0.5 is unity gain, so the constant level of 1 comes out unchanged.
  EXPECT_FLOAT_EQ(l[0], 1.0f);
  // The top of the volume range is a gain of 2, the target the ramp climbs to.
  p.setParameter(FrameworkParams::Volume, 1.0f);
  std::vector<float> trace;
  // Six blocks give 264 samples: room for those rendered before the change, the 176 of the ramp
  // and a few after it.
  for (int i = 0; i < 6; ++i) {
    p.processReplacing(nullptr, outs, 44);
    trace.insert(trace.end(), l.begin(), l.end());
  }
  // Samples still in the ring were rendered before the change; the ramp then
  // rises from 1 to 2 over 176 samples and stays there.
  size_t start = 0;
  while (start < trace.size() && trace[start] == 1.0f) ++start;
  // Fails when the gain never changes, because start then equals the trace size, and keeps the
  // reads below, up to start + 177, inside the trace.
  ASSERT_LT(start + 180, trace.size());
  for (size_t i = start; i < start + 176; ++i) {
    EXPECT_GT(trace[i], 1.0f);
    EXPECT_LE(trace[i], 2.0f);
    // Rising without a step back catches a ramp that restarts at a block boundary, which the
    // bounds above would miss.
    EXPECT_GE(trace[i], trace[i - 1]);
  }
  // Offset 87 is the 88th sample of 176, halfway up: 1 + 88 / 176 = 1.5.
  EXPECT_NEAR(trace[start + 87], 1.5f, 0.01f);
  EXPECT_FLOAT_EQ(trace[start + 177], 2.0f);
}

TEST(MasterStage, PanMovesGainBetweenChannels) {
  TTestPlugin p;
  p.setSampleRate(44100);
  std::vector<float> l(512), r(512);
  float* outs[2] = {l.data(), r.data()};
  p.Level = 1.0f;
  p.setParameter(FrameworkParams::Pan, 1.0f);
  // 1536 samples are far more than the ramp needs, so the last sample of the final block shows the
  // settled gains.
  for (int i = 0; i < 3; ++i) p.processReplacing(nullptr, outs, 512);
  EXPECT_FLOAT_EQ(l[511], 0.0f);
  // Full pan moves the whole gain across: 1 + 1 in the centre becomes 0 + 2, so the sum of the two
  // channels is kept.
  EXPECT_FLOAT_EQ(r[511], 2.0f);
}

TEST(Midi, ParserDecodingAndParameterNumbers) {
  std::vector<TEventRecord> out;
  // The parser hands finished events to this callback, so the vector's size tells how many of the
  // incoming messages led to an event.
  TMidiMessageHandler parser([&](const TEventRecord& r) { out.push_back(r); });
  auto cc = [&](int n, int v) { parser.Parse(0xB0, uint8_t(n), uint8_t(v)); };

  parser.Parse(0x93, 60, 0);
  ASSERT_EQ(out.size(), 1u);
  // A note-on with velocity 0 is by MIDI convention a note-off, so the type changes from 0x90 to
  // 0x80. The low four bits of the status byte become the channel.
  EXPECT_EQ(out[0].Type, 0x80);
  EXPECT_EQ(out[0].Channel, 3);
  EXPECT_EQ(out[0].NoteFlag, 29);

  out.clear();
  // Four controllers make one event. Controllers 101 and 100 give the number, 0 * 128 + 20 = 20; 6
  // and 38 give the value, 1 * 128 + 0 = 128.
  cc(101, 0), cc(100, 20), cc(6, 1), cc(38, 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Type, MidiTypes::RpnWrite);
  EXPECT_EQ(out[0].Number, 20);
  EXPECT_EQ(out[0].Value, 128);

  out.clear();
  cc(101, 0), cc(7, 100);  // abandoned: the CC 7 arrives, the CC 101 never does
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Number, 7);

  out.clear();
  cc(99, 1), cc(98, 2), cc(6, 5), cc(38, 3), cc(6, 9);  // second data entry is swallowed
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].Type, MidiTypes::NrpnWrite);
  // Controllers 99 and 98 select an NRPN the same way: 1 * 128 + 2 = 130.
  EXPECT_EQ(out[0].Number, 130);
  EXPECT_EQ(out[0].Value, (5 << 7) | 3);

  out.clear();
  // Bend data arrives low seven bits first and is centred on 8192: 0x40 in the high byte is 64 *
  // 128 = 8192, thus 0. The two extremes become -8192 and 8191.
  parser.Parse(0xE0, 0x00, 0x40);
  parser.Parse(0xE0, 0x00, 0x00);
  parser.Parse(0xE0, 0x7F, 0x7F);
  // A program change has one data byte, which is delivered as the value, not as the number.
  parser.Parse(0xC2, 5, 0);
  parser.Parse(0xF2, 3, 1);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].Value, 0);
  EXPECT_EQ(out[1].Value, -8192);
  EXPECT_EQ(out[2].Value, 8191);
  EXPECT_EQ(out[3].Type, 0xC0);
  EXPECT_EQ(out[3].Value, 5);
  EXPECT_EQ(out[4].Value, (1 << 7) | 3);
}

TEST(Midi, DispatchToParametersProgramsAndBend) {
  TTestPlugin p;
  auto send = [&](int type, int number, int value) {
    TMidiMessage m;
    m.Type = uint16_t(type);
    m.Number = uint16_t(number);
    // The field is unsigned, so a bend of -8192 is stored as 57344. The handler has to read it
    // back as a signed number for the downward bend below to come out as -2.
    m.Value = uint16_t(value);
    p.HandleMidiMessage(m);
  };
  send(0xB0, 7, 127);
  EXPECT_FLOAT_EQ(p.GetParamNormalized(FrameworkParams::Volume), 1.0f);
  send(MidiTypes::RpnWrite, 4, 128);
  // RPN values have 14 bits, so full scale is 16383 here, not 127 as for a plain controller.
  EXPECT_FLOAT_EQ(p.GetParamNormalized(TTestPlugin::Plain), 128.0f / 16383);
  send(MidiTypes::RpnWrite, 3001, 5);  // outside the map: ignored
  send(0xC0, 0, 5);
  EXPECT_EQ(p.CurrentProgram, 5);
  send(0xE0, 0, 0);
  // The bend scale runs evenly from -8192 to 8191, which has no exact middle: 8192 / 16383 * 2 - 1
  // is about 0.000061, doubled by the bend range of 2. Centre is therefore compared with a
  // tolerance, not with 0.
  EXPECT_NEAR(p.BendAmount, 0.000061f * 2, 1e-5);
  send(0xE0, 0, -8192);
  EXPECT_FLOAT_EQ(p.BendAmount, -2.0f);
  send(0xE0, 0, 8191);
  EXPECT_FLOAT_EQ(p.BendAmount, 2.0f);
  p.Enabled = false;
  send(0x90, 60, 100);
  // While the plug-in is disabled, a note-on leaves no entry in the note list.
  EXPECT_TRUE(p.Notes.empty());
}

namespace {
struct Recorder : TPostbackTarget {
  std::vector<int> seen;
  // Packs code and value into one number, so code 1 with value 2 is seen as 102. This stays
  // unambiguous as long as the values are below 100.
  void HandlePostback(const TPostbackRecord& r) override { seen.push_back(r.Code * 100 + r.Value); }
};
}  // namespace

TEST(Postbacks, RunInOrderCoalesceAndCancel) {
  // The queue is shared by the whole process, so records left by earlier tests have to go before
  // anything is counted.
  Postbacks::Drain();
  Recorder a, b;
  Postbacks::PostBack(1, 1, 0, 0, &a);
  Postbacks::PostBack(2, 1, 0, 0, &b);
  Postbacks::PostBack(1, 2, 0, 0, &a);
  Postbacks::PostBack(1, 1, 0, 0, &a);  // same as a pending one
  // Four posts, three records: the last matches a pending one in handler, code and value and is
  // merged with it.
  EXPECT_EQ(Postbacks::PendingCount(), 3);
  Postbacks::CancelPostBacks(&b);
  // Drain returns the number of records it ran; the cancelled one is not counted.
  EXPECT_EQ(Postbacks::Drain(), 2);
  EXPECT_EQ(a.seen, (std::vector<int>{101, 102}));
  EXPECT_TRUE(b.seen.empty());
}

TEST(Postbacks, QueueStaysBoundedWithoutAWindow) {
  Postbacks::Drain();
  Recorder a;
  // Each value is different, so nothing is merged and the last 100 posts meet a full queue.
  for (int i = 0; i < Postbacks::Capacity + 100; ++i) Postbacks::PostBack(7, i, 0, 0, &a);
  EXPECT_EQ(Postbacks::PendingCount(), Postbacks::Capacity);
  // The recorder is a local object, so its records must leave the queue before it goes out of
  // scope; otherwise a later drain would call a dead handler.
  Postbacks::CancelPostBacks(&a);
  EXPECT_EQ(Postbacks::PendingCount(), 0);
}

// The queue against a plain model (a list searched from the front): random
// posts over a small key space so twins are common, cancels, and drains in
// which handlers post again, over enough rounds that the ring wraps many times.
TEST(Postbacks, MatchesAPlainQueueUnderRandomUse) {
  Postbacks::Drain();
  struct Model {
    std::deque<TPostbackRecord> pending;
    // Mirrors the return value of PostBack. The search for a twin comes before the capacity check,
    // so posting a twin succeeds even when the queue is full, and false means that a new record
    // was dropped.
    bool Post(TPostbackTarget* h, int32_t code, int32_t value) {
      for (const auto& r : pending)
        if (r.Handler == h && r.Code == code && r.Value == value) return true;
      if (pending.size() >= static_cast<size_t>(Postbacks::Capacity)) return false;
      pending.push_back({h, code, 0, 0, value});
      return true;
    }
  } model;
  // A fixed seed makes each run use the same sequence, so a failing round can be reproduced.
  std::mt19937 rng(7);
  int mismatches = 0, reposts = 0;
  struct Echo : TPostbackTarget {
    std::mt19937* rng = nullptr;
    Model* model = nullptr;
    int* mismatches = nullptr;
    int* reposts = nullptr;
    void HandlePostback(const TPostbackRecord& r) override {
      // Records run in the model's order.
      const bool same = !model->pending.empty() && model->pending.front().Handler == r.Handler &&
                        model->pending.front().Code == r.Code && model->pending.front().Value == r.Value;
      // Counted instead of asserted here, because a fatal assertion would only leave this handler
      // and not the test. The round loop checks the count after each drain.
      if (!same) ++*mismatches;
      // The record leaves the model before the handler posts again. The running record must no
      // longer count as pending, or an equal repost would be merged with it and lost.
      if (!model->pending.empty()) model->pending.pop_front();
      // Now and then a handler posts again while the queue drains.
      if ((*rng)() % 8 == 0) {
        const auto v = static_cast<int32_t>((*rng)() % 50);
        ++*reposts;
        // Both sides receive the same repost and must agree on whether it was accepted.
        if (Postbacks::PostBack(3, v, 0, 0, this) != model->Post(this, 3, v)) ++*mismatches;
      }
    }
  };
  Echo echo[4];
  for (Echo& e : echo) {
    e.rng = &rng;
    e.model = &model;
    e.mismatches = &mismatches;
    e.reposts = &reposts;
  }
  int ran = 0;
  for (int round = 0; round < 60; ++round) {
    const int posts = static_cast<int>(rng() % 12000);
    for (int n = 0; n < posts; ++n) {
      Echo* h = &echo[rng() % 4];
      const auto code = static_cast<int32_t>(rng() % 3);
      // Odd rounds draw from 4 * 3 * 40 = 480 different keys, so twins are frequent; even rounds
      // draw from 48,000, which lets the queue grow long.
      const auto value = static_cast<int32_t>(rng() % (round % 2 ? 40 : 4000));
      ASSERT_EQ(Postbacks::PostBack(code, value, 0, 0, h), model.Post(h, code, value)) << "round " << round;
    }
    ASSERT_EQ(Postbacks::PendingCount(), static_cast<int>(model.pending.size()));
    if (rng() % 3 == 0) {
      Echo* h = &echo[rng() % 4];
      Postbacks::CancelPostBacks(h);
      // Cancelling can take records out of the middle, and the remaining ones must keep their
      // order, which the following drain verifies.
      std::erase_if(model.pending, [h](const TPostbackRecord& r) { return r.Handler == h; });
      ASSERT_EQ(Postbacks::PendingCount(), static_cast<int>(model.pending.size()));
    }
    ran += Postbacks::Drain();
    ASSERT_EQ(mismatches, 0) << "round " << round;
    // Empty after a single drain: records posted by handlers run in that same drain. It ends
    // because on average only one record in eight posts another.
    ASSERT_TRUE(model.pending.empty());
    ASSERT_EQ(Postbacks::PendingCount(), 0);
  }
  EXPECT_GT(ran, 10 * Postbacks::Capacity);  // the ring went round many times
  // Guards the test itself: without enough reposts, posting during a drain would go practically
  // untested.
  EXPECT_GT(reposts, 1000);
}

TEST(Postbacks, ProgramChangeNotifiesOnTheWindowThread) {
  Postbacks::Drain();
  struct P : TTestPlugin {
    int notified = 0;
    int Notify(int code, int /*v*/) override {
      if (code == NotifyCodes::BankChanged) ++notified;
      return 0;
    }
  } p;
  TMemoryStream fxb;
  p.SaveBankToStream(fxb);
  fxb.Seek(0);
  p.LoadBankFromStream(fxb);
  // Loading a bank only queues the notification. Calling Notify directly would run it on whichever
  // thread the load came from.
  EXPECT_EQ(p.notified, 0);
  p.editIdle();  // the host's idle call runs on the window thread
  EXPECT_EQ(p.notified, 1);
}

TEST(FactoryBank, EmbeddedBankIsLoadedAtInitialisation) {
  TTestPlugin author;
  author.SetProgramNameAt(3, "Factory Three");
  author.CurrentProgram = 3;
  author.SetParamNormalized(TTestPlugin::Plain, 0.375f);
  TMemoryStream fxb;
  author.SaveBankToStream(fxb);
  const std::vector<uint8_t> bytes = fxb.Buffer();

  Resources::Register("FACTORYBANKFXB", bytes.data(), bytes.size());
  // Construction alone loads the registered bank; no load call is made here.
  TTestPlugin loaded;
  EXPECT_EQ(loaded.GetProgramNameAt(3), "Factory Three");
  loaded.CurrentProgram = 3;
  EXPECT_EQ(loaded.GetParamNormalized(TTestPlugin::Plain), 0.375f);
  // Later instances start from the same state as the first, whatever the
  // first has done since; the bank chunks of fresh instances are identical.
  loaded.SetProgramNameAt(3, "Edited");
  loaded.SetParamNormalized(TTestPlugin::Plain, 0.5f);
  TTestPlugin again, third;
  EXPECT_EQ(again.GetProgramNameAt(3), "Factory Three");
  // Values are read from the current program, so it is set to 3 for the check and put back to 0
  // before the chunks of the two instances are compared.
  again.CurrentProgram = 3;
  EXPECT_EQ(again.GetParamNormalized(TTestPlugin::Plain), 0.375f);
  TMemoryStream a, b;
  again.CurrentProgram = 0;
  again.SaveChunk(a, false);
  third.SaveChunk(b, false);
  EXPECT_EQ(a.Buffer(), b.Buffer());
  // Another bank's bytes give that bank, not the one loaded before.
  TTestPlugin other;
  other.SetProgramNameAt(3, "Other Three");
  TMemoryStream otherFxb;
  other.SaveBankToStream(otherFxb);
  const std::vector<uint8_t> otherBytes = otherFxb.Buffer();
  // Registering under the same name replaces the bytes. A bank kept from an earlier construction
  // must not be reused just because the name is unchanged.
  Resources::Register("FACTORYBANKFXB", otherBytes.data(), otherBytes.size());
  TTestPlugin fromOther;
  EXPECT_EQ(fromOther.GetProgramNameAt(3), "Other Three");
  Resources::Unregister("FACTORYBANKFXB");

  // A damaged resource leaves the defaults.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 200);
  Resources::Register("FACTORYBANKFXB", cut.data(), cut.size());
  TTestPlugin fallback;
  Resources::Unregister("FACTORYBANKFXB");
  EXPECT_EQ(fallback.GetProgramNameAt(3), "");
  // Bank loads leave notifications in the queue; they are run while the instances above still
  // exist.
  Postbacks::Drain();
}

// The return value says whether the message was answered, 1 or 0, and the content comes back in
// the reply record. Program names are selected by the fourth argument.
TEST(FrameworkMessages, TextsListsAndStreamsAnswerThroughTheReply) {
  TTestPlugin p;
  p.BankName = "Studio";
  p.SetProgramNameAt(2, "Lead");
  TFrameworkReply r;
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::BankName, nullptr, 0, 0, 0, &r), 1);
  EXPECT_EQ(r.Text, "Studio");
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::ProgramName, nullptr, 0, 2, 0, &r), 1);
  EXPECT_EQ(r.Text, "Lead");
  // 128 is the first index past the last program, and the message is declined.
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::ProgramName, nullptr, 0, 128, 0, &r), 0);
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::BankNames, nullptr, 0, 0, 0, &r), 1);
  EXPECT_EQ(r.Lines, std::vector<std::string>{"0-Studio"});
  r.Lines.clear();
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::ProgramNames, nullptr, 0, 0, 0, &r), 1);
  ASSERT_EQ(r.Lines.size(), 128u);
  EXPECT_EQ(r.Lines[2], "2-Lead");
  // Without a reply record these have nowhere to answer.
  for (int code : {FrameworkMessages::SaveState, FrameworkMessages::LoadState, FrameworkMessages::BankName,
                   FrameworkMessages::ProgramName, FrameworkMessages::BankNames, FrameworkMessages::ProgramNames})
    EXPECT_EQ(p.FrameworkMessage(code, nullptr, 0, 2, 0), 0) << code;

  // The state stream out of one instance and into another; damaged data is refused.
  TMemoryStream state;
  // The same field serves both directions: saving writes to this stream and loading reads from it,
  // so it has to be rewound in between.
  r.Stream = &state;
  p.SetParamNormalized(TTestPlugin::Plain, 0.75f);
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::SaveState, nullptr, 0, 0, 0, &r), 1);
  TTestPlugin q;
  state.Seek(0);
  EXPECT_EQ(q.FrameworkMessage(FrameworkMessages::LoadState, nullptr, 0, 0, 0, &r), 1);
  EXPECT_EQ(q.BankName, "Studio");
  EXPECT_EQ(q.GetProgramNameAt(2), "Lead");
  TMemoryStream cut(state.Data(), state.Size() / 2);
  r.Stream = &cut;
  TTestPlugin fresh;
  // Damaged state is reported as 0 here, whereas LoadChunk throws on damaged data.
  EXPECT_EQ(fresh.FrameworkMessage(FrameworkMessages::LoadState, nullptr, 0, 0, 0, &r), 0);
  // The bank name is still the default, so nothing from the readable first half was applied.
  EXPECT_EQ(fresh.BankName, "Default Bank");
}

TEST(FrameworkMessages, ForwardAnswerOrActAsListed) {
  struct Recorder : TTestPlugin {
    std::vector<std::pair<int, int>> Notified;
    int Notify(int code, int value) override {
      Notified.push_back({code, value});
      // Records the call and passes it on to the base, so the plug-in behaves as it would without
      // the recorder.
      return TTestPlugin::Notify(code, value);
    }
  } p;
  const struct {
    int Message, Forwarded;
  } forwards[] = {{FrameworkMessages::Forward1, NotifyCodes::Forwarded1},
                  {FrameworkMessages::Forward2, NotifyCodes::Forwarded2},
                  {FrameworkMessages::Forward3, NotifyCodes::Forwarded3}};
  for (const auto& f : forwards) {
    p.Notified.clear();
    p.FrameworkMessage(f.Message, nullptr, 7, 0, 0);
    ASSERT_EQ(p.Notified.size(), 1u) << f.Message;
    // The third argument of the message travels on as the value of the notification.
    EXPECT_EQ(p.Notified[0], std::make_pair(f.Forwarded, 7)) << f.Message;
  }
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::AskHasEditor, nullptr, 0, 0, 0), 0);
  p.HasEditor = true;
  // The answer is 2 with an editor and 0 without one, so callers can't compare it with 1.
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::AskHasEditor, nullptr, 0, 0, 0), 2);
  const int changes = p.Changes;
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::ParameterChanged, nullptr, TTestPlugin::Plain, 0, 0), 1);
  // Compared with the count taken before, since construction or earlier messages may already have
  // raised it.
  EXPECT_EQ(p.Changes, changes + 1);
  EXPECT_EQ(p.FrameworkMessage(FrameworkMessages::ReapplyProgram, nullptr, 0, 0, 0), 1);
  p.Notified.clear();
  EXPECT_EQ(p.FrameworkMessage(8000, nullptr, 0, 0, 0), 1) << "an unknown code";
  // An unknown code is answered with 1 but has no effect that reaches Notify, so the return value
  // alone doesn't show that a code was recognised.
  EXPECT_TRUE(p.Notified.empty());
}
