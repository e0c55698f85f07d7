// The FX parameter table: one row per FX index, with its declaration, its
// conversion and the effect setter it drives; and the modulation destinations.
#pragma once

#include <cstdint>
#include <vector>

#include "fx/rack/RivuvIdarGFXSynth.h"

namespace FxRack {

// What the handler does with a parameter.
enum class TRole : uint8_t {
  Value,        // converted and handed to Set
  RackOn,       // the "On/Off for all effects" switch
  Shift,        // pre- or post-shift
  Position,     // rack position of Effect
  ChannelMode,  // channel mode of Effect
  ModSource,
  ModDest,
  Stored,  // kept in the program, read elsewhere or not at all
};

// How the raw value becomes the value the target receives.
enum class TConv : uint8_t {
  Switch,    // 1 when the rounded value is 1, else 0
  Int,       // rounded
  Scale,     // raw * Factor
  IntScale,  // rounded * Factor
  Taper,     // GainTaper(raw * 0.001)
  Raw,       // unchanged (hertz, lengths)
  LfoHz,     // NoteToFrequency(raw) * 10: LFOs are stepped once per 1 ms on a 10000 Hz base
};

using TSetter = void (*)(TRivuvidarGFXSynth& rack, float value);

struct TParamRow {
  const char* Name = nullptr;
  const char* Hint = "";
  int16_t Kind = DisplayKinds::Number;
  int32_t Min = 0;
  int32_t Max = 1;
  int32_t Default = 0;
  uint8_t UserFlag = 0;
  float Step = 1.0f;
  bool FloatLimits = false;  // declared with float limits (the LFO frequencies)
  TRole Role = TRole::Value;
  TConv Conv = TConv::Switch;
  float Factor = 1.0f;
  bool Modulated = false;
  TEffectKind Effect = NoEffect;
  int16_t Partner = -1;  // right-channel partner of a left-channel parameter
  int16_t Left = -1;     // left partner of a right-channel parameter
  TSetter Set = nullptr;
};

struct TDestinationRow {
  const char* Name;
  int16_t Fx;  // 0 for "---"
};

const TParamRow& Param(int fx);
// The destination list in list order, DestinationCount entries.
const TDestinationRow* Destinations();
// Converts a raw parameter value by the row's rule.
float Convert(const TParamRow& row, float raw);
// First and last FX index of the parameters an effect's channel mode re-applies;
// {-1, -1} for effects without a channel mode.
struct TRange {
  int First, Last;
};
TRange ChannelModeRange(TEffectKind kind);
// FX index of each effect's position parameter.
int PositionParam(TEffectKind kind);
// The editor placement of one FX parameter.
struct TPlacement {
  int16_t Fx;
  int8_t Kind;
  int8_t Panel;
  int8_t Options;
  const char* Caption;
  int8_t Style;
  int16_t Top;
  int16_t Left;
};
// Panels of the FX pages in creation order; the framework's body and title panel come first.
enum TFxPanel : int8_t {
  ReverbPanel = 2,
  ChorusPanel,
  DistortionPanel,
  XFilterPanel,
  DelayPanel,
  PhaserPanel,
  FxOutPanel,
  EqPanel
};
const std::vector<TPlacement>& Placements();

}  // namespace FxRack
