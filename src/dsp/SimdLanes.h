#pragma once

// The widest vector pass this processor can run, in float lanes: 16 with
// AVX-512, 8 with AVX2, otherwise the 4 of SSE2. Only the builds that compile
// the wider passes (64-bit Linux, see CMakeLists.txt) ask; the answer is
// worked out once per process.
inline int AvailableFloatLanes() {
  // The compiler's processor check also asks the operating system whether
  // it saves the wider registers.
  static const int lanes = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 16;
    if (__builtin_cpu_supports("avx2")) return 8;
    return 4;
  }();
  return lanes;
}
