// Every call from the host runs the plug-in with its own floating-point
// environment and gives the host its own back on the way out.
#pragma once

#include <cstdint>

#if defined(__i386__) && !defined(__SSE2_MATH__)
// x87: all exceptions masked, 24-bit precision, round to nearest.
class TFpuGuard {
 public:
  static constexpr uint16_t PluginControlWord = 0x003F;
  TFpuGuard() {
    __asm__ __volatile__("fnstcw %0" : "=m"(Saved));
    const uint16_t word = PluginControlWord;
    __asm__ __volatile__("fldcw %0" : : "m"(word));
  }
  ~TFpuGuard() { __asm__ __volatile__("fldcw %0" : : "m"(Saved)); }
  TFpuGuard(const TFpuGuard&) = delete;
  TFpuGuard& operator=(const TFpuGuard&) = delete;

 private:
  uint16_t Saved = 0;
};
#elif defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
// SSE: flush-to-zero and denormals-are-zero on top of the host's settings.
class TFpuGuard {
 public:
  static constexpr unsigned FlushToZero = 0x8000;
  static constexpr unsigned DenormalsAreZero = 0x0040;
  TFpuGuard() : Saved(_mm_getcsr()) { _mm_setcsr(Saved | FlushToZero | DenormalsAreZero); }
  ~TFpuGuard() { _mm_setcsr(Saved); }
  TFpuGuard(const TFpuGuard&) = delete;
  TFpuGuard& operator=(const TFpuGuard&) = delete;

 private:
  unsigned Saved;
};
#else
class TFpuGuard {};
#endif
