// The sine waveform's chunk over a phase ramp, eight or sixteen samples at a
// time where the processor has AVX2 or AVX-512 (chosen at run time; the build
// target stays SSE2): out[i] = SineOf(scale * float(phase + i * increment)) *
// gain, the same bits as the four-lane path.
#pragma once

#include <atomic>

namespace SineRamp {

#ifdef TALVARA_WIDE_SINE
// Lanes of the widest pass that runs: 16 (AVX-512), 8 (AVX2) or 4 (the
// caller's own SSE2 loop), never more than tests allow through LimitWidth.
// Zero until the library's static data is set up, which the caller takes
// as four.
extern std::atomic<int> ChosenWidth;
inline int Width() { return ChosenWidth.load(std::memory_order_relaxed); }
void LimitWidth(int lanes);
// Writes the first n rounded down to a multiple of eight samples and
// returns how many it wrote; the caller finishes the rest.
int Wide(float* out, int n, double phase, double increment, float scale, float gain);
// Writes all n samples (the last group through a mask) and returns n.
int Widest(float* out, int n, double phase, double increment, float scale, float gain);
#endif

}  // namespace SineRamp
