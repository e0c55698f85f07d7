#include "fx/effects/DSPReverbX.h"

#include <algorithm>
#include <cmath>

#include "dsp/DSPMath.h"

namespace {

constexpr double ReferenceRate = 44100.0;
constexpr double StereoSpread = 23.0;  // extra samples on most right-bank lines
constexpr float AllPassGain = 0.7f;
constexpr float MaxSetting = 127.0f;
constexpr float MaxPreDelayFeedback = 0.985f;
constexpr float DefaultSize = 64.0f;
// log2(0.001), taken as a natural exponent: over the reverb time each comb's
// loop gain compounds to e^-9.97, about -87 dB (not the -60 dB of the usual
// definition). The reverb's tail length rests on this value, so it stays.
constexpr double DecayExponent = -9.965784284662087;

struct ModeTable {
  const char* Name;
  int Combs[TDSPReverbX::CombsPerBank];
  int AllPasses[TDSPReverbX::AllPassesPerBank];
};

// Lengths at 44100 Hz and size factor 1; mode 0 draws random lengths instead.
constexpr ModeTable Modes[TDSPReverbX::ModeCount] = {
    {"Big1", {}, {}},
    {"Big2", {3592, 3400, 3560, 3950, 3245, 2200, 3000, 400}, {910, 1100, 690, 200}},
    {"Medium1", {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617}, {225, 341, 441, 556}},
    {"Medium2", {910, 1288, 1078, 980, 1200, 778, 902, 1400}, {300, 178, 420, 800}},
    {"Medium3", {2610, 2600, 2560, 2550, 2345, 2100, 2000, 2400}, {700, 1000, 600, 1800}},
    {"Medium4", {610, 3600, 560, 1550, 545, 2500, 1000, 3000}, {500, 1490, 480, 1024}},
    {"Small", {910, 900, 890, 880, 870, 880, 890, 900}, {200, 174, 200, 226}},
};

// Random lengths of mode 0: base + TruncToInt(r * range).
constexpr double RandomCombBase = 800, RandomCombRange = 1400;
constexpr double RandomAllPassBase = 500, RandomAllPassRange = 500;

double RandomFraction() {
  const int q = static_cast<int>(100000.0 * Random::Uniform());
  return q / 100001.0;
}

}  // namespace

const char* TDSPReverbX::ModeName(int mode) { return mode >= 0 && mode < ModeCount ? Modes[mode].Name : ""; }

TDSPReverbX::TDSPReverbX() {
  for (auto& f : Filters) f = std::make_unique<TDSPMultiFilter>();
}

TDSPReverbX::~TDSPReverbX() = default;

void TDSPReverbX::SetRateInfo(TSampleRateInfo& info) {
  TDSPStereoEffect::SetRateInfo(info);
  for (auto& f : Filters) f->SetRateInfo(info);
}

void TDSPReverbX::RateChanged() {
  TDSPStereoEffect::RateChanged();
  Mono.assign(WetBufferLeft.size(), 0.0f);
  CombScratch.assign(CombCount * static_cast<size_t>(std::max<int>(RateInfo->ChunkSize, 0)), 0.0f);
  // Room for the largest size; should the system not have it, for sizes up
  // to the default, and the lengths are held to what there is.
  if (!ReserveLines(MaxSizeFactor())) ReserveLines(1.0f);
  SetPreDelay(PreDelaySetting);
  RebuildLines();
}

bool TDSPReverbX::ReserveLines(float sizeFactor) {
  const double rate = RateInfo->SampleRate;
  auto capacity = [&](double base, bool spread) {
    double c = base * sizeFactor;
    if (spread) c += StereoSpread;
    c = rate * c / ReferenceRate;
    return std::max(TruncToInt(c), MinLineLength) + 1;
  };
  size_t total = 0;
  for (int i = 0; i < CombCount; ++i) {
    double base = RandomCombBase + RandomCombRange;
    for (const ModeTable& m : Modes) base = std::max<double>(base, m.Combs[i % CombsPerBank]);
    LineCapacity[i] = capacity(base, i >= CombsPerBank);
    total += static_cast<size_t>(LineCapacity[i]);
  }
  for (int j = 0; j < AllPassCount; ++j) {
    double base = RandomAllPassBase + RandomAllPassRange;
    for (const ModeTable& m : Modes) base = std::max<double>(base, m.AllPasses[j % AllPassesPerBank]);
    LineCapacity[CombCount + j] = capacity(base, j >= AllPassesPerBank);
    total += static_cast<size_t>(LineCapacity[CombCount + j]);
  }
  // The longest pre-delay: (50 ms)^2 - 1 at the top of the setting.
  LineCapacity[CombCount + AllPassCount] = TruncToInt(rate * (50.0 * 50.0 - 1) / 1000) + 1;
  total += static_cast<size_t>(LineCapacity[CombCount + AllPassCount]);
  const bool ok = Lines.Allocate(total);
  AttachLines();
  return ok;
}

void TDSPReverbX::AttachLines() {
  float* p = Lines.Data();
  auto next = [&](int capacity) {
    float* line = p;
    if (p) p += capacity;
    return line;
  };
  for (int i = 0; i < CombCount; ++i) Combs[i].Line.Attach(next(LineCapacity[i]), LineCapacity[i]);
  for (int j = 0; j < AllPassCount; ++j)
    AllPasses[j].Line.Attach(next(LineCapacity[CombCount + j]), LineCapacity[CombCount + j]);
  PreDelayLine.Attach(next(LineCapacity[CombCount + AllPassCount]), LineCapacity[CombCount + AllPassCount]);
}

void TDSPReverbX::ReturnLinePages() {
  bool written = PreDelayLine.Dirty > 0;
  for (const auto& c : Combs) written = written || c.Line.Dirty > 0;
  for (const auto& a : AllPasses) written = written || a.Line.Dirty > 0;
  if (!written) return;
  if (!Lines.Allocate(Lines.Size())) std::fill(std::begin(LineCapacity), std::end(LineCapacity), 0);
  AttachLines();
  for (auto& c : Combs) c.Length = std::min(c.Length, std::max(c.Line.Capacity, 1));
  for (auto& a : AllPasses) a.Length = std::min(a.Length, std::max(a.Line.Capacity, 1));
  SetPreDelay(PreDelaySetting);
  ClearState();
}

void TDSPReverbX::ReleaseResources() {
  std::vector<float>().swap(Mono);
  std::vector<float>().swap(CombScratch);
  Lines.Free();
  AttachLines();
  PreDelayLength = 0;
  TDSPStereoEffect::ReleaseResources();
}

void TDSPReverbX::ClearResources() {
  Mono.clear();
  TDSPStereoEffect::ClearResources();
}

void TDSPReverbX::SetTime(float t) {
  // Below 0 the reverb time would reach zero and then turn negative, which
  // makes the comb gains exceed 1.
  ClampSingle(t, 0.0f, MaxSetting);
  Time = t;
  const double seconds = Power(60, t / MaxSetting) - 0.97;
  const double rate = RateInfo->SampleRate;
  for (auto& c : Combs) c.Gain = static_cast<float>(-std::exp(DecayExponent * c.Length / (rate * seconds)));
}

void TDSPReverbX::SetDamp(float d) {
  ClampSingle(d, 0.0f, MaxSetting);
  Damp = d;
  const float a = 1 - Damp / MaxSetting;
  DampCoefficient = a * a;
}

void TDSPReverbX::SetPreDelay(float p) {
  ClampSingle(p, 0.0f, MaxSetting);
  PreDelaySetting = p;
  const double root = 50.0 * p / MaxSetting;
  PreDelayLength = TruncToInt(RateInfo->SampleRate * (root * root - 1) / 1000);
  // A new length starts from silence; the old samples are zeroed as the
  // position reaches them.
  PreDelayPosition = 0;
  PreDelayLine.ClearLazily();
}

bool TDSPReverbX::PreDelayOn() const { return PreDelayLength >= 2 && PreDelayLength <= PreDelayLine.Capacity; }

void TDSPReverbX::SetPreDelayFeedback(float x) {
  ClampSingle(x, -MaxPreDelayFeedback, MaxPreDelayFeedback);
  PreDelayFeedback = x;
}

void TDSPReverbX::SetMode(int m) {
  Mode = static_cast<uint8_t>(std::clamp(m, 0, ModeCount - 1));
  RebuildLines();
  ClearState();
}

const char* TDSPReverbX::PlayedModeName(int mode) { return ModeName(std::clamp(mode, 0, ModeCount - 1)); }

void TDSPReverbX::SetSize(float s) {
  if (s == 0) s = DefaultSize;
  ClampSingle(s, 1.0f, MaxSetting);
  Size = s;
  float a = (s - DefaultSize) / DefaultSize;
  if (a > 0) a = 2 * a;
  SizeFactor = Power(10, a);
  SetMode(Mode);
}

float TDSPReverbX::MaxSizeFactor() {
  constexpr float a = (MaxSetting - DefaultSize) / DefaultSize;
  return Power(10, 2 * a);
}

int TDSPReverbX::ScaledLength(double base, bool spread) const {
  double c = base * SizeFactor;
  if (spread) c += StereoSpread;
  c = RateInfo->SampleRate * c / ReferenceRate;
  if (c < MinLineLength) c = MinLineLength;
  return TruncToInt(c);
}

// The lines hold every mode at every size, so a size or mode automated on
// the audio thread only sets lengths; the old samples are zeroed lazily.
void TDSPReverbX::RebuildLines() {
  const ModeTable& table = Modes[Mode];
  for (int i = 0; i < CombCount; ++i) {
    const double base =
        Mode == 0 ? RandomCombBase + TruncToInt(RandomFraction() * RandomCombRange) : table.Combs[i % CombsPerBank];
    Comb& c = Combs[i];
    c.Length = std::min(ScaledLength(base, i > CombsPerBank), std::max(c.Line.Capacity, 1));
    c.Position = 0;
    c.State = 0;
    c.Line.ClearLazily();
  }
  for (int j = 0; j < AllPassCount; ++j) {
    const double base = Mode == 0 ? RandomAllPassBase + TruncToInt(RandomFraction() * RandomAllPassRange)
                                  : table.AllPasses[j % AllPassesPerBank];
    AllPass& a = AllPasses[j];
    a.Length = std::min(ScaledLength(base, j > AllPassesPerBank), std::max(a.Line.Capacity, 1));
    a.Position = 0;
    a.Line.ClearLazily();
  }
  SetTime(Time);
}

// Every line restarts at position 0, which on silent lines sounds the same
// as going on from where it was, and forgets lazily: a clear on the audio
// thread (a mode change, all sound off) costs at most a chunk per line per
// chunk, however long the lines were.
void TDSPReverbX::ClearState() {
  for (auto& c : Combs) {
    c.State = 0;
    c.Position = 0;
    c.Line.ClearLazily();
  }
  for (auto& a : AllPasses) {
    a.Position = 0;
    a.Line.ClearLazily();
  }
  PreDelayPosition = 0;
  PreDelayLine.ClearLazily();
}

namespace {
// Two combs per pass over the chunk: each comb's recursion is a chain of
// dependent multiplies, and running two side by side lets them overlap.
// The sums into out keep the comb order, so the result is that of one comb
// after the other.
template <int Count>
void RunCombs(TDSPReverbX::Comb* const (&combs)[Count], const float* mono, float* out, int n, float d) {
  const float keep = 1 - d;
  float* line[Count];
  int pos[Count], length[Count];
  float gain[Count], state[Count];
  for (int u = 0; u < Count; ++u) {
    combs[u]->Line.Prepare(combs[u]->Position, n, combs[u]->Length);
    line[u] = combs[u]->Line.Data;
    pos[u] = combs[u]->Position;
    length[u] = combs[u]->Length;
    gain[u] = combs[u]->Gain;
    state[u] = combs[u]->State;
  }
  for (int k = 0; k < n; ++k) {
    float sum = out[k];
    for (int u = 0; u < Count; ++u) {
      state[u] = keep * (line[u][pos[u]] * gain[u]) + d * state[u];
      line[u][pos[u]] = mono[k] + state[u];
      sum += state[u];
      if (++pos[u] >= length[u]) pos[u] = 0;
    }
    out[k] = sum;
  }
  for (int u = 0; u < Count; ++u) {
    combs[u]->Position = pos[u];
    combs[u]->State = state[u];
  }
}
}  // namespace

void TDSPReverbX::RunCombBank(int bank, float* out, int n) {
  const float* mono = Mono.data();
  // Unit by unit (here two at a time) over the whole chunk, so the lines stay in cache.
  for (int u = bank * CombsPerBank; u < (bank + 1) * CombsPerBank; u += 2) {
    Comb* const pair[2] = {&Combs[u], &Combs[u + 1]};
    RunCombs(pair, mono, out, n, DampCoefficient);
  }
}

namespace {
// A stretch of an all-pass whose samples are all read before any is
// written in this chunk, four samples at a time; each lane takes the steps
// of the per-sample loop.
void AllPassStretch(float* line, float* out, int count) {
  int k = 0;
#ifdef TALVARA_SSE2_ROUNDING
  const __m128 g = _mm_set1_ps(AllPassGain);
  for (; k + 4 <= count; k += 4) {
    const __m128 v = _mm_loadu_ps(line + k);
    const __m128 w = _mm_add_ps(_mm_mul_ps(g, v), _mm_loadu_ps(out + k));
    _mm_storeu_ps(line + k, w);
    _mm_storeu_ps(out + k, _mm_sub_ps(v, _mm_mul_ps(g, w)));
  }
#endif
  for (; k < count; ++k) {
    const float v = line[k];
    line[k] = AllPassGain * v + out[k];
    out[k] = v - AllPassGain * line[k];
  }
}

// A stretch of the pre-delay whose samples are all read before any is
// written in this chunk, four samples at a time; each lane takes the steps of
// the per-sample loop.
void PreDelayStretch(float* line, const float* left, const float* right, const float* noise, float* mono, int count,
                     float feedback) {
  int i = 0;
#ifdef TALVARA_SSE2_ROUNDING
  const __m128 half = _mm_set1_ps(0.5f), fb = _mm_set1_ps(feedback);
  for (; i + 4 <= count; i += 4) {
    const __m128 e = _mm_loadu_ps(noise + i);
    const __m128 x = _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(left + i), _mm_loadu_ps(right + i)), half), e);
    const __m128 y = _mm_loadu_ps(line + i);
    _mm_storeu_ps(mono + i, y);
    _mm_storeu_ps(line + i, _mm_add_ps(_mm_add_ps(_mm_mul_ps(y, fb), x), e));
  }
#endif
  for (; i < count; ++i) {
    const float x = (left[i] + right[i]) * 0.5f + noise[i];
    const float y = line[i];
    mono[i] = y;
    line[i] = y * feedback + x + noise[i];
  }
}

#ifdef TALVARA_SSE2_ROUNDING
// One bank's four all-passes over the chunk in one pass, four samples at a
// time: each block of the bank's output goes through the all-passes in turn
// while it is in a register. Every line is no shorter than the chunk, so each
// position is read before it is written; line a wraps after first[a] samples.
// The chunk is cut where any line wraps, so inside a stretch each line is
// read straight on; a stretch's last samples short of a block go one by one.
void AllPassBank(float* const* lines, const int* first, const int* pos, float* out, int n) {
  constexpr int Count = TDSPReverbX::AllPassesPerBank;
  int cuts[Count + 2];
  int cutCount = 0;
  cuts[cutCount++] = 0;
  for (int a = 0; a < Count; ++a) {
    if (first[a] <= 0 || first[a] >= n) continue;
    // In order as they come in.
    int at = cutCount++;
    for (; cuts[at - 1] > first[a]; --at) cuts[at] = cuts[at - 1];
    cuts[at] = first[a];
  }
  cuts[cutCount++] = n;
  const __m128 g = _mm_set1_ps(AllPassGain);
  for (int c = 0; c + 1 < cutCount; ++c) {
    const int from = cuts[c], to = cuts[c + 1];
    // Sample k of the stretch is line[a][offset[a] + k].
    float* line[Count];
    int offset[Count];
    for (int a = 0; a < Count; ++a) {
      line[a] = lines[a];
      offset[a] = from < first[a] ? pos[a] : -first[a];
    }
    int k = from;
    for (; k + 4 <= to; k += 4) {
      __m128 x = _mm_loadu_ps(out + k);
      for (int a = 0; a < Count; ++a) {
        float* p = line[a] + (offset[a] + k);
        const __m128 v = _mm_loadu_ps(p);
        const __m128 w = _mm_add_ps(_mm_mul_ps(g, v), x);
        _mm_storeu_ps(p, w);
        x = _mm_sub_ps(v, _mm_mul_ps(g, w));
      }
      _mm_storeu_ps(out + k, x);
    }
    for (; k < to; ++k) {
      float x = out[k];
      for (int a = 0; a < Count; ++a) {
        float* p = line[a] + (offset[a] + k);
        const float v = *p;
        *p = AllPassGain * v + x;
        x = v - AllPassGain * *p;
      }
      out[k] = x;
    }
  }
}
#endif
}  // namespace

void TDSPReverbX::RunAllPasses(int bank, float* out, int n) {
#ifdef TALVARA_SSE2_ROUNDING
  {
    float* lines[AllPassesPerBank];
    int first[AllPassesPerBank], pos[AllPassesPerBank];
    bool fits = n > 0;
    for (int u = 0; u < AllPassesPerBank && fits; ++u) {
      const AllPass& a = AllPasses[bank * AllPassesPerBank + u];
      fits = a.Length >= n && a.Position >= 0 && a.Position < a.Length && a.Length <= a.Line.Capacity;
    }
    if (fits) {
      for (int u = 0; u < AllPassesPerBank; ++u) {
        AllPass& a = AllPasses[bank * AllPassesPerBank + u];
        a.Line.Prepare(a.Position, n, a.Length);
        lines[u] = a.Line.Data;
        pos[u] = a.Position;
        first[u] = std::min(n, a.Length - a.Position);
      }
      AllPassBank(lines, first, pos, out, n);
      for (int u = 0; u < AllPassesPerBank; ++u) {
        AllPass& a = AllPasses[bank * AllPassesPerBank + u];
        a.Position += n;
        if (a.Position >= a.Length) a.Position -= a.Length;
      }
      return;
    }
  }
#endif
  for (int u = bank * AllPassesPerBank; u < (bank + 1) * AllPassesPerBank; ++u) {
    AllPass& a = AllPasses[u];
    a.Line.Prepare(a.Position, n, a.Length);
    float* line = a.Line.Data;
    const int length = a.Length;
    int pos = a.Position;
    // A line no shorter than the chunk holds each position once in it, so
    // the chunk splits into two stretches at the wrap.
    if (length >= n && pos >= 0 && pos < length && length <= a.Line.Capacity) {
      const int first = std::min(n, length - pos);
      AllPassStretch(line + pos, out, first);
      AllPassStretch(line, out + first, n - first);
      pos += n;
      if (pos >= length) pos -= length;
      a.Position = pos;
      continue;
    }
    for (int k = 0; k < n; ++k) {
      const float v = line[pos];
      line[pos] = AllPassGain * v + out[k];
      out[k] = v - AllPassGain * line[pos];
      if (++pos >= length) pos = 0;
    }
    a.Position = pos;
  }
}

#ifdef TALVARA_SSE2_ROUNDING
// All sixteen combs of both banks at once, four to a register, so the
// recursions of the combs overlap instead of waiting on one another. It
// takes combs no shorter than the chunk: each reads the samples it will
// overwrite in this chunk before any is written, so the reads can all come
// first, comb by comb (loads that wait on nothing, so the lines' cache misses
// overlap). Then four samples of four combs at a time go through a 4x4
// transpose, so that the recursion steps from sample to sample with one comb
// per lane, and back, into the rows and the bank sums; last, each comb's row
// goes into its line. Per comb and sample the arithmetic is that of RunCombs,
// and the sums add the combs in bank order, so the result is the same to the
// bit.
bool TDSPReverbX::RunCombsSideBySide(float* outL, float* outR, int n) {
  if (n < 1 || CombScratch.size() < static_cast<size_t>(CombCount) * n) return false;
  for (const Comb& c : Combs)
    if (c.Length < n || c.Length > c.Line.Capacity || c.Position < 0 || c.Position >= c.Length) return false;
  constexpr int Groups = CombCount / 4;
  const float d = DampCoefficient;
  const float keep = 1 - d;
  float* const rows = CombScratch.data();
  float state[CombCount];
  for (int u = 0; u < CombCount; ++u) {
    Comb& c = Combs[u];
    c.Line.Prepare(c.Position, n, c.Length);
    const float* line = c.Line.Data;
    const float g = c.Gain;
    float* r = rows + static_cast<size_t>(u) * n;
    const int first = std::min(n, c.Length - c.Position);
    const float* from = line + c.Position;
    for (int k = 0; k < first; ++k) r[k] = keep * (from[k] * g);
    for (int k = first; k < n; ++k) r[k] = keep * (line[k - first] * g);
    state[u] = c.State;
  }
  const __m128 damp = _mm_set1_ps(d);
  __m128 states[Groups];
  for (int g = 0; g < Groups; ++g) states[g] = _mm_loadu_ps(state + 4 * g);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    __m128 sum[2] = {_mm_loadu_ps(outL + k), _mm_loadu_ps(outR + k)};
    for (int g = 0; g < Groups; ++g) {
      float* row = rows + static_cast<size_t>(4 * g) * n + k;
      __m128 a = _mm_loadu_ps(row);
      __m128 b = _mm_loadu_ps(row + n);
      __m128 e = _mm_loadu_ps(row + 2 * n);
      __m128 f = _mm_loadu_ps(row + 3 * n);
      _MM_TRANSPOSE4_PS(a, b, e, f);
      __m128 s = states[g];
      s = _mm_add_ps(a, _mm_mul_ps(damp, s));
      a = s;
      s = _mm_add_ps(b, _mm_mul_ps(damp, s));
      b = s;
      s = _mm_add_ps(e, _mm_mul_ps(damp, s));
      e = s;
      s = _mm_add_ps(f, _mm_mul_ps(damp, s));
      f = s;
      states[g] = s;
      _MM_TRANSPOSE4_PS(a, b, e, f);
      _mm_storeu_ps(row, a);
      _mm_storeu_ps(row + n, b);
      _mm_storeu_ps(row + 2 * n, e);
      _mm_storeu_ps(row + 3 * n, f);
      __m128& bank = sum[g / (Groups / 2)];
      bank = _mm_add_ps(bank, a);
      bank = _mm_add_ps(bank, b);
      bank = _mm_add_ps(bank, e);
      bank = _mm_add_ps(bank, f);
    }
    _mm_storeu_ps(outL + k, sum[0]);
    _mm_storeu_ps(outR + k, sum[1]);
  }
  for (int g = 0; g < Groups; ++g) _mm_storeu_ps(state + 4 * g, states[g]);
  // The samples short of a block, one by one.
  for (; k < n; ++k) {
    float sumL = outL[k], sumR = outR[k];
    for (int u = 0; u < CombCount; ++u) {
      float& r = rows[static_cast<size_t>(u) * n + k];
      state[u] = r + d * state[u];
      r = state[u];
      (u < CombsPerBank ? sumL : sumR) += state[u];
    }
    outL[k] = sumL;
    outR[k] = sumR;
  }
  const float* mono = Mono.data();
  for (int u = 0; u < CombCount; ++u) {
    Comb& c = Combs[u];
    float* line = c.Line.Data;
    const float* st = rows + static_cast<size_t>(u) * n;
    const int first = std::min(n, c.Length - c.Position);
    float* to = line + c.Position;
    for (int j = 0; j < first; ++j) to[j] = mono[j] + st[j];
    for (int j = first; j < n; ++j) line[j - first] = mono[j] + st[j];
    c.State = state[u];
    c.Position += n;
    if (c.Position >= c.Length) c.Position -= c.Length;
  }
  return true;
}
#else
bool TDSPReverbX::RunCombsSideBySide(float*, float*, int) { return false; }
#endif

void TDSPReverbX::ProcessStereoChunk(float* left, float* right) {
  const int n = ChunkLength();
  // Without lines (the system had no room for them) the input passes unchanged.
  if (n == 0 || Combs[0].Line.Empty()) return;
  const float* noise = TakeNoise();
  float* mono = Mono.data();
  if (PreDelayOn() && PreDelayLength >= n && PreDelayPosition >= 0 && PreDelayPosition < PreDelayLength) {
    // A line no shorter than the chunk holds each position once in it: the
    // chunk splits into two stretches at the wrap, each read before written.
    PreDelayLine.Prepare(PreDelayPosition, n, PreDelayLength);
    float* line = PreDelayLine.Data;
    const int first = std::min(n, PreDelayLength - PreDelayPosition);
    PreDelayStretch(line + PreDelayPosition, left, right, noise, mono, first, PreDelayFeedback);
    PreDelayStretch(line, left + first, right + first, noise + first, mono + first, n - first, PreDelayFeedback);
    PreDelayPosition += n;
    if (PreDelayPosition >= PreDelayLength) PreDelayPosition -= PreDelayLength;
  } else if (PreDelayOn()) {
    PreDelayLine.Prepare(PreDelayPosition, n, PreDelayLength);
    float* line = PreDelayLine.Data;
    int pos = PreDelayPosition;
    for (int i = 0; i < n; ++i) {
      const float x = (left[i] + right[i]) * 0.5f + noise[i];
      const float y = line[pos];
      mono[i] = y;
      line[pos] = y * PreDelayFeedback + x + noise[i];
      if (++pos >= PreDelayLength) pos = 0;
    }
    PreDelayPosition = pos;
  } else {
    for (int i = 0; i < n; ++i) mono[i] = (left[i] + right[i]) * 0.5f + noise[i];
  }
  if (Filter1On) Filters[0]->ProcessChunk(mono);
  if (Filter2On) Filters[1]->ProcessChunk(mono);

  float* wl = WetBufferLeft.data();
  float* wr = WetBufferRight.data();
  std::fill(wl, wl + n, 0.0f);
  std::fill(wr, wr + n, 0.0f);
  if (!RunCombsSideBySide(wl, wr, n)) {
    RunCombBank(0, wl, n);
    RunCombBank(1, wr, n);
  }
  RunAllPasses(0, wl, n);
  RunAllPasses(1, wr, n);
  for (int i = 0; i < n; ++i) {
    left[i] = left[i] * DryLeft + wl[i] * WetLeft;
    right[i] = right[i] * DryRight + wr[i] * WetRight;
  }
}
