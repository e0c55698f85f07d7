/*
 * Turns a waveform index into a finished oscillator, on the heap or in a slot the caller provides.
 * Each catalogue row pairs a display name with an instantiation of Make, which constructs the
 * class and passes it to Finish. For table classes Finish attaches a ready table before the setup
 * call, unless the caller wants the table computed from its rule, as GenerateTable does. The
 * public functions at the end check the index and then go through the catalogue.
 */
#include "dsp/osc/DSPWaveforms.h"

#include <new>
#include <type_traits>
#include <vector>

#include "dsp/osc/DSPBlitOscillator.h"
#include "dsp/osc/WaveFormulaBasic.h"
#include "dsp/osc/WaveFormulaRange.h"
#include "dsp/osc/WaveNoise.h"
#include "dsp/osc/WaveRotation.h"
#include "dsp/osc/WaveShapedTables.h"
#include "dsp/osc/WaveTableData.h"
#include "dsp/osc/WaveTables.h"

namespace Waveforms {
namespace {

// `prebuilt` clear: a table waveform computes its table from its rule.
// `slot` null: the oscillator is allocated; else constructed in the slot.
using Factory = TDSPBaseOscillator* (*)(int index, bool prebuilt, void* slot);

// The table of a table class, computed by one private instance.
template <class T>
std::vector<float> BuildTable() {
  // This instance gets no shared table, so AfterConstruction generates one; before that call
  // TableData is null. The values are copied out because the table dies with the instance. At the
  // default size that is 256 + 10 = 266 floats.
  T first;
  first.AfterConstruction();
  return std::vector<float>(first.TableData(), first.TableData() + first.TableSize + TDSPTableOscillator::TableGuard);
}

// The construction both factories share, once the object exists.
template <class T>
void Finish(T& osc, int index, bool prebuilt) {
  // Classes without a table skip this at compile time, as they have no UseSharedTable; for them
  // index and prebuilt have no effect.
  if constexpr (std::is_base_of_v<TDSPTableOscillator, T>) {
    if (prebuilt) {
      size_t length = 0;
      if (const float* data = WaveTableData::Find(index, length)) {
        osc.UseSharedTable(data, length);
      } else {
        // A build without the generated tables: computed on first use, then shared.
        static const std::vector<float> shared = BuildTable<T>();
        // The static belongs to this instantiation, so each class T has its own vector, filled
        // once. It has to outlive the oscillators, which read it in place through the pointer.
        osc.UseSharedTable(shared.data(), shared.size());
      }
    }
  }
  // Has to follow UseSharedTable: for a table class this call reaches SetTableSize, which plays
  // the shared table only if its length equals TableSize + TableGuard and otherwise allocates and
  // generates one.
  osc.AfterConstruction();
}

template <class T>
TDSPBaseOscillator* Make(int index, bool prebuilt, void* slot) {
  static_assert(sizeof(T) <= SlotSize && alignof(T) <= SlotAlign, "an oscillator class outgrew the slot");
  if (!slot) {
    // The unique_ptr frees the object if Finish throws; ownership passes to the caller only once
    // setup is complete.
    auto owned = std::make_unique<T>();
    Finish(*owned, index, prebuilt);
    return owned.release();
  }
  T* osc = ::new (slot) T();
  try {
    Finish(*osc, index, prebuilt);
  } catch (...) {
    // The storage belongs to the caller, so a failed setup only ends the object's lifetime and
    // frees nothing. In TDSPOscillator::Select the previous oscillator is still in its own slot at
    // that point.
    osc->~T();
    throw;
  }
  return osc;
}

struct TWaveformEntry {
  const char* Name;
  Factory Create;
};

// A row's position is its list index, so Count has to change together with the rows: too many do
// not compile, while too few leave rows at the end with a null Name and a null Create. Rows past
// MaxIndex could not be reached through SetWaveform, which clamps to it.
const TWaveformEntry Catalogue[Count] = {
    {"Saw", &Make<TSawOsc1>},
    {"SoftSaw", &Make<TSoftsawOsc1>},
    {"XSaw", &Make<TAltSawOsc1>},
    {"Triangle", &Make<TTriangleOsc1>},
    {"Triangle2", &Make<TTriangleOsc2>},
    {"Square", &Make<TSquareOsc1>},
    {"Sine", &Make<TSineOsc1>},
    {"Smooth", &Make<THexOsc1>},
    {"Glass", &Make<TBumpsOsc1>},
    {"Glass2", &Make<TDblBumpsOsc1>},
    {"Glass3", &Make<TAltBumpsOsc1>},
    {"Glass4", &Make<TAltBumpsOsc2>},
    {"SquareGls", &Make<TSquareBumpsOsc1>},
    {"Mixed", &Make<TMultiOsc1>},
    {"Mixed2", &Make<TMultiOsc2>},
    {"X-Mix", &Make<TMultiOsc3>},
    {"SinExp", &Make<TSinExpOsc1>},
    {"SinCos", &Make<TSinCosOsc1>},
    {"SinCosTan", &Make<TSinCosTanOsc1>},
    {"SinCosTan2", &Make<TSinCosTanOsc2>},
    {"SinCosSqrt", &Make<TSinCosSqrtOsc1>},
    {"CosExp", &Make<TCosExpOsc1>},
    {"CosSqrtTan", &Make<TCosSqrtTanOsc1>},
    {"SqrtExp", &Make<TSqrtExpOsc1>},
    {"SqrtTan", &Make<TSqrtTanOsc1>},
    {"Exp", &Make<TExpOsc1>},
    {"TanExp", &Make<TTanExpOsc1>},
    {"CotanExp", &Make<TCoTanExpOsc1>},
    {"Noise", &Make<TNoiseOsc1>},
    {"Gaussian", &Make<TGaussianNoiseOsc1>},
    {"Cosine", &Make<TCosineOsc1>},
    {"PNoise1", &Make<TNoiseOsc2>},
    {"SawSin", &Make<TSawSinOsc1>},
    {"Impulse2", &Make<TImpulse20Osc1>},
    {"Impulse", &Make<TImpulse10Osc1>},
    {"HalfSin", &Make<THalfSinOsc1>},
    {"Sine2", &Make<TSineOsc2>},
    {"1/2 Wave", &Make<TWavBlnkOsc1>},
    {"Saw AA", &Make<TBlitSawOsc1>},
    {"Mix", &Make<TMixOsc1>},
    {"Mix2", &Make<TMixOsc2>},
    {"Mix3", &Make<TSin3Oct1>},
    {"PNoise2", &Make<TNoiseOsc3>},
    {"Noise4", &Make<TNoiseOsc4>},
    {"Noise5", &Make<TNoiseOsc5>},
    {"ParaSine", &Make<TParabolaOsc1>},
    {"Sine3", &Make<TSineOsc3>},
    {"Cosine2", &Make<TCosineOsc2>},
    {"X-Curve", &Make<TRoseCurveOsc1>},
    {"HarmSaw1", &Make<THarmSaw1Osc>},
    {"HarmSaw2", &Make<THarmSaw2Osc>},
    {"HarmSaw3", &Make<THarmSaw3Osc>},
    {"HarmSaw4", &Make<THarmSaw4Osc>},
    {"HarmTri1", &Make<THarmTri1Osc>},
    {"HarmTri2", &Make<THarmTri2Osc>},
    {"HarmTri3", &Make<THarmTri3Osc>},
    {"HarmTri4", &Make<THarmTri4Osc>},
    {"HarmTri5", &Make<THarmTri5Osc>},
    {"HarmTri6", &Make<THarmTri6Osc>},
    {"Curved1", &Make<TCurveSaw1Osc>},
    {"Curved2", &Make<TCurveSaw2Osc>},
    {"Curved3", &Make<TCurveSaw3Osc>},
    {"Curved4", &Make<TCurveSaw4Osc>},
    {"Curved5", &Make<TCurveSaw5Osc>},
    {"GlisHarm", &Make<TWavy1Osc>},
    {"Bass1", &Make<TBassSaw1Osc>},
    {"Bass2", &Make<TBassSaw2Osc>},
    {"Bass3", &Make<TBassSaw3Osc>},
    {"Bass4", &Make<TBassSaw4Osc>},
    {"Bass5", &Make<TBassSaw5Osc>},
    {"Bass6", &Make<TBassSaw6Osc>},
    {"Bass7", &Make<TBassSaw7Osc>},
    {"Bass8", &Make<TBassSaw8Osc>},
    {"SmoothSqr1", &Make<TSmoothSquare1Osc>},
    {"SmoothSqr2", &Make<TSmoothSquare2Osc>},
    {"SmoothSqr3", &Make<TSmoothSquare3Osc>},
    {"SmoothSqr4", &Make<TSmoothSquare4Osc>},
    {"SmoothSqr5", &Make<TSmoothSquare5Osc>},
    {"SmoothSqr6", &Make<TSmoothSquare6Osc>},
    {"SmoothSqr7", &Make<TSmoothSquare7Osc>},
    {"SmoothSqr8", &Make<TSmoothSquare8Osc>},
    {"SawOrgan1", &Make<TSawOrgan1Osc>},
    {"SawOrgan2", &Make<TSawOrgan2Osc>},
    {"SawOrgan3", &Make<TSawOrgan3Osc>},
    {"SawOrgan4", &Make<TSawOrgan4Osc>},
    {"SmRND1", &Make<TSmoothNoise1Osc>},
    {"SmRND2", &Make<TSmoothNoise2Osc>},
    {"SmRND3", &Make<TSmoothNoise3Osc>},
    {"SmRND4", &Make<TSmoothNoise4Osc>},
    {"SmRND5", &Make<TSmoothNoise5Osc>},
    {"SmRND6", &Make<TSmoothNoise6Osc>},
    {"SmRND7", &Make<TSmoothNoise7Osc>},
    {"SmRND8", &Make<TSmoothNoise8Osc>},
};

}  // namespace

const char* Name(int index) { return index >= 0 && index < Count ? Catalogue[index].Name : ""; }

// Follows what SetWaveform does with an index: -3 is clamped to 0 and gives "Saw", while 100
// passes the clamp and falls back to 6, "Sine".
const char* PlayedName(int index) { return Name(index < 0 ? 0 : index >= Count ? FallbackIndex : index); }

std::vector<float> GenerateTable(int index) {
  // There is no fallback here: index 100 yields an empty vector, not the table of another
  // waveform.
  if (index < 0 || index >= Count) return {};
  // With prebuilt false no shared table is attached, so the result comes from the class's own rule
  // even when WaveTableData holds an entry for this index.
  const std::unique_ptr<TDSPBaseOscillator> osc(Catalogue[index].Create(index, false, nullptr));
  const auto* table = dynamic_cast<const TDSPTableOscillator*>(osc.get());
  if (!table) return {};
  // The guard entries are included because SetTableSize accepts a shared table only at that full
  // length.
  return std::vector<float>(table->TableData(),
                            table->TableData() + table->TableSize + TDSPTableOscillator::TableGuard);
}

std::unique_ptr<TDSPBaseOscillator> Create(int index) {
  // Negative indices also become the sine here, unlike in PlayedName; callers that want the first
  // waveform for them have to clamp beforehand.
  if (index < 0 || index >= Count) index = FallbackIndex;
  return std::unique_ptr<TDSPBaseOscillator>(Catalogue[index].Create(index, true, nullptr));
}

// The slot must not be null, since Make takes null as a request for a heap object, and must not
// hold a live oscillator, since the new one is constructed over its bytes.
TDSPBaseOscillator* CreateAt(int index, void* slot) {
  if (index < 0 || index >= Count) index = FallbackIndex;
  return Catalogue[index].Create(index, true, slot);
}

}  // namespace Waveforms
