// The group pass of the lane cores, for any lane type: Width chains per
// register, V registers, one or two filters per chain. Lane types provide
// Width, FromQuads and ToQuads (four chains per SSE register in and out),
// Flushed and variadic Gather and Scatter of Width values. The pass uses
// nothing but those, the core and SSE intrinsics, so a file built for wider
// instructions can instantiate it for its own lane type without giving any
// shared inline function a second, wider body.
#pragma once

#include <utility>

#include "dsp/filter/FilterLanes.h"

#ifdef TALVARA_FILTER_LANES

namespace FilterLanes {

// Chain k reads Src[k][i * Advance[k]] and writes Dst[k][i * Advance[k]] for
// sample i < Samples: Advance is 0 for a lane without a chain, whose Src is
// four zeros and Dst a spare of four. LastMiddle (two filters only) receives
// each chain's first-stage result of the last sample.
struct GroupIo {
  const float* const* Src;
  float* const* Dst;
  const int* Advance;
  int Samples;
  float* LastMiddle;
};

template <typename Lane, int V, bool Two, typename Core>
TALVARA_ALWAYS_INLINE void RunLaneKernel(Core* const* first, Core* const* second, const GroupIo& io) {
  constexpr int W = Lane::Width;
  constexpr int Quads = W / 4;
  constexpr int Stages = Two ? 2 : 1;
  using Lanes = typename Core::template Rebind<Lane>;
  const int n = io.Samples;
  Core* const* stage[2] = {first, second};
  Lanes lanes[2][V];
  for (int s = 0; s < Stages; ++s)
    for (int j = 0; j < V; ++j) {
      Core* const* c = stage[s] + W * j;
      [&]<size_t... I>(std::index_sequence<I...>) {
        Core::Zip([](auto& l, auto&... v) { Gather(l, v...); }, lanes[s][j], *c[I]...);
      }
      (std::make_index_sequence<W>{});
    }
  Lane middle[V] = {};
  auto step = [&](Lane* x) {
    for (int j = 0; j < V; ++j) {
      Lane y = Flushed(lanes[0][j].Step(x[j]));
      if constexpr (Two) {
        middle[j] = y;
        y = Flushed(lanes[1][j].Step(y));
      }
      x[j] = y;
    }
  };
  const float* const* src = io.Src;
  float* const* dst = io.Dst;
  const int* advance = io.Advance;
  int i = 0;
  // Four samples at a time: four chains' rows of four samples transposed
  // into four samples of four chains.
  for (; i + 4 <= n; i += 4) {
    Lane x[4][V];
    for (int j = 0; j < V; ++j) {
      __m128 q[4][Quads];
      for (int m = 0; m < Quads; ++m) {
        const int k = W * j + 4 * m;
        __m128 r0 = _mm_loadu_ps(src[k] + i * advance[k]);
        __m128 r1 = _mm_loadu_ps(src[k + 1] + i * advance[k + 1]);
        __m128 r2 = _mm_loadu_ps(src[k + 2] + i * advance[k + 2]);
        __m128 r3 = _mm_loadu_ps(src[k + 3] + i * advance[k + 3]);
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        q[0][m] = r0;
        q[1][m] = r1;
        q[2][m] = r2;
        q[3][m] = r3;
      }
      for (int s = 0; s < 4; ++s) x[s][j] = Lane::FromQuads(q[s]);
    }
    for (auto& sample : x) step(sample);
    for (int j = 0; j < V; ++j) {
      __m128 q[4][Quads];
      for (int s = 0; s < 4; ++s) Lane::ToQuads(x[s][j], q[s]);
      for (int m = 0; m < Quads; ++m) {
        const int k = W * j + 4 * m;
        __m128 r0 = q[0][m], r1 = q[1][m], r2 = q[2][m], r3 = q[3][m];
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(dst[k] + i * advance[k], r0);
        _mm_storeu_ps(dst[k + 1] + i * advance[k + 1], r1);
        _mm_storeu_ps(dst[k + 2] + i * advance[k + 2], r2);
        _mm_storeu_ps(dst[k + 3] + i * advance[k + 3], r3);
      }
    }
  }
  for (; i < n; ++i) {
    Lane x[V];
    for (int j = 0; j < V; ++j) [&]<size_t... I>(std::index_sequence<I...>) {
        Gather(x[j], src[W * j + I][i * advance[W * j + I]]...);
      }
    (std::make_index_sequence<W>{});
    step(x);
    for (int j = 0; j < V; ++j) [&]<size_t... I>(std::index_sequence<I...>) {
        Scatter(x[j], dst[W * j + I][i * advance[W * j + I]]...);
      }
    (std::make_index_sequence<W>{});
  }
  for (int s = 0; s < Stages; ++s)
    for (int j = 0; j < V; ++j) {
      Core* const* c = stage[s] + W * j;
      [&]<size_t... I>(std::index_sequence<I...>) {
        Core::Zip([](const auto& l, auto&... v) { Scatter(l, v...); }, lanes[s][j], *c[I]...);
        if constexpr (Two)
          if (s == 0) Scatter(middle[j], io.LastMiddle[W * j + I]...);
      }
      (std::make_index_sequence<W>{});
    }
}

#ifdef TALVARA_WIDE_LANES
// Eight chains per register where the processor has AVX2 (a file of its own,
// built for it, holds the pass).
constexpr int WideWidth = 8;
// Whether the processor and the operating system run AVX2 code.
bool WideAvailable();
// The wide pass where it is available and allowed; tests forbid it to check the four-lane pass.
bool WideAllowed();
void AllowWide(bool allowed);
// RunLaneKernel of eight-chain lanes: `vectors` (1 or 2) registers, two
// filters per chain unless `second` is null.
template <typename Core>
void RunWide(Core* const* first, Core* const* second, const GroupIo& io, int vectors);
#endif

}  // namespace FilterLanes

#endif
