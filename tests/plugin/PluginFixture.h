// A small plug-in on the framework: a few parameters of its own, a render
// step that writes a constant level and records what reached it.
#pragma once

#include <string>
#include <vector>

#include "plugin/DSPPluginX.h"

class TTestPlugin : public TDSPPluginX {
 public:
  static constexpr int Plain = 10;   // 0..127
  static constexpr int Ranged = 11;  // -1502..1502, default 1000
  static constexpr int Count = 12;

  explicit TTestPlugin(int params = Count) {
    SetParamCount(params);
    SetUniqueID('T', 'e', 's', 't');
    Initialize(nullptr);
  }

  void CreateParamInfos() override {
    TDSPPluginX::CreateParamInfos();
    if (NumParams > Plain) RegisterParam(26, ParamsInfo[Plain], "Plain", "", 127, 0, 0, 0);
    if (NumParams > Ranged) RegisterParam(26, ParamsInfo[Ranged], "Ranged", "", 1502, -1502, 1000, 0);
  }

  void RenderBlock() override {
    TDSPPluginX::RenderBlock();
    ++Blocks;
    for (float& s : OutputSum.Buffer) s = Level;
    BlockHasSound = Level != 0;
  }

  void NoteOn(const TMidiMessage& m) override { Notes.push_back({Blocks, m.Number, m.Value, true}); }
  void NoteOff(const TMidiMessage& m) override { Notes.push_back({Blocks, m.Number, m.Value, false}); }
  void ParameterChanged(int index) override {
    TDSPPluginX::ParameterChanged(index);
    ++Changes;
  }

  struct Note {
    int Block, Number, Velocity;
    bool On;
  };
  std::vector<Note> Notes;
  int Blocks = 0;
  int Changes = 0;
  float Level = 0;
};
