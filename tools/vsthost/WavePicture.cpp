/*
 * Draws two channels of samples into an RGB pixel buffer. Draw creates the canvas, prints the
 * title line and then has three functions each frame a fixed rectangle and add its axes and data;
 * later strokes overwrite earlier ones, so the drawing order decides what stays visible. Both
 * spectral plots analyse half the sum of the channels through a Hann window and scale it so that a
 * full-scale sine reads 0 dB. Their frequency axes run logarithmically from 20 Hz to half the
 * sample rate, which therefore has to be above 40 Hz.
 */
#include "WavePicture.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

#include "Fft.h"
#include "PlotFont.h"

namespace WavePicture {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double LowestHz = 20;
constexpr double GridDb = 20;
// The spectrogram's level range: from its floor (dark) to full scale (bright).
constexpr double SpectrogramFloorDb = -100;
// Half of FftSize, trading frequency detail for time detail: at 44100 Hz a frame lasts about 46 ms
// and a bin is about 21.5 Hz wide.
constexpr int SpectrogramFft = 2048;

struct TColour {
  uint8_t R, G, B;
};
constexpr TColour Background{18, 20, 26};
constexpr TColour PlotBackground{26, 29, 37};
constexpr TColour Grid{52, 56, 68};
constexpr TColour Axis{150, 155, 170};
constexpr TColour Text{215, 220, 230};
constexpr TColour LeftWave{96, 200, 255};
constexpr TColour RightWave{255, 170, 90};
constexpr TColour SpectrumFill{70, 150, 110};
constexpr TColour SpectrumLine{150, 240, 180};

// A plot's area inside the picture, in pixels.
struct TRect {
  int X, Y, W, H;
};
// Title on top; waveform above the mean spectrum on the left, the spectrogram on the right.
constexpr TRect TitleArea{0, 0, Width, 40};
// The gaps to the left of and below the plots hold tick labels and axis names. Those are placed
// relative to the rectangle, so moving or growing one needs the same room around it.
constexpr TRect WaveArea{70, 64, 600, 250};
constexpr TRect SpectrumArea{70, 380, 600, 290};
constexpr TRect SpectrogramArea{760, 64, 460, 606};

class TCanvas {
 public:
  TCanvas(int w, int h) : W(w), H(h), Rgb(size_t(w) * size_t(h) * 3) { Fill({0, 0, w, h}, Background); }
  void Put(int x, int y, TColour c) {
    // Pixels outside the picture are dropped here, so the other drawing methods need no bounds
    // checks of their own.
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    uint8_t* p = &Rgb[(size_t(y) * size_t(W) + size_t(x)) * 3];
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
  }
  void Fill(TRect r, TColour c) {
    for (int y = r.Y; y < r.Y + r.H; ++y)
      for (int x = r.X; x < r.X + r.W; ++x) Put(x, y, c);
  }
  // Both ends are included and may come in either order; equal ends still draw one pixel.
  void VLine(int x, int y0, int y1, TColour c) {
    if (y0 > y1) std::swap(y0, y1);
    for (int y = y0; y <= y1; ++y) Put(x, y, c);
  }
  void HLine(int y, int x0, int x1, TColour c) {
    for (int x = x0; x <= x1; ++x) Put(x, y, c);
  }
  // Text at (x, y) = its top left corner; scale 1 or 2. Answers the width drawn.
  int Print(int x, int y, const std::string& s, TColour c, int scale = 1) {
    for (size_t i = 0; i < s.size(); ++i) {
      // Each glyph row is a bit mask in which 0x10 is the leftmost column.
      const uint8_t* g = PlotFont::Glyph(s[i]);
      for (int row = 0; row < PlotFont::GlyphHeight; ++row)
        for (int col = 0; col < PlotFont::GlyphWidth; ++col)
          if (g[row] & (0x10 >> col))
            for (int dy = 0; dy < scale; ++dy)
              for (int dx = 0; dx < scale; ++dx)
                Put(x + int(i) * PlotFont::Advance * scale + col * scale + dx, y + row * scale + dy, c);
    }
    return TextWidth(s, scale);
  }
  // Text turned a quarter to the left, reading upwards, its middle at (x, yMiddle).
  void PrintUp(int x, int yMiddle, const std::string& s, TColour c) {
    // Glyph rows become x and glyph columns become decreasing y, so the text starts half its width
    // below the middle and climbs from there.
    const int y0 = yMiddle + TextWidth(s, 1) / 2;
    for (size_t i = 0; i < s.size(); ++i) {
      const uint8_t* g = PlotFont::Glyph(s[i]);
      for (int row = 0; row < PlotFont::GlyphHeight; ++row)
        for (int col = 0; col < PlotFont::GlyphWidth; ++col)
          if (g[row] & (0x10 >> col)) Put(x + row, y0 - int(i) * PlotFont::Advance - col, c);
    }
  }
  static int TextWidth(const std::string& s, int scale) { return int(s.size()) * PlotFont::Advance * scale; }
  int W, H;
  std::vector<uint8_t> Rgb;
};

std::string Number(double v) {
  char buf[32];
  // The tolerance hides the drift of ticks made by repeated addition: ten steps of 0.1 add up to
  // slightly less than 1 and still print as "1".
  if (std::abs(v - std::round(v)) < 1e-9)
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string HzText(double hz) { return hz >= 1000 ? Number(hz / 1000) + "K" : Number(hz); }

// A step for about `count` grid lines over `span` seconds: 1, 2 or 5 times a power of ten.
double NiceStep(double span, int count) {
  // For 10 seconds and a count of 8, raw is 1.25 and power is 1, so the step is 2. For 3 seconds
  // raw is 0.375 and power is 0.1, which gives 0.5.
  const double raw = span / count, power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * power) return m * power;
  return 10 * power;
}

// The axis lines lie one pixel outside the rectangle, so data drawn up to its edges doesn't
// overwrite them.
void Frame(TCanvas& c, TRect r) {
  c.Fill(r, PlotBackground);
  c.HLine(r.Y + r.H, r.X - 1, r.X + r.W, Axis);
  c.VLine(r.X - 1, r.Y, r.Y + r.H, Axis);
}

// Time ticks and their labels under a plot, and the axis name.
void TimeAxis(TCanvas& c, TRect r, double seconds) {
  // A zero length would put zero into the logarithm of NiceStep and into the division below.
  if (seconds <= 0) return;
  const double step = NiceStep(seconds, 8);
  // The small allowance keeps the tick at the very end when the added steps overshoot it by a
  // rounding error.
  for (double t = 0; t <= seconds + 1e-9; t += step) {
    const int x = r.X + int(std::lround(t / seconds * (r.W - 1)));
    c.VLine(x, r.Y, r.Y + r.H - 1, Grid);
    c.VLine(x, r.Y + r.H, r.Y + r.H + 4, Axis);
    const std::string s = Number(t);
    c.Print(x - TCanvas::TextWidth(s, 1) / 2, r.Y + r.H + 7, s, Text);
  }
  const std::string name = "TIME (S)";
  c.Print(r.X + r.W / 2 - TCanvas::TextWidth(name, 1) / 2, r.Y + r.H + 20, name, Axis);
}

const double FrequencyTicks[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

void DrawWaves(TCanvas& c, const std::vector<float>& left, const std::vector<float>& right, double seconds) {
  const TRect r = WaveArea;
  Frame(c, r);
  TimeAxis(c, r, seconds);
  // Two lanes, left channel above the right, each from -1 to +1 (0 dBFS).
  const int laneH = r.H / 2;
  const std::vector<float>* channels[2] = {&left, &right};
  const TColour colours[2] = {LeftWave, RightWave};
  const char* names[2] = {"L", "R"};
  for (int lane = 0; lane < 2; ++lane) {
    const int top = r.Y + lane * laneH, mid = top + laneH / 2;
    // With lanes 125 pixels high this is 62 - 9 = 53 pixels from the middle to full scale, which
    // leaves a margin between the two channels.
    const double half = laneH / 2 - 9;
    c.HLine(mid, r.X, r.X + r.W - 1, Grid);
    c.HLine(top + laneH - 1, r.X, r.X + r.W - 1, Grid);
    for (double v : {1.0, 0.0, -1.0}) {
      const int y = mid - int(std::lround(v * half));
      c.HLine(y, r.X - 5, r.X - 1, Axis);
      const std::string s = v > 0 ? "+1" : v < 0 ? "-1" : "0";
      c.Print(r.X - 8 - TCanvas::TextWidth(s, 1), y - 3, s, Text);
    }
    c.Print(r.X + 4, top + 4, names[lane], colours[lane]);
    const std::vector<float>& s = *channels[lane];
    if (s.empty()) continue;
    for (int x = 0; x < r.W; ++x) {
      // Each column covers the samples from a up to b. With 60000 samples and 600 columns that is
      // 100 each; with 300 samples b is forced to a + 1, so each sample fills two columns instead
      // of leaving gaps.
      const size_t a = s.size() * size_t(x) / size_t(r.W);
      const size_t b = std::max(a + 1, s.size() * size_t(x + 1) / size_t(r.W));
      // Starting both at 0 makes each bar touch the middle line, even where all its samples have
      // the same sign.
      float lo = 0, hi = 0;
      for (size_t i = a; i < b && i < s.size(); ++i) {
        // Samples beyond full scale are cut to the lane's range, and NaN or infinity is drawn as
        // silence.
        const float v = std::isfinite(s[i]) ? std::clamp(s[i], -1.0f, 1.0f) : 0.0f;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      c.VLine(r.X + x, mid - int(std::lround(hi * half)), mid - int(std::lround(lo * half)), colours[lane]);
    }
  }
  c.PrintUp(r.X - 60, r.Y + r.H / 2, "LEVEL (FULL SCALE)", Axis);
  c.Print(r.X, r.Y - 14, "WAVEFORM", Text);
}

void DrawSpectrum(TCanvas& c, const std::vector<float>& left, const std::vector<float>& right, double sampleRate) {
  const TRect r = SpectrumArea;
  Frame(c, r);
  const double nyquist = sampleRate / 2;
  const double span = std::log(nyquist / LowestHz);
  // Equal frequency ratios take equal widths: at 44100 Hz, 1000 Hz lies about 56% of the way
  // across.
  auto xOf = [&](double hz) { return r.X + int(std::lround(std::log(hz / LowestHz) / span * (r.W - 1))); };
  // 0 dB is the top row and FloorDb the bottom one; -60 dB lands 145 rows down, halfway.
  auto yOf = [&](double dB) { return r.Y + int(std::lround(-dB / -FloorDb * (r.H - 1))); };
  for (double dB = 0; dB >= FloorDb; dB -= GridDb) {
    const int y = yOf(dB);
    c.HLine(y, r.X, r.X + r.W - 1, Grid);
    c.HLine(y, r.X - 5, r.X - 1, Axis);
    const std::string s = Number(dB);
    c.Print(r.X - 8 - TCanvas::TextWidth(s, 1), y - 3, s, Text);
  }
  for (double hz : FrequencyTicks) {
    // The ticks ascend, so the first one at or past the end of the axis finishes the loop.
    if (hz >= nyquist) break;
    const int x = xOf(hz);
    c.VLine(x, r.Y, r.Y + r.H - 1, Grid);
    c.VLine(x, r.Y + r.H, r.Y + r.H + 4, Axis);
    const std::string s = HzText(hz);
    c.Print(x - TCanvas::TextWidth(s, 1) / 2, r.Y + r.H + 7, s, Text);
  }
  const std::string name = "FREQUENCY (HZ)";
  c.Print(r.X + r.W / 2 - TCanvas::TextWidth(name, 1) / 2, r.Y + r.H + 20, name, Axis);
  c.PrintUp(r.X - 50, r.Y + r.H / 2, "LEVEL (DB)", Axis);
  c.Print(r.X, r.Y - 14, "AVERAGE SPECTRUM", Text);

  const std::vector<double> db = MeanSpectrumDb(left, right);
  const double binHz = sampleRate / FftSize;
  int prevY = -1;
  for (int x = 0; x < r.W; ++x) {
    // The loudest bin under each column, so narrow partials stay visible.
    const double f0 = LowestHz * std::exp(span * x / r.W), f1 = LowestHz * std::exp(span * (x + 1) / r.W);
    // At the low end a column is narrower than a bin, so at least one bin is taken. At 44100 Hz
    // column 0 spans about 20 to 20.2 Hz with bins of 10.8 Hz, and reads bin 1 alone.
    const size_t k0 = size_t(std::floor(f0 / binHz)), k1 = std::max(k0 + 1, size_t(std::ceil(f1 / binHz)));
    double best = FloorDb;
    for (size_t k = k0; k < k1 && k < db.size(); ++k) best = std::max(best, db[k]);
    // Levels above 0 dB are held at the top row, as yOf would place them above the plot.
    const int y = yOf(std::min(0.0, best));
    c.VLine(r.X + x, y, r.Y + r.H - 1, SpectrumFill);
    // Each stroke starts at the previous column's height, which keeps the curve unbroken on steep
    // slopes; -1 marks the first column, which has none.
    c.VLine(r.X + x, prevY < 0 ? y : prevY, y, SpectrumLine);
    prevY = y;
  }
}

// Dark blue through red to yellow-white as the level rises from the floor to 0 dB.
TColour Heat(double dB) {
  // Maps the floor to 0 and 0 dB to 1. At -50 dB t is 0.5, which gives red 0.7, green 0 and blue
  // 0.6; at 0 dB red and green are full and blue is 0.8.
  const double t = std::clamp((dB - SpectrogramFloorDb) / -SpectrogramFloorDb, 0.0, 1.0);
  const double r = std::clamp(3 * t - 0.8, 0.0, 1.0), g = std::clamp(3 * t - 1.8, 0.0, 1.0),
               b = std::clamp(t < 0.4 ? 0.15 + 1.5 * t : 0.75 - 1.5 * (t - 0.4), 0.0, 1.0) + std::max(0.0, 3 * t - 2.2);
  return {uint8_t(std::lround(255 * r)), uint8_t(std::lround(255 * g)), uint8_t(std::lround(255 * std::min(1.0, b)))};
}

void DrawSpectrogram(TCanvas& c, const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
                     double seconds) {
  const TRect r = SpectrogramArea;
  Frame(c, r);
  const size_t n = std::min(left.size(), right.size());
  const double nyquist = sampleRate / 2;
  const double span = std::log(nyquist / LowestHz);
  // Counted from the bottom row, so that low frequencies lie at the bottom.
  auto yOf = [&](double hz) { return r.Y + r.H - 1 - int(std::lround(std::log(hz / LowestHz) / span * (r.H - 1))); };
  std::vector<double> window(SpectrogramFft);
  double windowSum = 0;
  for (int i = 0; i < SpectrogramFft; ++i)
    windowSum += window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * Pi * i / SpectrogramFft);
  std::vector<std::complex<double>> buf(SpectrogramFft);
  const double binHz = sampleRate / SpectrogramFft;
  for (int x = 0; x < r.W && n > 0; ++x) {
    // One frame centred on the column's time.
    const double centre = (x + 0.5) / r.W * double(n);
    // Signed, because frames near the start begin before sample 0; positions outside the signal
    // are read as silence.
    const long start = long(centre) - SpectrogramFft / 2;
    for (int i = 0; i < SpectrogramFft; ++i) {
      const long j = start + i;
      const double v = j >= 0 && size_t(j) < n ? 0.5 * (double(left[size_t(j)]) + right[size_t(j)]) : 0.0;
      // One NaN or infinity would spread through the transform into the whole column.
      buf[size_t(i)] = std::isfinite(v) ? v * window[size_t(i)] : 0.0;
    }
    Fft(buf);
    for (int y = 0; y < r.H; ++y) {
      // The upper limit of a row is the lower limit of the row above it, so the rows cover the
      // axis without gaps.
      const double f0 = LowestHz * std::exp(span * (r.H - 1 - y) / r.H);
      const double f1 = LowestHz * std::exp(span * (r.H - y) / r.H);
      // Bins past the middle only mirror the lower half for real input, so the search stops at
      // SpectrogramFft / 2.
      const size_t k0 = size_t(f0 / binHz), k1 = std::max(k0 + 1, size_t(std::ceil(f1 / binHz)));
      double best = 0;
      for (size_t k = k0; k < k1 && k <= size_t(SpectrogramFft / 2); ++k) best = std::max(best, std::abs(buf[k]));
      // The window sums to 1024, so a full-scale sine centred on a bin peaks at 512 and gives 1,
      // which is 0 dB.
      const double amp = best / (windowSum / 2);
      c.Put(r.X + x, r.Y + y, Heat(amp > 0 ? 20 * std::log10(amp) : SpectrogramFloorDb));
    }
  }
  for (double hz : FrequencyTicks) {
    if (hz >= nyquist) break;
    const int y = yOf(hz);
    c.HLine(y, r.X - 5, r.X - 1, Axis);
    const std::string s = HzText(hz);
    c.Print(r.X - 8 - TCanvas::TextWidth(s, 1), y - 3, s, Text);
  }
  // Time labels without grid lines, which would hide the picture.
  if (seconds > 0) {
    const double step = NiceStep(seconds, 6);
    for (double t = 0; t <= seconds + 1e-9; t += step) {
      const int x = r.X + int(std::lround(t / seconds * (r.W - 1)));
      c.VLine(x, r.Y + r.H, r.Y + r.H + 4, Axis);
      const std::string s = Number(t);
      c.Print(x - TCanvas::TextWidth(s, 1) / 2, r.Y + r.H + 7, s, Text);
    }
  }
  const std::string name = "TIME (S)";
  c.Print(r.X + r.W / 2 - TCanvas::TextWidth(name, 1) / 2, r.Y + r.H + 20, name, Axis);
  c.PrintUp(r.X - 50, r.Y + r.H / 2, "FREQUENCY (HZ)", Axis);
  c.Print(r.X, r.Y - 14, "SPECTROGRAM", Text);
  // The colour scale, at the right edge.
  const int barX = r.X + r.W + 12;
  for (int y = 0; y < r.H; ++y) {
    // Runs from 0 dB at the top to the floor at the bottom, through the same Heat as the picture,
    // so a change to the colours shows in both.
    const double dB = SpectrogramFloorDb * double(y) / (r.H - 1);
    c.HLine(r.Y + y, barX, barX + 10, Heat(dB));
  }
  for (double dB = 0; dB >= SpectrogramFloorDb; dB -= GridDb) {
    const int y = r.Y + int(std::lround(dB / SpectrogramFloorDb * (r.H - 1)));
    c.Print(barX + 14, y - 3, Number(dB), Text);
  }
  c.Print(barX - 2, r.Y - 14, "DB", Text);
}

}  // namespace

std::vector<double> MeanSpectrumDb(const std::vector<float>& left, const std::vector<float>& right) {
  const size_t n = std::min(left.size(), right.size());
  const size_t bins = FftSize / 2 + 1;
  std::vector<double> power(bins, 0.0), window(FftSize);
  double windowSum = 0;
  for (int i = 0; i < FftSize; ++i) {
    window[size_t(i)] = 0.5 - 0.5 * std::cos(2 * Pi * i / FftSize);
    windowSum += window[size_t(i)];
  }
  std::vector<std::complex<double>> buf(FftSize);
  int frames = 0;
  // Frames overlap by half and must fit completely: 10000 samples give starts at 0, 2048 and 4096,
  // and the last 1808 samples are left out.
  for (size_t start = 0; start + FftSize <= n; start += FftSize / 2, ++frames) {
    for (int i = 0; i < FftSize; ++i) {
      const double v = 0.5 * (double(left[start + size_t(i)]) + right[start + size_t(i)]);
      buf[size_t(i)] = std::isfinite(v) ? v * window[size_t(i)] : 0.0;
    }
    Fft(buf);
    // Adds squared magnitudes, so frames in which a tone has a different phase don't cancel each
    // other.
    for (size_t k = 0; k < bins; ++k) power[k] += std::norm(buf[k]);
  }
  std::vector<double> db(bins, FloorDb);
  // Input shorter than one frame yields the floor in every bin and avoids dividing by zero frames.
  if (frames == 0) return db;
  // A full-scale sine gives a peak of windowSum / 2 in its bin: that is 0 dB.
  const double ref = windowSum / 2;
  for (size_t k = 0; k < bins; ++k) {
    // The mean is taken over power and the root afterwards. A steady sine of amplitude 0.5 centred
    // on a bin peaks at 512 against a ref of 1024, which gives about -6 dB.
    const double amp = std::sqrt(power[k] / frames) / ref;
    // Silence skips the logarithm of zero, and very low levels are raised to FloorDb, the bottom
    // of the spectrum plot.
    db[k] = amp > 0 ? std::max(FloorDb, 20 * std::log10(amp)) : FloorDb;
  }
  return db;
}

TPicture Draw(const std::vector<float>& left, const std::vector<float>& right, double sampleRate,
              const std::string& title) {
  TCanvas c(Width, Height);
  // The shorter channel sets the length, as it does in both spectral analyses.
  const double seconds = double(std::min(left.size(), right.size())) / sampleRate;
  c.Print(TitleArea.X + 20, TitleArea.Y + 12, title.empty() ? "RENDER" : title, Text, 2);
  char info[64];
  std::snprintf(info, sizeof info, "%.1f S AT %.0f HZ", seconds, sampleRate);
  // Placed by its own width, so that the text ends 20 pixels from the right edge.
  c.Print(Width - 20 - TCanvas::TextWidth(info, 1), TitleArea.Y + 18, info, Axis);
  DrawWaves(c, left, right, seconds);
  DrawSpectrum(c, left, right, sampleRate);
  DrawSpectrogram(c, left, right, sampleRate, seconds);
  // Hands the pixel buffer over without copying it; the canvas must not be drawn on after this.
  return {Width, Height, std::move(c.Rgb)};
}

}  // namespace WavePicture
