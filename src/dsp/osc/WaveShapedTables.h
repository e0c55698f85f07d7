// Table waveforms drawn from the response curves: the harmonic saws and
// triangles, the curved saws and the bass shapes.
#pragma once

#include "dsp/osc/DSPTableOscillator.h"

// Names the rule that ShapeValue looks up. The enumerators are compared, not used as indices, so
// they can be reordered. A new one needs a row in TwoHalfRules, or both a row in CycleOffsets and
// a case in OneCycle; otherwise its table is filled with zeros.
enum class TableShape {
  // From here to HarmTri6, each shape joins a curve for the first half of its cycle to an inverted
  // one for the second.
  Curved1,
  Curved2,
  Curved3,
  Curved4,
  Curved5,
  GlisHarm,
  HarmTri1,
  HarmTri2,
  HarmTri3,
  HarmTri4,
  HarmTri5,
  HarmTri6,
  // From here on, each shape is a formula over the whole cycle.
  HarmSaw1,
  HarmSaw2,
  HarmSaw3,
  HarmSaw4,
  BassA,
  BassB,
};

// Value of a shape at x = i / N in [0, 1), before smoothing.
float ShapeValue(TableShape shape, float x);
// Overwrites size entries. Smoothing runs over the whole table passes times, so large counts cost
// time as well as detail.
void FillShapedTable(float* table, int size, TableShape shape, int passes, float gain);

// Each set of arguments makes a separate class, so variants of one shape differ only in smoothing
// and level: BassB runs from 512 passes at gain 2 to 3000 passes at gain 4.
template <TableShape Rule, int Passes, float Gain = 1.0f>
class TShapedTableOsc final : public TDSPTableOscillator {
 public:
  void GenerateTable() override { FillShapedTable(Table.data(), TableSize, Rule, Passes, Gain); }
};

using THarmSaw1Osc = TShapedTableOsc<TableShape::HarmSaw1, 8>;
using THarmSaw2Osc = TShapedTableOsc<TableShape::HarmSaw2, 64>;
using THarmSaw3Osc = TShapedTableOsc<TableShape::HarmSaw3, 32>;
using THarmSaw4Osc = TShapedTableOsc<TableShape::HarmSaw4, 4>;
using THarmTri1Osc = TShapedTableOsc<TableShape::HarmTri1, 64>;
using THarmTri2Osc = TShapedTableOsc<TableShape::HarmTri2, 8>;
using THarmTri3Osc = TShapedTableOsc<TableShape::HarmTri3, 8>;
using THarmTri4Osc = TShapedTableOsc<TableShape::HarmTri4, 8>;
using THarmTri5Osc = TShapedTableOsc<TableShape::HarmTri5, 8>;
using THarmTri6Osc = TShapedTableOsc<TableShape::HarmTri6, 8>;
using TCurveSaw1Osc = TShapedTableOsc<TableShape::Curved1, 2>;
using TCurveSaw2Osc = TShapedTableOsc<TableShape::Curved2, 2>;
using TCurveSaw3Osc = TShapedTableOsc<TableShape::Curved3, 128>;
using TCurveSaw4Osc = TShapedTableOsc<TableShape::Curved4, 256>;
using TCurveSaw5Osc = TShapedTableOsc<TableShape::Curved5, 2>;
using TWavy1Osc = TShapedTableOsc<TableShape::GlisHarm, 32>;
using TBassSaw1Osc = TShapedTableOsc<TableShape::BassA, 256, 1.5f>;
using TBassSaw2Osc = TShapedTableOsc<TableShape::BassB, 512, 2.0f>;
using TBassSaw3Osc = TShapedTableOsc<TableShape::BassB, 1024, 2.5f>;
using TBassSaw4Osc = TShapedTableOsc<TableShape::BassA, 128, 1.25f>;
using TBassSaw5Osc = TShapedTableOsc<TableShape::BassB, 768, 2.2f>;
using TBassSaw6Osc = TShapedTableOsc<TableShape::BassB, 1700, 2.9f>;
using TBassSaw7Osc = TShapedTableOsc<TableShape::BassB, 2048, 3.1f>;
using TBassSaw8Osc = TShapedTableOsc<TableShape::BassB, 3000, 4.0f>;
