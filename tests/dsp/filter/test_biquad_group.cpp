// The group pass of the single-biquad designs against each filter's own
// chunk path, on inputs that reach every step a chunk path takes: outputs
// held at the state limit or at a design's own output limit, outputs in a
// design's snap band, denormal and signed-zero outputs, infinities and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/filter/FilterTypes.h"

namespace {

using namespace FilterTypes;

// Equal bits, or both NaN: the sign and payload of a NaN made inside a sum
// depend on which operand the compiler put first.
bool SameValue(float a, float b) {
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y || (std::isnan(a) && std::isnan(b));
}

// The input of chain k at sample s: noise at a chain's own level, with
// runs of special values between.
float Input(int k, int s, bool nonFinite) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  static const float finite[] = {0.0f, -0.0f, 1e-42f, -3e-39f, 4e-6f, -9e-6f, 1e-30f, 3e6f, -2.5e7f, 40000.0f};
  static const float specials[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN()};
  const int phase = (s + 13 * k) % 97;
  if (phase >= 60 && phase < 70) return finite[phase - 60];
  // Silence after the specials lets the state decay into denormals.
  if (phase >= 70 && phase < 90) return 0.0f;
  if (nonFinite && phase == 95) return specials[(s / 97 + k) % 3];
  const float level = k % 4 == 0 ? 2e5f : 0.3f + static_cast<float>(k);
  return level * ConstantBuffers::Noise[(s + 31 * k) % ConstantBuffers::Length];
}

std::vector<std::unique_ptr<TDSPFilter>> Chains(const std::vector<int>& types, TSampleRateInfo& rate) {
  std::vector<std::unique_ptr<TDSPFilter>> out;
  for (size_t k = 0; k < types.size(); ++k) {
    auto f = CreateFilter(types[k]);
    f->SetRateInfo(rate);
    f->SetCutoff(90.0f + 2100.0f * static_cast<float>(k % 7));
    f->SetResonance(0.1f + 0.11f * static_cast<float>(k % 9));
    f->SetBandwidth(0.05f + 0.1f * static_cast<float>(k % 5));
    f->Reset();
    out.push_back(std::move(f));
  }
  return out;
}

TEST(BiquadGroups, GroupPassEqualsEachFiltersOwnChunks) {
  // Chunks of 1, 3 and 5 samples leave the four-sample rows short or empty.
  static TSampleRateInfo r1(1000, 1), r3(3000, 3), r5(5000, 5), r44(44100, 44), r101(101000, 101);
  for (TSampleRateInfo* rate : {&r1, &r3, &r5, &r44, &r101})
    for (int t = 0; t < Count; ++t)
      for (bool mixed : {false, true})
        for (int count : {1, 2, 3, 4, 5, 7, 8, 9, 12, TDSPFilter::MaxChunkGroup})
          for (bool nonFinite : {false, true}) {
            // A mixed group takes type t and the next one in turn.
            std::vector<int> types;
            for (int k = 0; k < count; ++k) types.push_back(mixed && k % 2 ? (t + 1) % Count : t);
            SCOPED_TRACE(std::string(FilterTypeName(t)) + (mixed ? " mixed" : "") + " chains " + std::to_string(count) +
                         " chunk " + std::to_string(rate->ChunkSize) + (nonFinite ? " non-finite" : ""));
            auto group = Chains(types, *rate), own = Chains(types, *rate);
            std::vector<TDSPFilter*> members;
            for (auto& f : group) members.push_back(f.get());
            const int n = rate->ChunkSize;
            std::vector<std::vector<float>> chunks(count, std::vector<float>(n)), want = chunks;
            for (int c = 0; c < 600 / n + 3; ++c) {
              for (int k = 0; k < count; ++k)
                for (int i = 0; i < n; ++i) chunks[k][i] = want[k][i] = Input(k, c * n + i, nonFinite);
              std::vector<float*> values;
              for (auto& chunk : chunks) values.push_back(chunk.data());
              if (!members[0]->ProcessChunkGroup(members.data(), values.data(), count)) {
                for (int k = 0; k < count; ++k)
                  ASSERT_EQ(std::memcmp(chunks[k].data(), want[k].data(), sizeof(float) * n), 0)
                      << "a declining group changed chain " << k;
                for (int k = 0; k < count; ++k) members[k]->ProcessChunk(values[k]);
              }
              for (int k = 0; k < count; ++k) own[k]->ProcessChunk(want[k].data());
              for (int k = 0; k < count; ++k) {
                for (int i = 0; i < n; ++i)
                  ASSERT_TRUE(SameValue(chunks[k][i], want[k][i])) << "chunk " << c << " chain " << k << " sample " << i
                                                                   << ": " << chunks[k][i] << " against " << want[k][i];
                ASSERT_TRUE(SameValue(group[k]->Input, own[k]->Input)) << "chain " << k;
                ASSERT_TRUE(SameValue(group[k]->Output, own[k]->Output)) << "chain " << k;
              }
            }
          }
}

}  // namespace
