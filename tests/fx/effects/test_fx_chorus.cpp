#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/DSPMath.h"
#include "dsp/osc/DSPWaveforms.h"
#include "fx/effects/DSPXChorus.h"
#include "fx/effects/FeedbackLoop.h"

namespace {

constexpr int Chunk = 44;
constexpr float Cosine = Waveforms::Cosine;

TEST(ChorusLengths, MillisecondsTicksAndLimits) {
  TSampleRateInfo info(44100, 44);
  TDSPXChorus fx;
  fx.SetRateInfo(info);
  EXPECT_EQ(fx.GetCapacity(), 44 * 1050);
  fx.SetLengthLeft(100);
  EXPECT_EQ(fx.GetLineLengthLeft(), 4400);
  fx.SetTempo(120);
  fx.SetLengthInTicks(true);
  EXPECT_EQ(fx.GetLineLengthLeft(), 18333);
  // 1024 ticks at 60 BPM are more than 1050 ms.
  fx.SetTempo(60);
  fx.SetLengthRight(1024);
  EXPECT_EQ(fx.GetLineLengthRight(), fx.GetCapacity() - 1);
  // A size reaching the line length ends one sample before it.
  fx.SetLengthInTicks(false);
  fx.SetLengthLeft(10);
  fx.SetSizeLeft(50);
  EXPECT_EQ(fx.GetSizeOffsetLeft(), 439);
  fx.SetLengthLeft(0);
  EXPECT_EQ(fx.GetLineLengthLeft(), 1);
  EXPECT_EQ(fx.GetSizeOffsetLeft(), 0);
}

// Wet-only chorus with 100 ms lines and a 6 ms size.
class ChorusEchoes : public ::testing::Test {
 protected:
  TSampleRateInfo Info{44100, 44};
  TDSPXChorus Fx;
  std::vector<float> L, R;
  void SetUp() override {
    Fx.SetRateInfo(Info);
    Fx.SetLengthLeft(100);
    Fx.SetLengthRight(100);
    Fx.SetSizeLeft(6);
    Fx.SetSizeRight(6);
    Fx.SetFeedbackLeft(0);
    Fx.SetFeedbackRight(0);
    Fx.SetLeftToRight(0);
    Fx.SetRightToLeft(0);
    Fx.SetMix(1);
    Fx.SetPan(0.5f);
    Fx.SetGain(1);
    for (int k = 0; k < TDSPXChorus::LfoCount; ++k) {
      TDSPOscillator& lfo = Fx.Lfo(static_cast<TDSPXChorus::LfoSlot>(k));
      lfo.SetWaveform(Cosine);
      lfo.SetAmplitude(0);
    }
  }
  void Run(int chunks, float left0, float right0) {
    L.clear();
    R.clear();
    for (int c = 0; c < chunks; ++c) {
      float l[Chunk] = {}, r[Chunk] = {};
      if (c == 0) {
        l[0] = left0;
        r[0] = right0;
      }
      Fx.ProcessStereoChunk(l, r);
      L.insert(L.end(), l, l + Chunk);
      R.insert(R.end(), r, r + Chunk);
    }
  }
};

TEST_F(ChorusEchoes, WithoutModulationItIsAFeedbackDelay) {
  Fx.SetFeedbackLeft(0.5f);
  Run(30, 1, 0);
  EXPECT_NEAR(L.at(264), 1, 1e-6);
  EXPECT_NEAR(L.at(528), 0.5f, 1e-6);
  EXPECT_NEAR(L.at(792), 0.25f, 1e-6);
  double rest = 0;
  for (size_t i = 0; i < L.size(); ++i)
    if (i != 264 && i != 528 && i != 792 && i != 1056) rest += std::fabs(L[i]);
  EXPECT_LT(rest, 1e-6);
  for (float v : R) EXPECT_NEAR(v, 0, 1e-12);
}

TEST_F(ChorusEchoes, CrossFeedReachesTheOtherLine) {
  Fx.SetLeftToRight(1);
  Run(10, 1, 0);
  EXPECT_NEAR(R.at(264), 1, 1e-6);
  EXPECT_NEAR(L.at(264), 1, 1e-6);
}

TEST_F(ChorusEchoes, UnitAmplitudeSwingsTheTapsAQuarterMillisecondEachWay) {
  for (int k = 0; k < TDSPXChorus::LfoCount; ++k) {
    TDSPOscillator& lfo = Fx.Lfo(static_cast<TDSPXChorus::LfoSlot>(k));
    lfo.SetAmplitude(1);
    lfo.SetFrequency(NoteToFrequency(-36) * 10);
  }
  // Impulses spread over many chunks meet the taps at many LFO phases.
  double inside = 0, outside = 0;
  int lo = 1 << 30, hi = -1;
  for (int burst = 0; burst < 40; ++burst) {
    Run(12, 1, 1);
    for (int i = 0; i < static_cast<int>(L.size()); ++i) {
      const float v = std::fabs(L[i]);
      if (v < 1e-9f) continue;
      if (i >= 264 + 33 - 1 && i <= 264 + 55 + 1) {
        inside += v;
        lo = std::min(lo, i);
        hi = std::max(hi, i);
      } else {
        outside += v;
      }
    }
  }
  EXPECT_GT(inside, 1);
  EXPECT_EQ(outside, 0);
  // The taps really move: the echoes cover much of the window.
  EXPECT_GT(hi - lo, 10);
}

TEST_F(ChorusEchoes, AmountsAreClamped) {
  Fx.SetFeedbackLeft(1.5f);
  Fx.SetLeftToRight(-3);
  Fx.SetRightToLeft(1);
  Fx.SetFeedbackRight(1);
  Run(5000, 1, 1);
  for (float v : L) ASSERT_TRUE(std::isfinite(v));
  for (float v : R) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(ChorusEchoes, LinesKeepFillingAtMixZero) {
  Fx.SetMix(0);
  Fx.SetDryGain(0.5f);
  float l[Chunk] = {}, r[Chunk] = {};
  l[0] = r[0] = 1;
  Fx.ProcessStereoChunk(l, r);
  EXPECT_FLOAT_EQ(l[0], 0.5f);
  Fx.SetMix(1);
  Run(10, 0, 0);
  // The impulse written 44 samples before this run returns 264 samples after it.
  EXPECT_NEAR(L.at(264 - Chunk), 1, 1e-6);
}

// Where every tap reads behind what the chunk writes, the chorus runs four
// samples at a time; elsewhere sample by sample. Either way the output must
// be what the sample loop of taps, feedback and cross-feed gives, to the
// bit. The reference keeps lines of its own and takes each chunk's
// modulation from what the chorus reports before and after it.
struct ChorusPathCase {
  int Rate;
  float Length, Size;     // milliseconds, both channels (the right one a little longer)
  float Amplitude;        // LFO amplitude: the tap swing in milliseconds
  float Feedback, Cross;  // both channels
  float Level;            // of the input noise
};

class ChorusAgainstSamples : public ::testing::TestWithParam<ChorusPathCase> {};

TEST_P(ChorusAgainstSamples, ChunksMatchTheSampleLoop) {
  const ChorusPathCase& c = GetParam();
  TSampleRateInfo info(c.Rate, c.Rate / 1000);
  const int n = info.ChunkSize;
  TDSPXChorus fx;
  fx.SetRateInfo(info);
  fx.SetLengthLeft(c.Length);
  fx.SetLengthRight(c.Length + 3);
  fx.SetSizeLeft(c.Size);
  fx.SetSizeRight(c.Size + 0.5f);
  fx.SetFeedbackLeft(c.Feedback);
  fx.SetFeedbackRight(-c.Feedback);
  fx.SetLeftToRight(c.Cross);
  fx.SetRightToLeft(c.Cross * 0.5f);
  fx.SetMix(0.7f);
  fx.SetPan(0.4f);
  fx.SetGain(0.9f);
  const float frequencies[4] = {3, 5, 7, 11};
  for (int k = 0; k < TDSPXChorus::LfoCount; ++k) {
    TDSPOscillator& lfo = fx.Lfo(static_cast<TDSPXChorus::LfoSlot>(k));
    lfo.SetWaveform(Cosine);
    lfo.SetAmplitude(c.Amplitude * (1 + 0.1f * k));
    lfo.SetFrequency(frequencies[k] * 10);
  }
  const int len[2] = {fx.GetLineLengthLeft(), fx.GetLineLengthRight()};
  const float size[2] = {fx.GetSizeOffsetLeft(), fx.GetSizeOffsetRight()};
  const float limit =
      FeedbackLoop::LoopGainFactor(c.Feedback, -c.Feedback * c.Cross * 0.5f, c.Feedback * c.Cross, -c.Feedback);
  const float fb[2] = {c.Feedback * limit, -c.Feedback * limit};
  std::vector<float> line[2] = {std::vector<float>(len[0], 0.0f), std::vector<float>(len[1], 0.0f)};
  int pos[2] = {0, 0};
  const auto wrap = [](float p, int length) {
    const float l = static_cast<float>(length);
    if (p < 0) {
      p += l;
      if (p < 0) p -= l * std::floor(p / l);
    } else if (p >= l) {
      p -= l;
      if (p >= l) p -= l * std::floor(p / l);
    }
    return (p >= 0 && p < l) ? p : 0.0f;
  };
  const auto read = [](const std::vector<float>& v, int length, float p) {
    const int j = std::min(static_cast<int>(p), length - 1);
    const float f = p - j;
    return (1 - f) * v[j] + f * v[j + 1 < length ? j + 1 : 0];
  };
  float before[4] = {};
  for (int chunk = 0; chunk < 300; ++chunk) {
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    // The first chunk is silence on empty lines, whatever the taps read;
    // from then on the modulation of each chunk is known.
    if (chunk > 0)
      for (int i = 0; i < n; ++i) {
        l[i] = c.Level * ConstantBuffers::Noise[(chunk * n + i) % ConstantBuffers::Length];
        r[i] = -c.Level * ConstantBuffers::Noise[(chunk * n + 7 * i + 2) % ConstantBuffers::Length];
      }
    int s = NoiseCursorValue();
    if (s < 0 || s + n > ConstantBuffers::Length) s = 0;
    const float* noise = ConstantBuffers::TinyNoise + s;
    const std::vector<float> inL = l, inR = r;
    fx.ProcessStereoChunk(l.data(), r.data());
    float after[4];
    for (int t = 0; t < 4; ++t) after[t] = fx.GetModulation(static_cast<TDSPXChorus::LfoSlot>(t));
    const float spm = static_cast<float>(info.SamplesPerMs);
    for (int i = 0; i < n; ++i) {
      const float k = i * (1.0f / n);
      float tap[4];
      for (int t = 0; t < 4; ++t) {
        const int ch = t / 2;
        const float v = before[t] + k * (after[t] - before[t]);
        tap[t] = read(line[ch], len[ch], wrap(pos[ch] - (spm * v + size[ch]), len[ch]));
      }
      const float in[2] = {inL[i], inR[i]};
      const float w[2] = {0.5f * (tap[0] + tap[1]), 0.5f * (tap[2] + tap[3])};
      const float want[2] = {w[0] * fx.WetLeft + in[0] * fx.DryLeft, w[1] * fx.WetRight + in[1] * fx.DryRight};
      if (chunk > 0) {
        ASSERT_EQ(l[i], want[0]) << "chunk " << chunk << " sample " << i;
        ASSERT_EQ(r[i], want[1]) << "chunk " << chunk << " sample " << i;
      }
      const float q = w[0] * fb[0] + (in[0] + noise[i]);
      const float sr = w[1] * fb[1] + (in[1] + noise[i]);
      line[0][pos[0]] = FeedbackLoop::SoftClip(q + sr * (c.Cross * 0.5f));
      line[1][pos[1]] = FeedbackLoop::SoftClip(sr + q * c.Cross);
      for (int ch = 0; ch < 2; ++ch)
        if (++pos[ch] >= len[ch]) pos[ch] = 0;
    }
    std::copy(after, after + 4, before);
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Taps, ChorusAgainstSamples, ::testing::Values(
    // The rack's lengths: every tap far behind the chunk.
    ChorusPathCase{44100, 100, 6, 1, 0.3f, 0.2f, 0.5f},
    // Taps inside the chunk, which read what it has just written.
    ChorusPathCase{44100, 20, 0, 0.3f, 0.5f, 0.4f, 0.5f},
    // A line hardly longer than the chunk.
    ChorusPathCase{44100, 1, 0.5f, 0.1f, 0.3f, 0.2f, 0.5f},
    // Taps that swing across the line's end and the chunk from one chunk to the next.
    ChorusPathCase{48000, 4, 1, 6, 0.4f, 0.3f, 0.5f},
    // A loud loop past the clip's knee, at a chunk length that is no multiple of four.
    ChorusPathCase{22050, 50, 8, 2, 0.9f, 0.6f, 6.0f}));
// clang-format on

}  // namespace
