/*
 * Turns two float channels into a WAV byte image and back. WriteWav builds the entire file in
 * memory through Put16 and Put32, then writes it in one call. ReadWav loads the entire file,
 * checks the signature and walks the chunks until it reaches the samples. Header fields are packed
 * and unpacked low byte first by shifts, so the host's byte order doesn't matter to them. Writing
 * reports failure by an exception, reading by returning false.
 */
#include "Wav.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// The top byte is widened first: shifted by 24 as a plain int, a value of 0x80 or more would reach
// the sign bit.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

void WriteWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
              int sampleRate) {
  const uint32_t frames = static_cast<uint32_t>(std::min(left.size(), right.size()));
  // Two channels of four bytes each: 100 frames give 800 data bytes, a RIFF size of 836 and a file
  // of 844.
  const uint32_t dataBytes = frames * 8;
  std::vector<uint8_t> b;
  b.reserve(44 + dataBytes);
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(b, 36 + dataBytes);
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 3);  // IEEE float
  Put16(b, 2);
  Put32(b, static_cast<uint32_t>(sampleRate));
  Put32(b, static_cast<uint32_t>(sampleRate) * 8);
  Put16(b, 8);
  Put16(b, 32);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, dataBytes);
  for (uint32_t i = 0; i < frames; ++i)
    for (float s : {left[i], right[i]}) {
      uint32_t bits;
      std::memcpy(&bits, &s, 4);
      Put32(b, bits);
    }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  const size_t written = std::fwrite(b.data(), 1, b.size(), f);
  // Closing flushes buffered bytes, so a full disk may show only here; it also runs before the
  // check so that a short write still releases the handle.
  const bool closed = std::fclose(f) == 0;
  if (written != b.size() || !closed) throw std::runtime_error("cannot write " + path);
}

bool ReadWav(const std::string& path, std::vector<float>& left, std::vector<float>& right, int& sampleRate) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<uint8_t> b;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
  std::fclose(f);
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
  uint16_t format = 0, channels = 0, bits = 0;
  size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const uint32_t size = Get32(b.data() + pos + 4);
    const size_t body = pos + 8;
    // The loop condition keeps body within the buffer, so this subtraction cannot wrap.
    if (size > b.size() - body) return false;
    if (std::memcmp(b.data() + pos, "fmt ", 4) == 0 && size >= 16) {
      format = Get16(b.data() + body);
      channels = Get16(b.data() + body + 2);
      sampleRate = static_cast<int>(Get32(b.data() + body + 4));
      bits = Get16(b.data() + body + 14);
    } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
      // With no format chunk before the data, channels is still 0 and the file is refused.
      if (channels < 1 || channels > 2) return false;
      const size_t width = bits / 8;
      if (!((format == 3 && bits == 32) || (format == 1 && bits == 16))) return false;
      // An incomplete last frame is dropped: 10 bytes of 16-bit stereo give 2 frames.
      const size_t frames = size / (width * channels);
      left.resize(frames);
      right.resize(frames);
      for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels; ++c) {
          const uint8_t* p = b.data() + body + (i * channels + c) * width;
          float s;
          if (format == 3) {
            const uint32_t v = Get32(p);
            std::memcpy(&s, &v, 4);
          } else {
            s = static_cast<int16_t>(Get16(p)) / 32768.0f;
          }
          (c == 0 ? left : right)[i] = s;
          // Mono fills both outputs.
          if (channels == 1) right[i] = s;
        }
      return true;
    }
    // Chunks are padded to an even length: a size of 5 advances by 6.
    pos = body + size + (size & 1);
  }
  return false;
}
