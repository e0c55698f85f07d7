// PNG files of 8-bit RGB pictures (the render pictures), written through the
// editor's canvas, which encodes with stb_image_write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Png {

// The whole file for width x height pixels of rgb (3 bytes a pixel, rows top down).
// Throws std::invalid_argument when the sizes do not match.
std::vector<uint8_t> Encode(int width, int height, const std::vector<uint8_t>& rgb);
// Throws std::runtime_error when the file cannot be written.
void Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace Png
