// The built-in theme's pictures, drawn from code. One light from the top
// left everywhere: raised parts are lit on their top-left edges and shaded
// at the bottom right, recessed parts (displays, grooves) the other way.
// Accent: a warm amber for what is lit (value rings, on states).
#include "ThemePictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

constexpr float Pi = 3.14159265358979f;

// Pixels of this colour at alpha 0 are the background of transparent
// pictures. The theme takes a transparent bitmap's key colour from its
// bottom-left pixel, and no drawn pixel is ever this magenta.
constexpr TSPPixel Clear = 0x00FF00FFu;

struct TRgb {
  float R, G, B;
};

TRgb Rgb(int r, int g, int b) { return {float(r), float(g), float(b)}; }
TRgb Mix(TRgb a, TRgb b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t};
}
TRgb Scale(TRgb a, float k) { return {a.R * k, a.G * k, a.B * k}; }
TSPColor ColorOf(TRgb c) {
  auto ch = [](float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
  return SPRgb(ch(c.R), ch(c.G), ch(c.B));
}

// Amber of lit parts and its dim form.
const TRgb Amber = Rgb(255, 170, 60);
const TRgb AmberDim = Rgb(92, 62, 30);

// Deterministic value noise in [-1, 1], periodic in x and y by the period.
float Hash(int x, int y) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return float(h & 0xFFFF) / 32767.5f - 1;
}

// Paints a shape given by its signed distance (pixels, negative inside)
// with a colour that may vary over the picture, anti-aliased over one
// pixel, by sampling each pixel 4 x 4 times.
void Paint(TSPCanvas& c, const std::function<float(float, float)>& sdf, const std::function<TRgb(float, float)>& color,
           float opacity = 1) {
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      float cov = 0;
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
          const float px = float(x) + (float(i) + 0.5f) / 4, py = float(y) + (float(j) + 0.5f) / 4;
          if (sdf(px, py) <= 0) cov += 1.0f / 16;
        }
      if (cov <= 0) continue;
      const TRgb col = color(float(x) + 0.5f, float(y) + 0.5f);
      c.BlendRect({x, y, x + 1, y + 1}, ColorOf(col), uint8_t(std::lround(cov * opacity * 255)));
    }
}

// A soft shape: coverage falls off over `soft` pixels (shadows and glows).
void PaintSoft(TSPCanvas& c, const std::function<float(float, float)>& sdf, TRgb color, float opacity, float soft) {
  for (int y = 0; y < c.Height(); ++y)
    for (int x = 0; x < c.Width(); ++x) {
      const float d = sdf(float(x) + 0.5f, float(y) + 0.5f);
      const float cov = std::clamp(0.5f - d / soft, 0.0f, 1.0f);
      if (cov <= 0) continue;
      c.BlendRect({x, y, x + 1, y + 1}, ColorOf(color), uint8_t(std::lround(cov * opacity * 255)));
    }
}

auto Circle(float cx, float cy, float r) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - r; };
}

auto RoundRect(float l, float t, float r, float b, float radius) {
  return [=](float x, float y) {
    const float cx = (l + r) / 2, cy = (t + b) / 2;
    const float hx = (r - l) / 2 - radius, hy = (b - t) / 2 - radius;
    const float qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

// Light along the top-left to bottom-right diagonal of a box: 0 at the lit
// corner, 1 at the far one.
auto Diagonal(float l, float t, float r, float b) {
  return [=](float x, float y) {
    const float u = ((x - l) / std::max(1.0f, r - l) + (y - t) / std::max(1.0f, b - t)) / 2;
    return std::clamp(u, 0.0f, 1.0f);
  };
}

// --- Knobs -------------------------------------------------------------------------

// One knob frame of size s at value v: a groove ring with the lit part from
// the start to the value, a shaded body with a rim, and a pointer.
void KnobFrame(TSPCanvas& c, int ox, int s, float v) {
  TSPCanvas f(s, s, Clear);
  const float cx = float(s) / 2, cy = float(s) / 2;
  const float outer = float(s) / 2 - 0.25f;
  const float ringW = std::max(2.0f, float(s) * 0.1f);
  const float inner = outer - ringW;
  const float bodyR = inner - std::max(1.0f, float(s) * 0.05f);
  const float start = -150, sweep = 300, angle = start + sweep * v;
  // The groove, and the lit arc over it.
  f.FillArc(cx, cy, inner, outer, start, start + sweep, ColorOf(Rgb(18, 19, 21)));
  f.FillArc(cx, cy, inner + 0.5f, outer - 0.5f, start, start + sweep, ColorOf(Rgb(40, 42, 46)));
  if (v > 0) {
    f.FillArc(cx, cy, inner, outer, start, angle, ColorOf(Scale(Amber, 0.55f)));
    f.FillArc(cx, cy, inner + 0.4f, outer - 0.4f, start, angle, ColorOf(Amber));
  }
  // Drop shadow to the bottom right.
  const float sh = std::max(1.0f, float(s) * 0.05f);
  PaintSoft(f, Circle(cx + sh * 0.6f, cy + sh, bodyR), Rgb(0, 0, 0), 0.6f, std::max(1.5f, sh * 2));
  // Body: rim lit at the top left, then a slightly dished cap.
  const auto diag = Diagonal(cx - bodyR, cy - bodyR, cx + bodyR, cy + bodyR);
  Paint(f, Circle(cx, cy, bodyR),
        [&](float x, float y) { return Mix(Rgb(150, 154, 160), Rgb(34, 36, 40), diag(x, y)); });
  const float capR = bodyR - std::max(1.0f, float(s) * 0.07f);
  Paint(f, Circle(cx, cy, capR), [&](float x, float y) {
    // A faint grain of concentric turning marks on bigger knobs.
    const float r = std::hypot(x - cx, y - cy);
    const float grain = s >= 30 ? 3 * std::sin(r * 2.2f) : 0;
    const TRgb base = Mix(Rgb(58, 61, 66), Rgb(88, 91, 97), diag(x, y));
    return TRgb{base.R + grain, base.G + grain, base.B + grain};
  });
  // Pointer: a light line from near the centre to the cap's edge, over a
  // darker line so it reads on the lit and the shaded side alike.
  const float a = angle * Pi / 180, dx = std::sin(a), dy = -std::cos(a);
  const float r0 = capR * 0.25f, r1 = capR * 0.98f;
  const float pw = std::max(1.6f, float(s) * 0.085f);
  f.ThickLine(cx + dx * r0, cy + dy * r0, cx + dx * r1, cy + dy * r1, pw + 1.2f, ColorOf(Rgb(10, 10, 12)), 150);
  f.ThickLine(cx + dx * r0, cy + dy * r0, cx + dx * r1, cy + dy * r1, pw, ColorOf(Rgb(246, 246, 240)));
  c.Blit(f, ox, 0, {.Replace = true});
}

TSPCanvas KnobStrip(int s) {
  constexpr int Frames = 48;
  TSPCanvas c(s * Frames, s, Clear);
  for (int i = 0; i < Frames; ++i) KnobFrame(c, i * s, s, float(i) / float(Frames - 1));
  return c;
}

// --- Switches ------------------------------------------------------------------

// A square push switch with a round lamp: off the cap stands out and the
// lamp is dark; on the cap sits lower (darker, its light edge shorter) and
// the lamp glows amber.
TSPCanvas Switch(int s, bool on) {
  TSPCanvas c(s, s, Clear);
  const float fs = float(s);
  const float rad = std::max(2.0f, fs * 0.16f);
  // Bezel: a recess in the panel, dark at the top left, lit at the bottom right.
  const auto bezel = Diagonal(0, 0, fs, fs);
  Paint(c, RoundRect(0, 0, fs, fs, rad + 1),
        [&](float x, float y) { return Mix(Rgb(14, 15, 17), Rgb(92, 95, 100), bezel(x, y)); });
  const float in = std::max(1.0f, fs * 0.07f);
  Paint(c, RoundRect(in, in, fs - in, fs - in, rad), [&](float, float) { return Rgb(16, 17, 19); });
  // Cap.
  const float m = in + (on ? std::max(1.0f, fs * 0.07f) : std::max(0.5f, fs * 0.035f));
  const auto capDiag = Diagonal(m, m, fs - m, fs - m);
  const TRgb hi = on ? Rgb(112, 115, 120) : Rgb(150, 153, 158);
  const TRgb lo = on ? Rgb(40, 42, 45) : Rgb(52, 54, 58);
  Paint(c, RoundRect(m, m, fs - m, fs - m, rad - 0.5f), [&](float x, float y) { return Mix(hi, lo, capDiag(x, y)); });
  const float face = m + std::max(1.0f, fs * 0.06f);
  Paint(c, RoundRect(face, face, fs - face, fs - face, std::max(1.0f, rad - 1.5f)), [&](float x, float y) {
    return Mix(on ? Rgb(66, 69, 74) : Rgb(86, 89, 95), on ? Rgb(58, 60, 64) : Rgb(72, 75, 80), capDiag(x, y));
  });
  // Lamp.
  const float cx = fs / 2, cy = fs / 2, lr = fs * 0.2f;
  Paint(c, Circle(cx, cy, lr + std::max(0.8f, fs * 0.03f)), [&](float, float) { return Rgb(20, 20, 22); });
  if (on) {
    PaintSoft(c, Circle(cx, cy, lr), Amber, 0.55f, fs * 0.12f);
    Paint(c, Circle(cx, cy, lr), [&](float x, float y) {
      const float d = std::hypot(x - cx + lr * 0.3f, y - cy + lr * 0.3f) / lr;
      return Mix(Rgb(255, 236, 190), Amber, d);
    });
  } else {
    Paint(c, Circle(cx, cy, lr), [&](float x, float y) {
      const float d = std::hypot(x - cx + lr * 0.3f, y - cy + lr * 0.3f) / lr;
      return Mix(Rgb(110, 80, 50), AmberDim, d);
    });
  }
  return c;
}

// --- Value fields ------------------------------------------------------------------

// A recessed display window: the panel's edge lit at the bottom right, the
// window's inner shadow at the top left.
TSPCanvas Display(int w, int h, TRgb face, TRgb faceLow, TRgb glow, float glowAmount) {
  TSPCanvas c(w, h, SPPixelOf(ColorOf(face)));
  const float fw = float(w), fh = float(h);
  const TSPColor edgeDark = ColorOf(Rgb(12, 12, 14)), edgeLight = ColorOf(Rgb(104, 107, 112));
  c.FillGradientV({0, 0, w, h}, ColorOf(faceLow), ColorOf(face));
  if (glowAmount > 0) {
    // A soft lit band along the middle, as a backlit display.
    for (int y = 0; y < h; ++y) {
      const float t = 1 - std::abs((float(y) + 0.5f) / fh - 0.5f) * 2;
      c.BlendRect({0, y, w, y + 1}, ColorOf(glow), uint8_t(std::lround(glowAmount * t * 255)));
    }
  }
  // Inner shadow under the top and left edges.
  c.BlendRect({1, 1, w - 1, 2}, 0, 110);
  c.BlendRect({1, 2, 2, h - 1}, 0, 80);
  // Bevel of the recess.
  c.Bevel({0, 0, w, h}, edgeDark, 1, edgeLight);
  (void)fw;
  return c;
}

TSPCanvas ValueEdit(int w, int h, bool light, bool on) {
  if (light)  // pale display with dark digits; on: lit brighter
    return on ? Display(w, h, Rgb(226, 230, 214), Rgb(200, 205, 186), Rgb(255, 255, 240), 0.35f)
              : Display(w, h, Rgb(176, 181, 166), Rgb(150, 155, 140), Rgb(0, 0, 0), 0);
  // dark display with green digits; on: a lit steel-blue window with an amber rim
  if (!on) return Display(w, h, Rgb(22, 25, 24), Rgb(12, 14, 13), Rgb(0, 0, 0), 0);
  TSPCanvas c = Display(w, h, Rgb(44, 68, 92), Rgb(28, 44, 62), Rgb(70, 110, 150), 0.35f);
  c.FrameRect({1, 1, w - 1, h - 1}, ColorOf(Scale(Amber, 0.8f)));
  return c;
}

// --- Buttons -----------------------------------------------------------------------

// A raised key. Off: brushed silver. On: pressed and lit amber, so the
// selected page tab is plain to see.
TSPCanvas Button(int w, int h, bool on) {
  TSPCanvas c(w, h, Clear);
  const float fw = float(w), fh = float(h);
  const float rad = std::max(1.5f, fh * 0.18f);
  // Outer edge, dark, as the key's well.
  Paint(c, RoundRect(0, 0, fw, fh, rad + 0.5f), [&](float, float) { return Rgb(14, 15, 17); });
  const TRgb top = on ? Rgb(255, 204, 120) : Rgb(196, 199, 204);
  const TRgb bottom = on ? Rgb(214, 134, 36) : Rgb(120, 124, 130);
  const TRgb rimHi = on ? Rgb(255, 232, 180) : Rgb(232, 234, 238);
  const TRgb rimLo = on ? Rgb(150, 88, 20) : Rgb(70, 72, 76);
  const auto diag = Diagonal(1, 1, fw - 1, fh - 1);
  Paint(c, RoundRect(1, 1, fw - 1, fh - 1, rad), [&](float x, float y) { return Mix(rimHi, rimLo, diag(x, y)); });
  Paint(c, RoundRect(2, 2, fw - 2, fh - 2, std::max(1.0f, rad - 1)), [&](float x, float y) {
    const float t = (y - 2) / std::max(1.0f, fh - 4);
    // Fine horizontal brushing on the silver face.
    const float brush = on ? 0 : 2.5f * Hash(int(y), 7);
    const TRgb b = Mix(top, bottom, t);
    (void)x;
    return TRgb{b.R + brush, b.G + brush, b.B + brush};
  });
  return c;
}

// --- Labels and surfaces -----------------------------------------------------------

// A title strip, tiled across the label: a lit top edge and a gradient that
// darkens downwards.
TSPCanvas LabelStrip(int w, int h) {
  TSPCanvas c(w, h);
  for (int y = 0; y < h; ++y) {
    const float t = float(y) / float(h - 1);
    TRgb col = Mix(Rgb(70, 74, 80), Rgb(30, 32, 35), std::sqrt(t));
    if (y == 0) col = Rgb(112, 116, 122);
    if (y == 1) col = Rgb(84, 88, 94);
    c.FillRect({0, y, w, y + 1}, ColorOf(col));
  }
  return c;
}

// A seamless 160 x 160 tile of brushed metal around a base grey: noise
// smeared along x with wrap-around, so the tile repeats without seams.
TSPCanvas SurfaceTile(int base) {
  constexpr int S = 160, Blur = 12;
  TSPCanvas c(S, S);
  for (int y = 0; y < S; ++y) {
    float row[S];
    for (int x = 0; x < S; ++x) row[x] = Hash(x, y * 7 + base);
    const float line = 1.6f * Hash(y, 991 + base);  // each line a little lighter or darker
    for (int x = 0; x < S; ++x) {
      float sum = 0;
      for (int k = -Blur; k <= Blur; ++k) sum += row[(x + k + S) % S];
      const float v = float(base) + 3.2f * sum / float(2 * Blur + 1) * 2.2f + line + 0.8f * Hash(x, y + 5000);
      const uint8_t g = uint8_t(std::clamp(std::lround(v), 0L, 255L));
      c.SetPixel(x, y, SPPixelOf(SPRgb(g, g, uint8_t(std::min(255, g + 2)))));
    }
  }
  return c;
}

}  // namespace

std::vector<TThemePicture> MakeThemePictures() {
  std::vector<TThemePicture> out;
  auto add = [&](const char* name, TSPCanvas c) {
    out.push_back({std::string("SPTHEMESILVER_") + name, std::move(c)});
  };
  add("KNOBDEFAULTSMALL", KnobStrip(18));
  add("KNOBDEFAULT", KnobStrip(30));
  add("KNOBDEFAULTBIG", KnobStrip(48));
  add("SWITCHDEFAULTOFFSMALL", Switch(18, false));
  add("SWITCHDEFAULTONSMALL", Switch(18, true));
  add("SWITCHDEFAULTOFF", Switch(30, false));
  add("SWITCHDEFAULTON", Switch(30, true));
  struct Field {
    const char* Suffix;
    int W, H;
    bool Light;
  } fields[] = {{"SMALL", 46, 12, true},
                {"WIDESMALL", 60, 14, true},
                {"", 42, 18, false},
                // clang-format off
                {"WIDE", 64, 18, false}, {"BIG", 60, 24, false},     {"WIDEBIG", 80, 24, false}};
  // clang-format on
  for (const Field& f : fields) {
    add((std::string("VALUEEDITDEFAULTOFF") + f.Suffix).c_str(), ValueEdit(f.W, f.H, f.Light, false));
    add((std::string("VALUEEDITDEFAULTON") + f.Suffix).c_str(), ValueEdit(f.W, f.H, f.Light, true));
  }
  struct Key {
    const char* Suffix;
    int W, H;
  } keys[] = {{"SMALL", 44, 14}, {"", 56, 16}, {"BIG", 80, 24}};
  for (const Key& k : keys) {
    add((std::string("BUTTONDEFAULTOFF") + k.Suffix).c_str(), Button(k.W, k.H, false));
    add((std::string("BUTTONDEFAULTON") + k.Suffix).c_str(), Button(k.W, k.H, true));
  }
  add("LABELDEFAULTSMALL", LabelStrip(10, 64));
  add("LABELDEFAULT", LabelStrip(7, 68));
  add("LABELDEFAULTBIG", LabelStrip(9, 104));
  add("SURFACEDEFAULT", SurfaceTile(0x33));
  add("SURFACELIGHT", SurfaceTile(0x44));
  add("SURFACEDARK", SurfaceTile(0x11));
  return out;
}
