// PNG files of 8-bit RGB pictures, written without a compression library:
// the image data goes into stored (uncompressed) deflate blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Png {

// CRC-32 as PNG chunks use it (polynomial 0xEDB88320), continuing from `crc`.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0);
// Adler-32 of a zlib stream, continuing from `adler`.
uint32_t Adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// The whole file for width x height pixels of rgb (3 bytes a pixel, rows top down).
// Throws std::invalid_argument when the sizes do not match.
std::vector<uint8_t> Encode(int width, int height, const std::vector<uint8_t>& rgb);
// Throws std::runtime_error when the file cannot be written.
void Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);

}  // namespace Png
