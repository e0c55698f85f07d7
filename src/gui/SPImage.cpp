// Picture decoding and PNG output of the canvas through stb_image and
// stb_image_write. The implementations are compiled here, with internal
// linkage, so no other copy in a host process can clash with them.
#include <climits>
#include <cstdio>

#include "gui/SPCanvas.h"

#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STB_IMAGE_IMPLEMENTATION
#include "stb_image.h"

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

bool TSPCanvas::ProbeSize(const uint8_t* data, size_t size, int& width, int& height) {
  width = height = 0;
  if (!data || size == 0 || size > size_t(INT_MAX)) return false;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, int(size), &w, &h, &comp)) return false;
  if (w <= 0 || h <= 0 || w > MaxSide || h > MaxSide) return false;
  width = w;
  height = h;
  return true;
}

bool TSPCanvas::Decode(const uint8_t* data, size_t size, TSPCanvas& out) {
  out.Resize(0, 0);
  int w = 0, h = 0, comp = 0;
  // Refuse pictures larger than a canvas may be before decoding them.
  if (!ProbeSize(data, size, w, h)) return false;
  stbi_uc* px = stbi_load_from_memory(data, int(size), &w, &h, &comp, 4);
  if (!px) return false;
  out.Resize(w, h, 0);
  if (out.IsEmpty()) {
    stbi_image_free(px);
    return false;
  }
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
    out.FPixels[i] = SPRgb(px[i * 4], px[i * 4 + 1], px[i * 4 + 2]) | (TSPPixel(px[i * 4 + 3]) << 24);
  stbi_image_free(px);
  return true;
}

namespace {

void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* b = static_cast<const uint8_t*>(data);
  out->insert(out->end(), b, b + size);
}

}  // namespace

std::vector<uint8_t> TSPCanvas::EncodePng() const {
  std::vector<uint8_t> out;
  if (IsEmpty()) return out;
  const std::vector<uint8_t> rgba = RgbaBytes();
  if (!stbi_write_png_to_func(Append, &out, FWidth, FHeight, 4, rgba.data(), FWidth * 4)) out.clear();
  return out;
}

bool TSPCanvas::WritePng(const std::string& path) const {
  const std::vector<uint8_t> png = EncodePng();
  if (png.empty()) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  return std::fclose(f) == 0 && ok;
}
