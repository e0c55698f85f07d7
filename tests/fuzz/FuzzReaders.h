// Every reader of outside data, run over arbitrary bytes. A reader may refuse
// the data with its own error; anything else (another exception, a crash, a
// sanitizer report, or a refused load that changed the plug-in) is a fault and
// aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using TFuzzReader = void (*)(const uint8_t* data, size_t size);

struct TFuzzTarget {
  const char* Name;
  TFuzzReader Run;
  // Valid inputs of this reader, the seeds of the mutated corpus.
  std::vector<std::vector<uint8_t>> (*Seeds)();
};

const std::vector<TFuzzTarget>& FuzzTargets();
const TFuzzTarget* FindFuzzTarget(const char* name);
