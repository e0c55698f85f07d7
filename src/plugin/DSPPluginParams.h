// The parameter registry: one record per host parameter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/DisplayKinds.h"

class TSPThemeGUIControl;  // editor control bound to a parameter; owned by the editor model

struct TDSPPluginParamInfo {
  int32_t DisplayKind = 0;
  int32_t IntMin = 0;
  int32_t IntMax = 0;
  float MinValue = 0;
  float MaxValue = 0;
  float StepSize = 1.0f;
  float DefaultValue = 0;
  // Normalised value of a global parameter; for the others the value new programs start from.
  float GlobalValue = 0;
  uint8_t UserFlag = 0;
  uint8_t MidiKind = 20;  // 176 CC, 20 RPN, 224 pitch bend
  int16_t MidiNumber = 0;
  std::string ShortName;
  std::string Hint;
  bool IsGlobal = false;
  uint8_t ImportKind = 0;
  int32_t ControlTop = -1;
  int32_t ControlLeft = -1;
  int32_t PanelIndex = -1;
  TSPThemeGUIControl* BoundControl = nullptr;
  int32_t ControlKind = -1;
  int32_t ControlStyle = 0;
  std::string ControlCaption;
  int32_t ControlOptions = 0;
};

using TDSPPluginParamsInfo = std::vector<TDSPPluginParamInfo>;

namespace MidiKinds {
constexpr uint8_t Controller = 176;
constexpr uint8_t Rpn = 20;
constexpr uint8_t PitchBend = 224;
}  // namespace MidiKinds

void RegisterParam(int displayKind, TDSPPluginParamInfo& rec, const std::string& shortName, const std::string& hint,
                   int maximum, int minimum, int defaultValue, uint8_t userFlag);
void RegisterParamStep(int displayKind, TDSPPluginParamInfo& rec, const std::string& shortName, const std::string& hint,
                       int maximum, int minimum, int defaultValue, uint8_t userFlag, float step);
void RegisterParamFloat(int displayKind, TDSPPluginParamInfo& rec, const std::string& shortName,
                        const std::string& hint, uint8_t importKind, float step, float maximum, float minimum,
                        int intMaximum, int intMinimum, float defaultValue, uint8_t userFlag);
void PlaceParamControl(TDSPPluginParamInfo& rec, int controlKind, int panelIndex, int options,
                       const std::string& caption, int style, int top, int left);
