// The generator itself computes every table from its rule.
#include "dsp/osc/WaveTableData.h"

const float* WaveTableData::Find(int, size_t&) { return nullptr; }
