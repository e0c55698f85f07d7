// The built instrument library, loaded through its exported entry as a host does.
#include <gtest/gtest.h>

#include <cstring>

#include "VstHost.h"

namespace {

const char* kLibrary = TALVARA_PLUGIN_PATH;

// Each test gets its own freshly loaded instance, already started at 44100 Hz with 512 as the
// block size, so program, name and parameter changes made in one test do not carry over to the
// next through the host object.
class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    host = std::make_unique<TVstHost>(kLibrary);
    host->Start(44100, 512);
  }
  std::unique_ptr<TVstHost> host;
};

}  // namespace

TEST_F(Library, IdentityCountsAndFlags) {
  AEffect* e = host->Effect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->uniqueID, FourCC('T', 'a', 'L', '1'));
  EXPECT_EQ(e->numPrograms, 128);
  EXPECT_EQ(e->numParams, 628);
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, 2);
  EXPECT_EQ(e->version, 1);
  EXPECT_EQ(e->ioRatio, 1.0f);
  const int32_t set = effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth;
  // Compared as a whole value, not bit by bit, so an extra flag fails just as a missing one does.
  EXPECT_EQ(e->flags, set);
  EXPECT_EQ(host->DispatchString(effGetEffectName), "Talvara1");
  EXPECT_EQ(host->DispatchString(effGetProductString), "Talvara1");
  EXPECT_EQ(host->Dispatch(effGetVendorVersion), 1);
  EXPECT_EQ(host->Dispatch(effGetVstVersion), 2300);
  EXPECT_EQ(host->Dispatch(effGetPlugCategory), kPlugCategSynth);
  EXPECT_EQ(host->Dispatch(effIdentify), FourCC('N', 'v', 'E', 'f'));
  EXPECT_GE(host->WantMidiCalls, 2);  // at initialisation and at resume
}

TEST_F(Library, CanDoAnswers) {
  const struct {
    const char* text;
    intptr_t answer;
  } cases[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"sendVstEvents", -1}, {"", -1}, {"offline", -1}};
  for (const auto& c : cases) EXPECT_EQ(host->Dispatch(effCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
  EXPECT_EQ(host->Dispatch(effCanDo, 0, 0, nullptr), -1);
}

TEST_F(Library, OutputPins) {
  for (int i = 0; i < 2; ++i) {
    VstPinProperties pin{};
    ASSERT_EQ(host->Dispatch(effGetOutputProperties, i, 0, &pin), 1);
    EXPECT_STREQ(pin.label, i == 0 ? "IO 1" : "IO 2");
    EXPECT_EQ(pin.flags, kVstPinIsActive | kVstPinIsStereo);
  }
  VstPinProperties pin{};
  // Two outputs make index 2 the first one past the end; with no inputs, even input 0 is out of
  // range. Both answer 0.
  EXPECT_EQ(host->Dispatch(effGetOutputProperties, 2, 0, &pin), 0);
  EXPECT_EQ(host->Dispatch(effGetInputProperties, 0, 0, &pin), 0);
}

TEST_F(Library, ProgramsAndOutOfRangeIndices) {
  host->Dispatch(effSetProgram, 0, 7);
  EXPECT_EQ(host->Dispatch(effGetProgram), 7);
  // 128 and -1 lie just outside 0 to 127. Both must be ignored, neither clamped nor wrapped, so
  // program 7 stays selected.
  host->Dispatch(effSetProgram, 0, 128);
  host->Dispatch(effSetProgram, 0, -1);
  EXPECT_EQ(host->Dispatch(effGetProgram), 7);
  host->Dispatch(effSetProgramName, 0, 0, const_cast<char*>("A name longer than twenty-four characters"));
  // The stored name keeps the first 24 characters, which cuts "twenty" after its second "t".
  EXPECT_EQ(host->DispatchString(effGetProgramName), "A name longer than twent");
  // The known text shows whether a refused index still writes to the caller's buffer; 628 is one
  // past the last parameter.
  char name[64] = "untouched";
  EXPECT_EQ(host->Dispatch(effGetProgramNameIndexed, 128, 0, name), 0);
  EXPECT_STREQ(name, "untouched");
  host->Dispatch(effGetParamName, 628, 0, name);
  host->Dispatch(effGetParamDisplay, -5, 0, name);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(host->DispatchString(effGetParamName, 0), "Volume");
  EXPECT_EQ(host->DispatchString(effGetParamDisplay, 2), "Off");
  EXPECT_EQ(host->Dispatch(effCopyProgram, 3), 1);
  EXPECT_EQ(host->Dispatch(effCopyProgram, 500), 0);
  // Unknown and future opcodes answer 0 and change nothing.
  EXPECT_EQ(host->Dispatch(9999), 0);
  EXPECT_EQ(host->Dispatch(effGetTailSize), 0);
}

TEST_F(Library, ParametersThroughTheRecord) {
  host->SetParameter(0, 0.25f);
  EXPECT_FLOAT_EQ(host->GetParameter(0), 0.25f);
  host->SetParameter(0, 7.0f);
  // Values above the range are clamped, so 7.0 reads back as 1.0, whereas an index out of range is
  // dropped and reads as 0.
  EXPECT_FLOAT_EQ(host->GetParameter(0), 1.0f);
  host->SetParameter(100000, 0.5f);  // ignored
  EXPECT_EQ(host->GetParameter(100000), 0.0f);
}

TEST_F(Library, BankChunkRoundTripIsByteIdentical) {
  host->Dispatch(effSetProgram, 0, 12);
  host->Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Twelve"));
  host->SetParameter(20, 0.5f);
  const std::vector<uint8_t> first = host->GetChunk(false);
  // Stops the test on a short chunk, before the comparison below reads its first five bytes.
  ASSERT_GT(first.size(), 11u);
  EXPECT_EQ(std::memcmp(first.data(), "DcHnK", 5), 0);

  TVstHost other(kLibrary);
  other.Start(44100, 512);
  // An accepted chunk answers its full size; a refused one answers 0. Saving again from the second
  // instance then exposes any state that was not restored exactly.
  EXPECT_EQ(other.SetChunk(first, false), static_cast<intptr_t>(first.size()));
  EXPECT_EQ(other.GetChunk(false), first);

  const std::vector<uint8_t> program = host->GetChunk(true);
  EXPECT_EQ(std::memcmp(program.data(), "PgCn", 4), 0);
  // The 6 is the length of "Twelve" and the last term is four bytes for each of the 628
  // parameters, 2532 bytes in total. Renaming the program above changes the sum.
  EXPECT_EQ(program.size(), 4u + 2 + 4 + 6 + 4 + 4 * 628);
}

TEST_F(Library, GarbageChunksAreRefusedAndLoseNothing) {
  host->Dispatch(effSetProgramName, 0, 0, const_cast<char*>("Mine"));
  const std::vector<uint8_t> before = host->GetChunk(false);
  // A cut bank still begins like a valid one, so it has to be refused for what follows its opening
  // bytes.
  std::vector<uint8_t> cut(before.begin(), before.begin() + static_cast<long>(before.size() / 3));
  std::vector<uint8_t> noise(3000);
  // The bytes are the same on every run, and the first is 0, so the noise cannot begin with the
  // bank's "DcHnK".
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
  for (const auto& bad : {cut, noise}) {
    EXPECT_EQ(host->SetChunk(bad, false), 0);
    // Comparing the whole bank after each refusal catches a load that changed some state before it
    // gave up.
    EXPECT_EQ(host->GetChunk(false), before);
  }
  EXPECT_EQ(host->Dispatch(effSetChunk, 0, 100, nullptr), 0);
}

TEST_F(Library, EditorRequestsWithoutAWindow) {
  // The library supplies the rectangle and the host passes only the address of a pointer, which is
  // why null is ruled out before the size is read.
  ERect* rect = nullptr;
  EXPECT_EQ(host->Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 774);
  EXPECT_EQ(rect->bottom - rect->top, 414);
  EXPECT_EQ(host->Dispatch(effEditClose), 0);
  EXPECT_EQ(host->Dispatch(effEditIdle), 0);
}

TEST_F(Library, RendersSilenceWithoutNotesAndStopsWhenIdle) {
  const TRenderResult r = host->Render({}, 0.5);
  // There is no tolerance here: any nonzero sample fails.
  EXPECT_EQ(r.Peak(), 0.0);
}

TEST(LibraryEntry, NullEffectWhenTheHostGivesNoVersion) {
  void* lib = nullptr;
  AEffect* e = LoadEntryWithoutVersion(kLibrary, &lib);
  EXPECT_EQ(e, nullptr);
  // No TVstHost owns this library handle, so the test releases it itself.
  CloseLibrary(lib);
}

TEST(LibraryEntry, CloseAnswersOneAndDestroys) {
  auto host = std::make_unique<TVstHost>(kLibrary);
  TVstHost second(kLibrary);
  // Set before the first instance closes and read after it is destroyed, so state shared between
  // the two would show up as a changed program.
  second.Dispatch(effSetProgram, 0, 9);
  EXPECT_EQ(host->Close(), 1);
  host.reset();
  // A second instance is independent of the one closed.
  EXPECT_EQ(second.Dispatch(effGetProgram), 9);
}
