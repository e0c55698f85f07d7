// The PNG writer of the render pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Png.h"

namespace {

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct TChunk {
  std::string Type;
  std::vector<uint8_t> Data;
  bool CrcGood;
};

std::vector<TChunk> Chunks(const std::vector<uint8_t>& file) {
  std::vector<TChunk> out;
  size_t p = 8;
  while (p + 12 <= file.size()) {
    const uint32_t n = BE32(&file[p]);
    if (p + 12 + n > file.size()) break;
    TChunk c;
    c.Type.assign(reinterpret_cast<const char*>(&file[p + 4]), 4);
    c.Data.assign(file.begin() + long(p + 8), file.begin() + long(p + 8 + n));
    c.CrcGood = Png::Crc32(&file[p + 4], n + 4) == BE32(&file[p + 8 + n]);
    out.push_back(std::move(c));
    p += 12 + n;
  }
  return out;
}

// Inflates a zlib stream made of stored blocks only; fails the test on anything else.
std::vector<uint8_t> InflateStored(const std::vector<uint8_t>& z) {
  std::vector<uint8_t> out;
  EXPECT_EQ((z[0] * 256 + z[1]) % 31, 0) << "zlib header check";
  size_t p = 2;
  for (bool last = false; !last;) {
    last = z.at(p) & 1;
    EXPECT_EQ(z[p] >> 1, 0) << "only stored blocks";
    const size_t len = z.at(p + 1) | size_t(z.at(p + 2)) << 8;
    const size_t nlen = z.at(p + 3) | size_t(z.at(p + 4)) << 8;
    EXPECT_EQ(len ^ 0xFFFF, nlen);
    out.insert(out.end(), z.begin() + long(p + 5), z.begin() + long(p + 5 + len));
    p += 5 + len;
  }
  EXPECT_EQ(BE32(&z.at(p)), Png::Adler32(out.data(), out.size()));
  EXPECT_EQ(p + 4, z.size());
  return out;
}

}  // namespace

TEST(Png, ChecksumsMatchTheirReferenceValues) {
  const char* text = "123456789";
  EXPECT_EQ(Png::Crc32(reinterpret_cast<const uint8_t*>(text), 9), 0xCBF43926u);
  const char* wiki = "Wikipedia";
  EXPECT_EQ(Png::Adler32(reinterpret_cast<const uint8_t*>(wiki), 9), 0x11E60398u);
  // Continuing over two pieces gives the checksum of the whole.
  const auto* b = reinterpret_cast<const uint8_t*>(text);
  EXPECT_EQ(Png::Crc32(b + 4, 5, Png::Crc32(b, 4)), 0xCBF43926u);
}

TEST(Png, RowsSurviveEncodingAcrossSeveralStoredBlocks) {
  // 200 x 150 RGB is 90150 bytes of rows: two stored blocks.
  const struct { int w, h; } sizes[] = {{1, 1}, {3, 2}, {200, 150}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> rgb(size_t(s.w) * size_t(s.h) * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 3);
    const std::vector<uint8_t> file = Png::Encode(s.w, s.h, rgb);
    ASSERT_EQ(std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8), 0);
    const std::vector<TChunk> chunks = Chunks(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].Type, "IHDR");
    EXPECT_EQ(chunks[1].Type, "IDAT");
    EXPECT_EQ(chunks[2].Type, "IEND");
    for (const TChunk& c : chunks) EXPECT_TRUE(c.CrcGood) << c.Type;
    EXPECT_EQ(BE32(chunks[0].Data.data()), uint32_t(s.w));
    EXPECT_EQ(BE32(chunks[0].Data.data() + 4), uint32_t(s.h));
    const std::vector<uint8_t> raw = InflateStored(chunks[1].Data);
    ASSERT_EQ(raw.size(), (size_t(s.w) * 3 + 1) * size_t(s.h));
    for (int y = 0; y < s.h; ++y) {
      const size_t row = (size_t(s.w) * 3 + 1) * size_t(y);
      EXPECT_EQ(raw[row], 0) << "filter byte of row " << y;
      EXPECT_EQ(std::memcmp(&raw[row + 1], &rgb[size_t(s.w) * 3 * size_t(y)], size_t(s.w) * 3), 0) << "row " << y;
    }
  }
}

TEST(Png, RefusesPixelsThatDoNotMatchTheSize) {
  EXPECT_THROW(Png::Encode(2, 2, std::vector<uint8_t>(11)), std::invalid_argument);
  EXPECT_THROW(Png::Encode(0, 2, {}), std::invalid_argument);
  EXPECT_THROW(Png::Write("/nonexistent-dir/x.png", 1, 1, {0, 0, 0}), std::runtime_error);
}
