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
// SSE: the same rule as the x87 word (all exceptions masked, round to
// nearest) plus flush-to-zero and denormals-are-zero.
class TFpuGuard {
 public:
  static constexpr unsigned FlushToZero = 0x8000;
  static constexpr unsigned DenormalsAreZero = 0x0040;
  static constexpr unsigned ExceptionMasks = 0x1F80;
  static constexpr unsigned RoundingControl = 0x6000;
  TFpuGuard() : Saved(_mm_getcsr()) {
    _mm_setcsr((Saved & ~RoundingControl) | ExceptionMasks | FlushToZero | DenormalsAreZero);
#if defined(__i386__)
    // A 32-bit build with SSE math still runs x87 code in the C runtime (its
    // math functions, long double); that code gets the plug-in's x87 word too.
    __asm__ __volatile__("fnstcw %0" : "=m"(SavedX87));
    const uint16_t word = PluginControlWord;
    __asm__ __volatile__("fldcw %0" : : "m"(word));
#endif
  }
  ~TFpuGuard() {
#if defined(__i386__)
    __asm__ __volatile__("fldcw %0" : : "m"(SavedX87));
#endif
    _mm_setcsr(Saved);
  }
  TFpuGuard(const TFpuGuard&) = delete;
  TFpuGuard& operator=(const TFpuGuard&) = delete;
#if defined(__i386__)
  static constexpr uint16_t PluginControlWord = 0x003F;
#endif

 private:
  unsigned Saved;
#if defined(__i386__)
  uint16_t SavedX87 = 0;
#endif
};
#else
class TFpuGuard {};
#endif
