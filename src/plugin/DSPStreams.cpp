/*
 * Keeps a growing byte vector and one position shared by reads and writes, so data just written is
 * read back after a Seek. The typed calls shift integers into a fixed byte order and pass through
 * Write or Read, so the bytes are the same on any processor. These methods keep Position at or
 * below Bytes.size(), which the subtractions in Need and Peek rely on.
 */
#include "plugin/DSPStreams.h"

void TMemoryStream::Assign(const void* data, size_t size) {
  Bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
  Position = 0;
}

void TMemoryStream::Seek(size_t pos) {
  // The end itself is a valid position: a Write there appends.
  if (pos > Bytes.size()) throw TStreamError("seek beyond the end of the data");
  Position = pos;
}

void TMemoryStream::Write(const void* data, size_t size) {
  if (size == 0) return;
  // Overwrites in place and grows for the excess: 4 bytes written at position 8 of 10 leave 12.
  if (Position + size > Bytes.size()) Bytes.resize(Position + size);
  std::memcpy(Bytes.data() + Position, data, size);
  Position += size;
}

void TMemoryStream::WriteU16LE(uint16_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  Write(b, 2);
}

void TMemoryStream::WriteU32LE(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  Write(b, 4);
}

void TMemoryStream::WriteU32BE(uint32_t v) {
  const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
  Write(b, 4);
}

void TMemoryStream::WriteFloatLE(float v) {
  uint32_t bits;
  // Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000.
  std::memcpy(&bits, &v, 4);
  WriteU32LE(bits);
}

void TMemoryStream::WriteFloatBE(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  WriteU32BE(bits);
}

void TMemoryStream::WriteLenString(const std::string& s) {
  WriteU32LE(static_cast<uint32_t>(s.size()));
  Write(s.data(), s.size());
}

void TMemoryStream::Need(size_t size) const {
  // Subtracting avoids Position + size, which could wrap for a huge size and pass the check.
  if (size > Bytes.size() - Position) throw TStreamError("data is cut short");
}

void TMemoryStream::Read(void* dest, size_t size) {
  Need(size);
  if (size) std::memcpy(dest, Bytes.data() + Position, size);
  Position += size;
}

uint8_t TMemoryStream::ReadU8() {
  uint8_t v;
  Read(&v, 1);
  return v;
}

uint16_t TMemoryStream::ReadU16LE() {
  uint8_t b[2];
  Read(b, 2);
  return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TMemoryStream::ReadU32LE() {
  uint8_t b[4];
  Read(b, 4);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint32_t TMemoryStream::ReadU32BE() {
  uint8_t b[4];
  Read(b, 4);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

float TMemoryStream::ReadFloatLE() {
  const uint32_t bits = ReadU32LE();
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

float TMemoryStream::ReadFloatBE() {
  const uint32_t bits = ReadU32BE();
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

std::string TMemoryStream::ReadLenString() {
  const uint32_t len = ReadU32LE();
  // Checked before the string is built, so a damaged length throws instead of reading past the
  // data.
  Need(len);
  std::string s(reinterpret_cast<const char*>(Bytes.data() + Position), len);
  Position += len;
  return s;
}

int TMemoryStream::Peek(size_t offset) const {
  if (offset >= Bytes.size() - Position) return -1;
  return Bytes[Position + offset];
}
