// The group pass of the lane cores, for any lane type: Width chains per
// register, V registers, one or two filters per chain. Lane types provide
// Width, Align, Load and Store of Width floats at that alignment, Flushed and variadic
// Gather and Scatter of Width values. The pass uses nothing but those, the
// core and SSE intrinsics, so a file built for wider instructions can
// instantiate it for its own lane type without giving any shared inline
// function a second, wider body.
#pragma once

#include <type_traits>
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

// Samples are moved between the chains' buffers and rows of one sample of
// every chain, so the recursion reads and writes whole registers. A run
// holds up to this many rows.
inline constexpr int RowSamples = 48;

// Rows [from, to) of a run starting at sample `begin` from the chains'
// buffers: four rows (the usual case) by transposes of four chains by four
// samples, fewer one by one.
template <int Chains>
TALVARA_ALWAYS_INLINE void MoveIn(const GroupIo& io, int begin, float (*rows)[Chains], int from, int to) {
  if (to - from == 4) {
    const int at = begin + from;
    for (int k = 0; k < Chains; k += 4) {
      __m128 r0 = _mm_loadu_ps(io.Src[k] + at * io.Advance[k]);
      __m128 r1 = _mm_loadu_ps(io.Src[k + 1] + at * io.Advance[k + 1]);
      __m128 r2 = _mm_loadu_ps(io.Src[k + 2] + at * io.Advance[k + 2]);
      __m128 r3 = _mm_loadu_ps(io.Src[k + 3] + at * io.Advance[k + 3]);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_store_ps(rows[from] + k, r0);
      _mm_store_ps(rows[from + 1] + k, r1);
      _mm_store_ps(rows[from + 2] + k, r2);
      _mm_store_ps(rows[from + 3] + k, r3);
    }
    return;
  }
  for (int i = from; i < to; ++i)
    for (int k = 0; k < Chains; ++k) rows[i][k] = io.Src[k][(begin + i) * io.Advance[k]];
}

template <int Chains>
TALVARA_ALWAYS_INLINE void MoveOut(const GroupIo& io, int begin, float (*rows)[Chains], int from, int to) {
  if (to - from == 4) {
    const int at = begin + from;
    for (int k = 0; k < Chains; k += 4) {
      __m128 r0 = _mm_load_ps(rows[from] + k);
      __m128 r1 = _mm_load_ps(rows[from + 1] + k);
      __m128 r2 = _mm_load_ps(rows[from + 2] + k);
      __m128 r3 = _mm_load_ps(rows[from + 3] + k);
      _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
      _mm_storeu_ps(io.Dst[k] + at * io.Advance[k], r0);
      _mm_storeu_ps(io.Dst[k + 1] + at * io.Advance[k + 1], r1);
      _mm_storeu_ps(io.Dst[k + 2] + at * io.Advance[k + 2], r2);
      _mm_storeu_ps(io.Dst[k + 3] + at * io.Advance[k + 3], r3);
    }
    return;
  }
  for (int i = from; i < to; ++i)
    for (int k = 0; k < Chains; ++k) io.Dst[k][(begin + i) * io.Advance[k]] = rows[i][k];
}

// Moving chains into lanes member by member costs a load and a store per
// chain and member. A lane type that moves whole columns (LoadColumns and
// StoreColumns of Words words at Width places) instead moves each core as
// the words it is made of, one transpose for all members: a member of the
// lane core whose lanes are floats is the column at its offset, any other
// member (the tap masks) is gathered as before. A core qualifies when it is
// plain words no wider than the lanes.
template <typename Core>
inline constexpr int CoreWords = static_cast<int>(sizeof(Core) / sizeof(float));
template <typename Core, typename Lane>
concept PlainWords =
    std::is_trivially_copyable_v<Core> && sizeof(Core) % sizeof(float) == 0 && CoreWords<Core> <= Lane::Width;
template <typename Lane, int Words>
concept ColumnLane = requires(const void* const* from, void* const* to, Lane (&words)[Words]) {
  Lane::LoadColumns(from, words);
  Lane::StoreColumns(to, words);
};
template <typename Lane, typename Core>
concept MovesColumns = PlainWords<Core, Lane> && ColumnLane<Lane, CoreWords<Core>>;
template <typename Lane, typename Core>
using ColumnsOf = std::conditional_t<MovesColumns<Lane, Core>, Lane[CoreWords<Core>], char>;

// The column of `member` (of `core`, the first of the chains) into `l`.
template <typename Lane, int Words, typename Core, typename... Others>
TALVARA_ALWAYS_INLINE void Take(Lane& l, const Lane (&columns)[Words], const Core& core, const float& member,
                                const Others&...) {
  l = columns[(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&core)) / 4];
}
template <typename L, typename Lane, int Words, typename Core, typename M, typename... Others>
TALVARA_ALWAYS_INLINE void Take(L& l, const Lane (&)[Words], const Core&, const M& member, const Others&... others) {
  Gather(l, member, others...);
}
template <typename Lane, int Words, typename Core>
TALVARA_ALWAYS_INLINE void Give(const Lane& l, Lane (&columns)[Words], const Core& core, const float& member) {
  columns[(reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&core)) / 4] = l;
}
// Members that are not float columns keep the words they were loaded with.
template <typename L, typename Lane, int Words, typename Core, typename M>
TALVARA_ALWAYS_INLINE void Give(const L&, Lane (&)[Words], const Core&, const M&) {}

// One filter step of register J of every chain: the cores are named by
// constant indices only, so they live in registers for the whole run.
template <typename Lane, typename Lanes, int V, int... J>
TALVARA_ALWAYS_INLINE void StepRow(Lanes (&cores)[V], Lane (&x)[V], std::integer_sequence<int, J...>) {
  ((x[J] = Flushed(cores[J].Step(x[J]))), ...);
}

template <typename Lane, int V, bool Two, typename Core>
TALVARA_ALWAYS_INLINE void RunLaneKernel(Core* const* first, Core* const* second, const GroupIo& io) {
  constexpr int W = Lane::Width;
  constexpr int Chains = W * V;
  constexpr int Stages = Two ? 2 : 1;
  constexpr auto Registers = std::make_integer_sequence<int, V>{};
  using Lanes = typename Core::template Rebind<Lane>;
  const int n = io.Samples;
  Core* const* stage[2] = {first, second};
  Lanes lanes[2][V];
  ColumnsOf<Lane, Core> columns[2][V];
  for (int s = 0; s < Stages; ++s)
    for (int j = 0; j < V; ++j) {
      Core* const* c = stage[s] + W * j;
      [&]<size_t... I>(std::index_sequence<I...>) {
        if constexpr (MovesColumns<Lane, Core>) {
          const void* at[W] = {c[I]...};
          Lane::LoadColumns(at, columns[s][j]);
          Core::Zip([&](auto& l, auto& v, auto&... others) { Take(l, columns[s][j], *c[0], v, others...); },
                    lanes[s][j], *c[I]...);
        } else {
          Core::Zip([](auto& l, auto&... v) { Gather(l, v...); }, lanes[s][j], *c[I]...);
        }
      }
      (std::make_index_sequence<W>{});
    }
  Lane middle[V] = {};
  alignas(Lane::Align) float rows[RowSamples][Chains];
  auto load = [&](Lane(&x)[V], const float* row) {
    [&]<int... J>(std::integer_sequence<int, J...>) { ((x[J] = Lane::Load(row + W * J)), ...); }
    (Registers);
  };
  auto store = [&](float* row, const Lane(&x)[V]) {
    [&]<int... J>(std::integer_sequence<int, J...>) { (Lane::Store(row + W * J, x[J]), ...); }
    (Registers);
  };
  // The recursion is a chain of dependent operations; the moves between
  // buffers and rows are not. Each block of four rows moves the next block
  // in and the last one out around its steps, so the processor runs the
  // moves beside the recursion instead of before and after it.
  for (int begin = 0; begin < n; begin += RowSamples) {
    const int count = n - begin < RowSamples ? n - begin : RowSamples;
    auto end = [count](int s) { return s + 4 < count ? s + 4 : count; };
    MoveIn<Chains>(io, begin, rows, 0, end(0));
    if constexpr (Two) {
      // The second filter runs one sample behind the first, so the steps of
      // a row depend on none of each other and overlap in the processor.
      load(middle, rows[0]);
      StepRow(lanes[0], middle, Registers);
      int s = 0;
      for (;; s += 4) {
        const int e = end(s);
        if (e < count) MoveIn<Chains>(io, begin, rows, e, end(e));
        for (int i = s > 0 ? s : 1; i < e; ++i) {
          Lane y[V], x[V];
          for (int j = 0; j < V; ++j) y[j] = middle[j];
          load(x, rows[i]);
          StepRow(lanes[1], y, Registers);
          StepRow(lanes[0], x, Registers);
          store(rows[i - 1], y);
          for (int j = 0; j < V; ++j) middle[j] = x[j];
        }
        if (e == count) break;
        // Complete: its last row was written by this block's first step.
        if (s > 0) MoveOut<Chains>(io, begin, rows, s - 4, s);
      }
      Lane y[V];
      for (int j = 0; j < V; ++j) y[j] = middle[j];
      StepRow(lanes[1], y, Registers);
      store(rows[count - 1], y);
      if (s > 0) MoveOut<Chains>(io, begin, rows, s - 4, s);
      MoveOut<Chains>(io, begin, rows, s, count);
    } else {
      for (int s = 0; s < count; s += 4) {
        const int e = end(s);
        if (e < count) MoveIn<Chains>(io, begin, rows, e, end(e));
        for (int i = s; i < e; ++i) {
          Lane x[V];
          load(x, rows[i]);
          StepRow(lanes[0], x, Registers);
          store(rows[i], x);
        }
        MoveOut<Chains>(io, begin, rows, s, e);
      }
    }
  }
  for (int s = 0; s < Stages; ++s)
    for (int j = 0; j < V; ++j) {
      Core* const* c = stage[s] + W * j;
      [&]<size_t... I>(std::index_sequence<I...>) {
        if constexpr (MovesColumns<Lane, Core>) {
          Core::Zip([&](const auto& l, auto& v, auto&...) { Give(l, columns[s][j], *c[0], v); }, lanes[s][j], *c[I]...);
          void* at[W] = {c[I]...};
          Lane::StoreColumns(at, columns[s][j]);
        } else {
          Core::Zip([](const auto& l, auto&... v) { Scatter(l, v...); }, lanes[s][j], *c[I]...);
        }
        if constexpr (Two)
          if (s == 0) Scatter(middle[j], io.LastMiddle[W * j + I]...);
      }
      (std::make_index_sequence<W>{});
    }
}

#ifdef TALVARA_WIDE_LANES
// Eight chains per register where the processor has AVX2, sixteen where it
// has AVX-512 (a file of its own, built for each, holds the pass).
constexpr int WideWidth = 8;
constexpr int WidestWidth = 16;
// The widest lanes the processor and the operating system run: 4, 8 or 16.
int AvailableWidth();
// The width the group passes use: the available one, at most the limit,
// which tests lower to check the narrower passes.
int LaneWidth();
void LimitLaneWidth(int width);
// RunLaneKernel of eight-chain lanes: `vectors` (1 or 2) registers, two
// filters per chain unless `second` is null.
template <typename Core>
void RunWide(Core* const* first, Core* const* second, const GroupIo& io, int vectors);
// RunLaneKernel of sixteen-chain lanes: `vectors` (1 or 2) registers.
template <typename Core>
void RunWidest(Core* const* first, Core* const* second, const GroupIo& io, int vectors);
#endif

}  // namespace FilterLanes

#endif
