// The memory stream's bounds: every read of the last bytes succeeds, every
// read one byte past them is refused with TStreamError and moves nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/DSPStreams.h"

namespace {

// Byte i holds i + 1, so the last byte of a stream equals its size; the peek test below relies on
// that. The position may be at most size, since Seek throws past the end.
TMemoryStream Stream(size_t size, size_t position) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
  TMemoryStream s(bytes.data(), bytes.size());
  s.Seek(position);
  return s;
}

}  // namespace

TEST(MemoryStream, ReadsUpToTheLastByteAndNotOneBeyond) {
  struct Case {
    const char* What;
    size_t Width;  // bytes the read takes
    std::function<void(TMemoryStream&)> Read;
  };
  const Case cases[] = {
      // clang-format off
      {"Read 1", 1, [](TMemoryStream& s) { uint8_t b[1]; s.Read(b, 1); }},
      {"Read 3", 3, [](TMemoryStream& s) { uint8_t b[3]; s.Read(b, 3); }},
      // clang-format on
      {"ReadU8", 1, [](TMemoryStream& s) { s.ReadU8(); }},
      {"ReadU16LE", 2, [](TMemoryStream& s) { s.ReadU16LE(); }},
      {"ReadU32LE", 4, [](TMemoryStream& s) { s.ReadU32LE(); }},
      {"ReadU32BE", 4, [](TMemoryStream& s) { s.ReadU32BE(); }},
      {"ReadFloatLE", 4, [](TMemoryStream& s) { s.ReadFloatLE(); }},
      {"ReadFloatBE", 4, [](TMemoryStream& s) { s.ReadFloatBE(); }},
  };
  for (const Case& c : cases)
    for (size_t size : {size_t{9}, size_t{4}, size_t{1}, size_t{0}})
      for (size_t position = 0; position <= size; ++position) {
        // A read that was let past the end would go on into memory of no one's.
        if (HasFailure()) return;
        TMemoryStream s = Stream(size, position);
        // position never exceeds size, so the unsigned subtraction can't wrap. With size 4 at
        // position 3 one byte is left: ReadU8 fits and ends at 4, while ReadU16LE has to throw and
        // stay at 3.
        const bool fits = c.Width <= size - position;
        if (fits) {
          EXPECT_NO_THROW(c.Read(s)) << c.What << " size " << size << " at " << position;
          EXPECT_EQ(s.Tell(), position + c.Width) << c.What;
        } else {
          EXPECT_THROW(c.Read(s), TStreamError) << c.What << " size " << size << " at " << position;
          EXPECT_EQ(s.Tell(), position) << c.What << ": a refused read moves nothing";
        }
      }
}

TEST(MemoryStream, NeedAndPeekSeeExactlyTheRemainingBytes) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{8}})
    for (size_t position = 0; position <= size; ++position) {
      const TMemoryStream s = Stream(size, position);
      const size_t remaining = size - position;
      EXPECT_EQ(s.Remaining(), remaining);
      EXPECT_NO_THROW(s.Need(0));
      EXPECT_NO_THROW(s.Need(remaining)) << size << " at " << position;
      EXPECT_THROW(s.Need(remaining + 1), TStreamError) << size << " at " << position;
      // SIZE_MAX catches a bounds check written as position + count > size: from position 1 the
      // sum wraps to 0 and would pass.
      EXPECT_THROW(s.Need(SIZE_MAX), TStreamError);
      if (remaining > 0) {
        // Peek counts from the current position. Size 8 at position 3 leaves 5 bytes, so Peek(4)
        // reaches index 7, which Stream filled with 8.
        EXPECT_EQ(s.Peek(remaining - 1), static_cast<int>(size)) << "the last byte";
      }
      EXPECT_EQ(s.Peek(remaining), -1) << size << " at " << position;
      EXPECT_EQ(s.Peek(SIZE_MAX), -1);
    }
}

TEST(MemoryStream, LengthStringsAndSeeksStopAtTheEnd) {
  struct Case {
    uint32_t Declared;  // the length field
    size_t Present;     // bytes that follow it
    bool Reads;
  };
  // The declared length alone decides how much is read: 3 of 4 gives three characters, 4 of 3
  // throws. 0xFFFFFFFF is the most the field can hold; adding the field's own four bytes in 32
  // bits would wrap to 3.
  const Case cases[] = {{0, 0, true},  {3, 3, true},  {3, 4, true},
                        {4, 3, false}, {1, 0, false}, {0xFFFFFFFFu, 2, false}};
  for (const Case& c : cases) {
    TMemoryStream s;
    s.WriteU32LE(c.Declared);
    s.Write(std::string(c.Present, 'x').data(), c.Present);
    s.Seek(0);
    if (c.Reads) {
      EXPECT_EQ(s.ReadLenString(), std::string(c.Declared, 'x')) << c.Declared << " of " << c.Present;
    } else {
      EXPECT_THROW(s.ReadLenString(), TStreamError) << c.Declared << " of " << c.Present;
    }
  }
  TMemoryStream s = Stream(5, 0);
  // The position just after the last byte is legal and leaves nothing to read; one further throws
  // and the position stays at 5.
  EXPECT_NO_THROW(s.Seek(5));
  EXPECT_EQ(s.Remaining(), 0u);
  EXPECT_THROW(s.Seek(6), TStreamError);
  EXPECT_EQ(s.Tell(), 5u);
}
