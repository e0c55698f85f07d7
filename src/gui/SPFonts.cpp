// Text measure and output of the canvas, through stb_truetype for the
// outline faces and stb_easy_font's segment glyphs for the pixel face.
//
// "Trebuchet Ms" is drawn with Liberation Sans: of the faces at hand it is
// the one whose metrics come closest. Trebuchet's cap height and x-height sit
// within a few percent of Arial's and its running text is about as wide,
// while DejaVu Sans sets text some fifteen percent wider with a taller x, so
// captions laid out for Trebuchet would overrun their boxes.
//
// Glyphs are placed at whole-pixel pen positions with each advance rounded,
// as GDI places unkerned text, so a measured width is exactly what is drawn.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "gui/SPCanvas.h"
#include "gui/SPFonts.h"
#include "platform/Platform.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include "stb_easy_font.h"
#include "stb_truetype.h"

namespace SPFonts {

TFamily FamilyOf(std::string_view name) {
  std::string n;
  for (char c : name) n += char(std::tolower(static_cast<unsigned char>(c)));
  while (!n.empty() && n.back() == ' ') n.pop_back();
  if (n == "verdana") return TFamily::Wide;
  if (n == "small fonts") return TFamily::Pixel;
  return TFamily::Sans;
}

const char* ResourceOf(TFamily family, bool bold, bool italic) {
  switch (family) {
    case TFamily::Sans:
      return bold ? (italic ? SansBoldItalic : SansBold) : (italic ? SansItalic : SansRegular);
    case TFamily::Wide:
      // Only the two upright DejaVu faces are embedded (the theme uses no
      // italic Verdana); an italic request takes the upright face.
      return bold ? WideBold : WideRegular;
    case TFamily::Pixel:
      break;
  }
  return nullptr;
}

}  // namespace SPFonts

namespace {

using SPFonts::TFamily;

// Sizes beyond this many points are drawn at this size, so that a wild
// value cannot ask for glyph bitmaps of gigabytes.
constexpr int MaxPoints = 400;
constexpr int ScreenDpi = 96, PointsPerInch = 72;
constexpr size_t MaxCachedGlyphs = 512;
constexpr int MaxTextWidth = 1 << 26;

struct TGlyph {
  int Width = 0, Height = 0, XOff = 0, YOff = 0, Advance = 0;
  std::vector<uint8_t> Coverage;
};

struct TFace {
  stbtt_fontinfo Info{};
  bool Valid = false;
};

struct TSized {
  int Ascent = 0, Descent = 0;
  float Scale = 0;
  std::map<uint32_t, TGlyph> Glyphs;
};

struct TFontCache {
  std::mutex Guard;
  std::map<std::string, TFace> Faces;  // by resource name
  std::map<std::pair<std::string, int>, TSized> Sizes;
};

TFontCache& Cache() {
  static TFontCache c;
  return c;
}

// Caller holds the cache lock.
const TFace* FaceOf(const char* resource) {
  if (!resource) return nullptr;
  TFontCache& c = Cache();
  auto it = c.Faces.find(resource);
  if (it == c.Faces.end()) {
    TFace f;
    if (const Resources::TResource* r = Resources::Find(resource)) {
      const int offset = r->Size >= 12 ? stbtt_GetFontOffsetForIndex(r->Data, 0) : -1;
      f.Valid = offset >= 0 && stbtt_InitFont(&f.Info, r->Data, offset) != 0;
    }
    it = c.Faces.emplace(resource, f).first;
  }
  return it->second.Valid ? &it->second : nullptr;
}

int PixelsOfPoints(int points) { return (std::min(points, MaxPoints) * ScreenDpi + PointsPerInch / 2) / PointsPerInch; }

// Caller holds the cache lock.
TSized& SizedOf(const char* resource, const TFace& face, int pixels) {
  TFontCache& c = Cache();
  auto key = std::make_pair(std::string(resource), pixels);
  auto it = c.Sizes.find(key);
  if (it != c.Sizes.end()) return it->second;
  TSized s;
  s.Scale = stbtt_ScaleForMappingEmToPixels(&face.Info, float(pixels));
  int asc = 0, desc = 0, gap = 0;
  stbtt_GetFontVMetrics(&face.Info, &asc, &desc, &gap);
  // Whole pixels rounded up, as GDI reports a font's ascent and descent:
  // Arial at 8 points (an em of 11 pixels) is 13 pixels high.
  s.Ascent = int(std::ceil(float(asc) * s.Scale - 0.01f));
  s.Descent = int(std::ceil(float(-desc) * s.Scale - 0.01f));
  return c.Sizes.emplace(key, std::move(s)).first->second;
}

// Caller holds the cache lock.
const TGlyph& GlyphOf(const TFace& face, TSized& s, uint32_t cp) {
  auto it = s.Glyphs.find(cp);
  if (it != s.Glyphs.end()) return it->second;
  // Texts of many different characters at large sizes would otherwise grow
  // the cache without bound; the theme's texts use far fewer glyphs.
  if (s.Glyphs.size() >= MaxCachedGlyphs) s.Glyphs.clear();
  TGlyph g;
  int index = stbtt_FindGlyphIndex(&face.Info, int(cp));
  if (index == 0 && cp != ' ') index = stbtt_FindGlyphIndex(&face.Info, '?');
  int adv = 0, lsb = 0;
  stbtt_GetGlyphHMetrics(&face.Info, index, &adv, &lsb);
  g.Advance = int(std::lround(float(adv) * s.Scale));
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBox(&face.Info, index, s.Scale, s.Scale, &x0, &y0, &x1, &y1);
  if (x1 > x0 && y1 > y0) {
    g.Width = x1 - x0;
    g.Height = y1 - y0;
    g.XOff = x0;
    g.YOff = y0;
    g.Coverage.assign(size_t(g.Width) * size_t(g.Height), 0);
    stbtt_MakeGlyphBitmap(&face.Info, g.Coverage.data(), g.Width, g.Height, g.Width, s.Scale, s.Scale, index);
  }
  return s.Glyphs.emplace(cp, std::move(g)).first->second;
}

// UTF-8 to code points; a byte that does not start a valid sequence stands
// for itself (Latin-1), so texts in a Windows code page still show.
std::vector<uint32_t> CodePoints(std::string_view t) {
  std::vector<uint32_t> out;
  out.reserve(t.size());
  size_t i = 0;
  while (i < t.size()) {
    const auto b = static_cast<unsigned char>(t[i]);
    int n = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
    if (b < 0x80) n = 0;
    uint32_t cp = b;
    bool ok = n > 0 && i + size_t(n) < t.size();
    if (ok) {
      cp = b & (0x3Fu >> n);
      for (int k = 1; k <= n; ++k) {
        const auto c = static_cast<unsigned char>(t[i + size_t(k)]);
        if ((c & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        cp = (cp << 6) | (c & 0x3Fu);
      }
    }
    if (ok) {
      out.push_back(cp);
      i += size_t(n) + 1;
    } else {
      out.push_back(b);
      ++i;
    }
  }
  return out;
}

// The pixel face: stb_easy_font's glyphs, scaled by whole pixels for sizes
// above its native 7 points, one pixel wider when bold.
constexpr int PixelLineHeight = 10;  // ascent 8 (caps of 7 and one above), descent 2
constexpr int PixelAscent = 8;

int PixelScale(int points) { return std::max(1, (std::min(points, MaxPoints) + 3) / 7); }

std::string PixelText(const std::vector<uint32_t>& cps) {
  std::string s;
  for (uint32_t cp : cps) s += cp >= 32 && cp < 127 ? char(cp) : '?';
  return s;
}

int PixelWidth(const std::string& s, bool bold) {
  if (s.empty()) return 0;
  std::string copy = s;
  const int w = stb_easy_font_width(copy.data());
  return w + (bold ? int(s.size()) : 0);
}

void PixelDraw(TSPCanvas& canvas, const std::string& s, int x, int y, int scale, bool bold, TSPColor color) {
  // Room for the quads of the most detailed glyph (64 bytes a quad).
  constexpr int MaxQuads = 64;
  static thread_local std::vector<char> buffer(MaxQuads * 64);
  const TSPRect clip = canvas.ClipRect();
  int left = 0;
  // One character at a time, so the bold face can add its extra column.
  for (char ch : s) {
    char one[2] = {ch, 0};
    const int advance = stb_easy_font_width(one) + (bold ? 1 : 0);
    const int gx = x + left * scale;
    if (gx >= clip.Right) break;
    if (gx + (advance + 1) * scale > clip.Left) {
      const int quads = stb_easy_font_print(0, 0, one, nullptr, buffer.data(), int(buffer.size()));
      for (int q = 0; q < quads; ++q) {
        const float* v = reinterpret_cast<const float*>(buffer.data() + q * 64);
        // Vertices 0 and 2 of a quad are its opposite corners.
        const int qx0 = int(std::lround(v[0])), qy0 = int(std::lround(v[1]));
        const int qx1 = int(std::lround(v[8])), qy1 = int(std::lround(v[9]));
        // Glyph rows start one pixel below the top of the ascent.
        const TSPRect r{gx + qx0 * scale, y + (qy0 + 1) * scale, gx + qx1 * scale, y + (qy1 + 1) * scale};
        canvas.FillRect(r, color);
        if (bold) canvas.FillRect(r.Offset(scale, 0), color);
      }
    }
    left += advance;
  }
}

struct TResolved {
  const char* Resource = nullptr;  // null: the pixel face
  int Pixels = 0;
};

TResolved Resolve(const TSPFontDesc& font, const std::vector<uint32_t>& cps) {
  TResolved r;
  TFamily fam = SPFonts::FamilyOf(font.Name);
  // The pixel face knows ASCII only; a text with other letters (a degree
  // sign, an accented preset name) is set in the outline face instead, so
  // that it shows its letters rather than question marks.
  if (fam == TFamily::Pixel && std::any_of(cps.begin(), cps.end(), [](uint32_t cp) { return cp < 32 || cp >= 127; }))
    fam = TFamily::Sans;
  r.Resource = SPFonts::ResourceOf(fam, font.Bold, font.Italic);
  r.Pixels = PixelsOfPoints(font.Size);
  return r;
}

}  // namespace

namespace SPFonts {

bool IsAvailable(TFamily family, bool bold, bool italic) {
  const char* res = ResourceOf(family, bold, italic);
  if (!res) return true;
  std::lock_guard<std::mutex> g(Cache().Guard);
  return FaceOf(res) != nullptr;
}

}  // namespace SPFonts

TSPSize TSPCanvas::MeasureText(const TSPFontDesc& font, std::string_view text) {
  if (text.empty() || font.Size <= 0) return {};
  const std::vector<uint32_t> cps = CodePoints(text);
  const TResolved r = Resolve(font, cps);
  {
    std::lock_guard<std::mutex> g(Cache().Guard);
    if (const TFace* face = FaceOf(r.Resource)) {
      TSized& s = SizedOf(r.Resource, *face, std::max(1, r.Pixels));
      // Capped, so that a text of any length cannot overflow the sum; the
      // cap is far beyond any canvas, and widths still grow with the length.
      int w = 0;
      for (uint32_t cp : cps) {
        w += GlyphOf(*face, s, cp).Advance;
        if (w > MaxTextWidth) {
          w = MaxTextWidth;
          break;
        }
      }
      return {w, s.Ascent + s.Descent};
    }
  }
  const int scale = PixelScale(font.Size);
  const long w = long(PixelWidth(PixelText(cps), font.Bold)) * scale;
  return {int(std::min<long>(w, MaxTextWidth)), PixelLineHeight * scale};
}

void TSPCanvas::DrawText(const TSPFontDesc& font, int x, int y, std::string_view text) {
  if (text.empty() || font.Size <= 0 || IsEmpty()) return;
  const std::vector<uint32_t> cps = CodePoints(text);
  const TResolved r = Resolve(font, cps);
  int width = 0, ascent = 0, descent = 0;
  bool drawn = false;
  {
    std::lock_guard<std::mutex> g(Cache().Guard);
    if (const TFace* face = FaceOf(r.Resource)) {
      TSized& s = SizedOf(r.Resource, *face, std::max(1, r.Pixels));
      ascent = s.Ascent;
      descent = s.Descent;
      const TSPRect clip = ClipRect();
      int pen = x;
      const int base = y + s.Ascent;
      for (uint32_t cp : cps) {
        const TGlyph& gl = GlyphOf(*face, s, cp);
        const int gx = pen + gl.XOff, gy = base + gl.YOff;
        // Skip whole glyphs outside the clip; a text far longer than the
        // canvas only costs its advances.
        if (gx < clip.Right && gx + gl.Width > clip.Left && gy < clip.Bottom && gy + gl.Height > clip.Top) {
          for (int j = 0; j < gl.Height; ++j) {
            const int py = gy + j;
            if (py < clip.Top || py >= clip.Bottom) continue;
            for (int i = 0; i < gl.Width; ++i) {
              const int px = gx + i;
              if (px < clip.Left || px >= clip.Right) continue;
              const uint32_t a = gl.Coverage[size_t(j) * size_t(gl.Width) + size_t(i)];
              if (a) BlendPixel(px, py, font.Color, a);
            }
          }
        }
        pen += gl.Advance;
        if (pen - x > 4 * MaxSide) break;
      }
      width = pen - x;
      drawn = true;
    }
  }
  if (!drawn) {
    const int scale = PixelScale(font.Size);
    const std::string s = PixelText(cps);
    PixelDraw(*this, s, x, y, scale, font.Bold, font.Color);
    width = PixelWidth(s, font.Bold) * scale;
    ascent = PixelAscent * scale;
    descent = (PixelLineHeight - PixelAscent) * scale;
  }
  if (font.Underline && width > 0) {
    const int thick = std::max(1, (ascent + descent) / 14);
    const int uy = y + ascent + std::max(1, descent / 3);
    FillRect({x, uy, x + width, uy + thick}, font.Color);
  }
}
