// Byte streams for chunks, banks and state. Reads are bounds-checked: asking
// for more than the data holds throws TStreamError, so a reader never strays
// outside the bytes it was handed.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

class TStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMemoryStream {
 public:
  TMemoryStream() = default;
  TMemoryStream(const void* data, size_t size) { Assign(data, size); }

  void Assign(const void* data, size_t size);
  void Clear() {
    Bytes.clear();
    Position = 0;
  }

  size_t Size() const { return Bytes.size(); }
  size_t Tell() const { return Position; }
  size_t Remaining() const { return Bytes.size() - Position; }
  void Seek(size_t pos);
  const uint8_t* Data() const { return Bytes.data(); }
  uint8_t* Data() { return Bytes.data(); }
  const std::vector<uint8_t>& Buffer() const { return Bytes; }

  void Write(const void* data, size_t size);
  void WriteU8(uint8_t v) { Write(&v, 1); }
  void WriteU16LE(uint16_t v);
  void WriteU32LE(uint32_t v);
  void WriteU32BE(uint32_t v);
  void WriteFloatLE(float v);
  void WriteFloatBE(float v);
  void WriteText(const char* text) { Write(text, std::strlen(text)); }
  // 32-bit little-endian length, then the bytes, no terminator.
  void WriteLenString(const std::string& s);

  void Read(void* dest, size_t size);
  // Reads of the whole remaining data fail rather than return part of it.
  void Need(size_t size) const;
  uint8_t ReadU8();
  uint16_t ReadU16LE();
  uint32_t ReadU32LE();
  uint32_t ReadU32BE();
  float ReadFloatLE();
  float ReadFloatBE();
  std::string ReadLenString();
  // Looks at a byte ahead of the position without moving it; -1 past the end.
  int Peek(size_t offset) const;

 private:
  std::vector<uint8_t> Bytes;
  size_t Position = 0;
};
