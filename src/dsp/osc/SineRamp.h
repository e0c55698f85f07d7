// The sine waveform's chunk over a phase ramp, eight samples at a time where
// the processor has AVX2 (chosen at run time; the build target stays SSE2):
// out[i] = SineOf(scale * float(phase + i * increment)) * gain, the same bits
// as the four-lane path.
#pragma once

namespace SineRamp {

#ifdef TALVARA_WIDE_SINE
// Whether the wide path runs: the processor has AVX2 and tests have not
// turned it off to compare both paths.
bool WideAllowed();
void AllowWide(bool allowed);
// Writes the first n rounded down to a multiple of eight samples and
// returns how many it wrote; the caller finishes the rest.
int Wide(float* out, int n, double phase, double increment, float scale, float gain);
#endif

}  // namespace SineRamp
