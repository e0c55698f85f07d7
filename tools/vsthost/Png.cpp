/*
 * Copies RGB bytes into a canvas, lets the canvas encode them as PNG, and writes the result to
 * disk.
 */
#include "Png.h"

#include <cstdio>
#include <stdexcept>

#include "gui/SPCanvas.h"

namespace Png {

std::vector<uint8_t> Encode(int width, int height, const std::vector<uint8_t>& rgb) {
  // The sides are tested first, so the size_t casts below see positive values.
  if (width <= 0 || height <= 0 || width > TSPCanvas::MaxSide || height > TSPCanvas::MaxSide ||
      rgb.size() != size_t(width) * size_t(height) * 3)
    throw std::invalid_argument("PNG: pixel data does not match the size");
  TSPCanvas c(width, height);
  TSPPixel* p = c.Pixels();
  for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
    p[i] = SPPixelOf(SPRgb(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]));
  std::vector<uint8_t> file = c.EncodePng();
  if (file.empty()) throw std::runtime_error("PNG: encoding failed");
  return file;
}

void Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  // Encoding before fopen keeps an existing file intact when encoding throws.
  const std::vector<uint8_t> file = Encode(width, height, rgb);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose comes first in the test, so the file is closed after a short write too.
  if (std::fclose(f) != 0 || !ok) throw std::runtime_error("cannot write " + path);
}

}  // namespace Png
