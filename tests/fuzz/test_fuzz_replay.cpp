// Every reader over a corpus of mutated valid inputs: cut short at many
// lengths, with flipped bits, and with counts and lengths inflated. The run is
// bounded in work per reader; a fault aborts with the reader's name on stderr.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

#include "FuzzReaders.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Per seed: mutations tried at most, and a wall-clock cap so that slow
// sanitizer builds still finish; the cap only shortens the run. Cuts and
// inflated counts come first, so they run even when the cap ends it early.
constexpr int kMutations = 6000;
constexpr auto kTimeCapPerSeed = std::chrono::seconds(6);

void Mutations(const Bytes& seed, std::mt19937& rng, const std::function<void(const Bytes&)>& run) {
  run(seed);
  run({});
  // Cut short: every length near the start and the end, then spread over the rest.
  const size_t n = seed.size();
  for (size_t len = 0; len < n; len += (len < 64 || len + 64 > n) ? 1 : 1 + n / 200)
    run({seed.begin(), seed.begin() + long(len)});
  // Inflated counts and lengths: 32-bit fields of every alignment in both byte orders.
  const uint32_t big[] = {0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, static_cast<uint32_t>(n), static_cast<uint32_t>(n + 1),
                          0x00010000};
  for (size_t at = 0; at + 4 <= n && at < 512; ++at)
    for (uint32_t v : big) {
      Bytes le = seed, be = seed;
      for (int i = 0; i < 4; ++i) {
        le[at + i] = uint8_t(v >> (8 * i));
        be[at + i] = uint8_t(v >> (24 - 8 * i));
      }
      run(le);
      run(be);
    }
  // Flipped bits and random bytes.
  std::uniform_int_distribution<size_t> pos(0, n ? n - 1 : 0);
  for (int i = 0; i < kMutations && n; ++i) {
    Bytes b = seed;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int f = 0; f < flips; ++f) {
      const size_t p = pos(rng);
      if (rng() % 3)
        b[p] ^= uint8_t(1u << (rng() % 8));
      else
        b[p] = uint8_t(rng());
    }
    if (rng() % 4 == 0) b.resize(pos(rng));
    run(b);
  }
}

}  // namespace

class FuzzReplay : public ::testing::TestWithParam<const char*> {};

TEST_P(FuzzReplay, MutatedInputsAreRefusedOrReadCleanly) {
  const TFuzzTarget* target = FindFuzzTarget(GetParam());
  ASSERT_NE(target, nullptr);
  std::mt19937 rng(20240611);
  size_t runs = 0;
  const auto seeds = target->Seeds();
  ASSERT_FALSE(seeds.empty());
  for (const Bytes& seed : seeds) {
    ASSERT_FALSE(seed.empty());
    const auto start = std::chrono::steady_clock::now();
    Mutations(seed, rng, [&](const Bytes& b) {
      if (std::chrono::steady_clock::now() - start > kTimeCapPerSeed) return;
      target->Run(b.data(), b.size());
      ++runs;
    });
  }
  RecordProperty("runs", static_cast<int>(runs));
  std::printf("%s: %zu inputs\n", target->Name, runs);
  EXPECT_GT(runs, seeds.size());
}

INSTANTIATE_TEST_SUITE_P(Readers, FuzzReplay,
                         ::testing::Values("chunk", "fxb", "state", "params", "patch", "smf", "banktext", "spi", "spf"),
                         [](const auto& info) { return std::string(info.param); });

TEST(FuzzReplay, EveryReaderHasAReplay) { EXPECT_EQ(FuzzTargets().size(), 9u); }
