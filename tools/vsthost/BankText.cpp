/*
 * Converts an instrument's banks between four binary forms and a line-based text, with
 * TBankDocument as the meeting point of both directions. ReadBankBinary chooses the form by the
 * leading markers and fills the document, and WriteBankBinary lays the same form out again.
 * WriteBankText and ReadBankText do the same for the text, whose parser works line by line and
 * keeps at most one program or sub-preset open. Bytes after the known structure travel along as
 * Trailer or Tail, so they can be put back. Parameter names and display texts in the text are for
 * people; reading drops them. Malformed input is reported by throwing TBankError.
 */
#include "BankText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "VstHost.h"

namespace {

// IsBankText compares just this prefix, while ReadBankText wants it to be the whole first line, so
// "talvara-bank 12" passes the first test and fails the second.
constexpr char kTextMagic[] = "talvara-bank 1";
// 28 bytes of leading fields, 128 skipped bytes, the chunk size at offset 156 and 4 more skipped
// bytes: 28 + 128 + 4 + 4 = 164, where the chunk begins.
constexpr size_t kFxbChunkHeader = 164;
constexpr size_t kFxbRegularHeader = 212;
// 16 bytes up to the plug-in identifier, three 4-byte fields (identifier, vendor version, value
// count) and the 28-byte name: 16 + 12 + 28 = 56. The values follow.
constexpr size_t kFxProgramHeader = 56;
constexpr size_t kFxProgramName = 28;
constexpr size_t kHexPerLine = 32;
// Written into the block, each group and each sub-preset. A block that carries another version
// fails the byte comparison in ReadSubPresets and is kept as raw trailer bytes.
constexpr uint16_t kSubPresetVersion = 2;

// Serves both directions: the writer looks up the name by form, the reader the form by name. The
// names are part of the text format, so renaming one makes texts already written unreadable.
const struct {
  TBankForm Form;
  const char* Name;
} kForms[] = {{TBankForm::FxbChunk, "fxb-chunk"},
              {TBankForm::FxbRegular, "fxb-regular"},
              {TBankForm::BankChunk, "bank-chunk"},
              {TBankForm::ProgramChunk, "program-chunk"}};

// ---- binary ----

class TIn {
 public:
  // Holds only a pointer, so the caller's buffer must outlive the reader and every pointer Take
  // hands out. Copying a TIn copies its position, which gives a cheap way to look ahead.
  TIn(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  size_t Tell() const { return Pos; }
  size_t Remaining() const { return Size - Pos; }
  void Need(size_t n) const {
    // Comparing with what remains, rather than adding n to Pos, keeps a huge length read from the
    // data from wrapping around and passing.
    if (n > Remaining()) throw TBankError("bank data is cut short at byte " + std::to_string(Pos));
  }
  void Skip(size_t n) {
    Need(n);
    Pos += n;
  }
  const uint8_t* Take(size_t n) {
    Need(n);
    const uint8_t* p = Data + Pos;
    Pos += n;
    return p;
  }
  uint16_t U16LE() {
    const uint8_t* p = Take(2);
    return uint16_t(p[0] | p[1] << 8);
  }
  uint32_t U32LE() {
    const uint8_t* p = Take(4);
    // Each byte is widened to uint32_t first; as a plain int, a top byte of 0x80 or more shifted
    // by 24 would run into the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  uint32_t U32BE() {
    const uint8_t* p = Take(4);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  }
  float FloatLE() { return Bits(U32LE()); }
  float FloatBE() { return Bits(U32BE()); }
  // Copies the bit pattern unchanged, with no numeric conversion; TOut::Bits is the inverse.
  static float Bits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
  }
  // Looks ahead without moving. Too little data counts as no match instead of an error, so markers
  // can be tried on input of any length.
  bool Match(size_t offset, const char* tag) const {
    const size_t n = std::strlen(tag);
    return Remaining() >= offset + n && std::memcmp(Data + Pos + offset, tag, n) == 0;
  }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

class TOut {
 public:
  std::vector<uint8_t> Bytes;
  void Text(const char* t) { Bytes.insert(Bytes.end(), t, t + std::strlen(t)); }
  void Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    Bytes.insert(Bytes.end(), b, b + n);
  }
  void Zeros(size_t n) { Bytes.insert(Bytes.end(), n, 0); }
  void U16LE(uint16_t v) { Raw2({uint8_t(v), uint8_t(v >> 8)}); }
  void U32LE(uint32_t v) { Raw4({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
  void U32BE(uint32_t v) { Raw4({uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); }
  // Overwrites four bytes that must already have been written; there is no bounds check. Used for
  // sizes known only once the content stands: a zero goes in first and is replaced later.
  void PatchBE(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes[at + i] = uint8_t(v >> (24 - 8 * i));
  }
  static uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  }

 private:
  void Raw2(std::initializer_list<uint8_t> b) { Bytes.insert(Bytes.end(), b); }
  void Raw4(std::initializer_list<uint8_t> b) { Bytes.insert(Bytes.end(), b); }
};

// Reads marker, version, name length, name, value count and values, all little-endian. The version
// is skipped here, so a caller that wants it must fetch it before this call.
TBankProgram ReadProgramBlock(TIn& in) {
  in.Skip(4 + 2);  // marker and version, read by structure
  TBankProgram p;
  const uint32_t len = in.U32LE();
  const uint8_t* name = in.Take(len);
  p.Name.assign(reinterpret_cast<const char*>(name), len);
  const uint32_t count = in.U32LE();
  // Checked before the resize, so that a corrupt count cannot ask for gigabytes. Dividing the
  // remainder avoids the overflow that count * 4 could have in 32 bits.
  if (count > in.Remaining() / 4) throw TBankError("program block holds fewer values than it counts");
  p.Values.resize(count);
  for (float& v : p.Values) v = in.FloatLE();
  return p;
}

// ReadSubPresets also runs this to check its own result, so any change to the layout here must be
// made there too; otherwise blocks stop being recognised and end up in the trailer.
void WriteSubPresets(TOut& out, const std::vector<TBankSubPresetGroup>& groups) {
  // The count is stored in 16 bits; without this check the cast below would silently drop the high
  // part.
  if (groups.size() > 0xFFFF) throw TBankError("more than 65535 sub-preset groups");
  out.Text("SuBpRe");
  out.U16LE(kSubPresetVersion);
  out.U16LE(static_cast<uint16_t>(groups.size()));
  for (const auto& g : groups) {
    out.Text("SpGp");
    out.U16LE(kSubPresetVersion);
    out.U16LE(g.Id);
    out.U32LE(static_cast<uint32_t>(g.SubPresets.size()));
    for (const auto& p : g.SubPresets) {
      if (p.Name.size() > 255) throw TBankError("sub-preset name longer than 255 characters: " + p.Name);
      out.Text("sPsT");
      out.U16LE(kSubPresetVersion);
      out.U16LE(g.Id);
      // The name is stored as a length byte plus its characters, and this field counts both. For
      // "Pad" the field is 4, the length byte 3, then the three letters.
      out.U16LE(static_cast<uint16_t>(p.Name.size() + 1));
      const uint8_t length = static_cast<uint8_t>(p.Name.size());
      out.Raw(&length, 1);
      out.Raw(p.Name.data(), p.Name.size());
      out.U32LE(static_cast<uint32_t>(p.Values.size()));
      for (float v : p.Values) out.U32LE(TOut::Bits(v));
    }
  }
}

// Reads a sub-presets block at the start of the data; answers the bytes it
// takes, or 0 when the data holds no block in the instrument's own form.
size_t ReadSubPresets(const uint8_t* data, size_t size, std::vector<TBankSubPresetGroup>& groups) {
  TIn in(data, size);
  // Without the marker the data is simply something else, and the caller keeps it as trailer.
  if (!in.Match(0, "SuBpRe")) return 0;
  try {
    in.Skip(6 + 2);
    const uint16_t count = in.U16LE();
    groups.assign(count, {});
    for (auto& g : groups) {
      if (!in.Match(0, "SpGp")) return 0;
      in.Skip(4 + 2);
      g.Id = in.U16LE();
      const uint32_t n = in.U32LE();
      // The smallest sub-preset takes 15 bytes: marker 4, version 2, group id 2, name field 2,
      // length byte 1 and value count 4. With 100 bytes left, a count above 6 cannot be true.
      if (n > in.Remaining() / 15) return 0;
      g.SubPresets.resize(n);
      for (auto& p : g.SubPresets) {
        if (!in.Match(0, "sPsT")) return 0;
        in.Skip(4 + 2 + 2);
        const uint16_t field = in.U16LE();
        // The field includes the length byte, so zero is impossible in this form, and field - 1
        // below would wrap around.
        if (field == 0) return 0;
        const uint8_t* name = in.Take(field);
        // Skips the length byte and takes the name's size from the field. A length byte that
        // disagrees is caught by the comparison at the end.
        p.Name.assign(reinterpret_cast<const char*>(name) + 1, field - 1u);
        const uint32_t values = in.U32LE();
        if (values > in.Remaining() / 4) return 0;
        p.Values.resize(values);
        for (float& v : p.Values) v = in.FloatLE();
      }
    }
  } catch (const TBankError&) {
    // Data cut short inside the block is no error for the bank: the caller then stores these bytes
    // unread. The groups may be half filled at this point, so the caller has to clear them.
    return 0;
  }
  // Held apart only when writing it again gives the same bytes (versions,
  // ids and name lengths as written by the instrument).
  TOut again;
  WriteSubPresets(again, groups);
  // The sizes are compared first, which also keeps memcmp within the bytes just written.
  if (again.Bytes.size() != in.Tell() || std::memcmp(again.Bytes.data(), data, in.Tell()) != 0) return 0;
  return in.Tell();
}

// Expects the caller to have matched "DcHnK" and uses up the whole reader: the programs, then a
// sub-presets block if there is one, then everything left as Trailer. The reader must therefore
// end where the chunk ends.
void ReadBankChunk(TIn& in, TBankDocument& doc) {
  in.Skip(5);
  doc.ChunkVersion = in.U16LE();
  const uint32_t n = in.U32LE();
  // A program without name or values takes 14 bytes: marker 4, version 2, name length 4, value
  // count 4. With 100 bytes left, at most 7 programs are possible.
  if (n > in.Remaining() / 14) throw TBankError("bank chunk holds fewer programs than it counts");
  for (uint32_t k = 0; k < n; ++k) doc.Programs.push_back(ReadProgramBlock(in));
  const size_t left = in.Remaining();
  const uint8_t* rest = in.Take(left);
  const size_t block = ReadSubPresets(rest, left, doc.SubPresetGroups);
  // Kept as a flag of its own because a block with no groups is still 10 bytes long and has to be
  // written again.
  doc.HasSubPresets = block > 0;
  if (!doc.HasSubPresets) doc.SubPresetGroups.clear();
  // When no block was recognised, block is 0 and the trailer takes all the remaining bytes.
  doc.Trailer.assign(rest + block, rest + left);
}

// Mirror of ReadProgramBlock. The version comes from the caller, since a TBankProgram is not given
// one when read.
void WriteProgramBlock(TOut& out, const TBankProgram& p, uint16_t version) {
  out.Text("PgCn");
  out.U16LE(version);
  out.U32LE(static_cast<uint32_t>(p.Name.size()));
  out.Raw(p.Name.data(), p.Name.size());
  out.U32LE(static_cast<uint32_t>(p.Values.size()));
  for (float v : p.Values) out.U32LE(TOut::Bits(v));
}

// The order must match ReadBankChunk: programs, sub-presets, trailer. The trailer has no marker or
// length, so it can only stand last.
void WriteBankChunk(TOut& out, const TBankDocument& doc) {
  out.Text("DcHnK");
  out.U16LE(doc.ChunkVersion);
  out.U32LE(static_cast<uint32_t>(doc.Programs.size()));
  for (const auto& p : doc.Programs) WriteProgramBlock(out, p, doc.ChunkVersion);
  if (doc.HasSubPresets) WriteSubPresets(out, doc.SubPresetGroups);
  out.Raw(doc.Trailer.data(), doc.Trailer.size());
}

// ---- text ----

std::string Quote(const std::string& s) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : s) {
    // Only quote and backslash get a short escape. Every byte outside printable ASCII becomes \x
    // and two digits, a newline for instance \x0a, so a name stays on one line and its bytes
    // survive the round trip.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "\"";
}

// Highest byte first, so 0x41424344 gives "ABCD". The result may hold unprintable bytes and is
// therefore passed through Quote before it is written.
std::string FourCC(int32_t id) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>(uint32_t(id) >> shift & 0xFF);
  return s;
}

// The shortest text that reads back to the same float; values that are no
// number keep their exact bits.
std::string FloatText(float v) {
  if (!std::isfinite(v)) {
    char buf[24];
    // Always eight digits, so a quiet NaN may read bits:7fc00000. TLineParser::Float relies on the
    // resulting length of 13 characters.
    std::snprintf(buf, sizeof buf, "bits:%08x", TOut::Bits(v));
    return buf;
  }
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Display texts come from the instrument; they must stay on their line.
std::string OneLine(const std::string& s) {
  std::string out;
  for (char c : s) out += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
  return out;
}

// Cuts one line into tokens from left to right. It keeps a reference to the line, so the string
// must stay alive and unchanged while the parser is in use. Errors carry the line number.
class TLineParser {
 public:
  TLineParser(const std::string& line, int number) : Line(line), Number(number) {}
  [[noreturn]] void Fail(const std::string& what) const {
    throw TBankError("bank text line " + std::to_string(Number) + ": " + what);
  }
  void Blanks() {
    while (Pos < Line.size() && (Line[Pos] == ' ' || Line[Pos] == '\t')) ++Pos;
  }
  bool AtEnd() {
    Blanks();
    // A # starts a comment only where a new token could begin. Inside a word or a quoted text it
    // is an ordinary character, so names may contain it.
    return Pos >= Line.size() || Line[Pos] == '#';
  }
  std::string Word() {
    Blanks();
    const size_t start = Pos;
    while (Pos < Line.size() && Line[Pos] != ' ' && Line[Pos] != '\t') ++Pos;
    if (start == Pos) Fail("a value is missing");
    return Line.substr(start, Pos - start);
  }
  int64_t Integer(int64_t lo, int64_t hi) {
    const std::string w = Word();
    int64_t v = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    // The end pointer must reach the end of the word, otherwise "12x" would pass as 12. Numbers
    // too large for 64 bits are refused through r.ec.
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) Fail("not a whole number: " + w);
    if (v < lo || v > hi) Fail(w + " lies outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return v;
  }
  float Float() {
    const std::string w = Word();
    // Reads back what FloatText writes for values that are not finite. Exactly eight hex digits
    // are required: 5 for "bits:" plus 8 make 13.
    if (w.rfind("bits:", 0) == 0) {
      uint32_t bits = 0;
      const auto r = std::from_chars(w.data() + 5, w.data() + w.size(), bits, 16);
      if (r.ec != std::errc() || r.ptr != w.data() + w.size() || w.size() != 13) Fail("bad bit pattern: " + w);
      return TIn::Bits(bits);
    }
    float v = 0;
    const auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) Fail("not a number: " + w);
    return v;
  }
  // Undoes Quote. The text ends at the first unescaped quote; a missing one is an error, as quoted
  // texts cannot run on to the next line.
  std::string Quoted() {
    Blanks();
    if (Pos >= Line.size() || Line[Pos] != '"') Fail("a quoted text is missing");
    ++Pos;
    std::string out;
    while (true) {
      if (Pos >= Line.size()) Fail("quoted text does not end");
      const char c = Line[Pos++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (Pos >= Line.size()) Fail("quoted text does not end");
      const char e = Line[Pos++];
      if (e == '\\' || e == '"') {
        out += e;
      } else if (e == 'x' && Pos + 2 <= Line.size()) {
        unsigned v = 0;
        const auto r = std::from_chars(Line.data() + Pos, Line.data() + Pos + 2, v, 16);
        // Both digits must be used up: for "\x4g" from_chars stops after the 4 and would otherwise
        // yield a wrong byte.
        if (r.ec != std::errc() || r.ptr != Line.data() + Pos + 2) Fail("bad \\x escape");
        out += static_cast<char>(v);
        Pos += 2;
      } else {
        Fail("unknown escape in quoted text");
      }
    }
  }
  // Word refuses an empty token, so a line with a key but no bytes is an error. WriteHex never
  // produces one, since it writes nothing at all for an empty list.
  std::vector<uint8_t> Hex() {
    const std::string w = Word();
    if (w.size() % 2) Fail("hex bytes come in pairs");
    std::vector<uint8_t> out;
    for (size_t i = 0; i < w.size(); i += 2) {
      unsigned v = 0;
      const auto r = std::from_chars(w.data() + i, w.data() + i + 2, v, 16);
      if (r.ec != std::errc() || r.ptr != w.data() + i + 2) Fail("not hex: " + w);
      out.push_back(static_cast<uint8_t>(v));
    }
    return out;
  }
  // Called after the expected tokens of a line, so that leftover text is reported instead of being
  // ignored. A comment may still follow.
  void End() {
    if (!AtEnd()) Fail("unexpected text: " + Line.substr(Pos));
  }

 private:
  const std::string& Line;
  int Number;
  size_t Pos = 0;
};

int32_t ParseFourCC(TLineParser& p) {
  const std::string s = p.Quoted();
  if (s.size() != 4) p.Fail("a plug-in identifier has four characters");
  // Inverse of FourCC. Going through uint8_t matters where char is signed: a character of 0x80 or
  // more would otherwise extend its sign over the higher bytes.
  return static_cast<int32_t>(uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
                              uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3])));
}

// Repeats the key on every line, 32 bytes each, and the reader appends them in order. For 70 bytes
// this gives three lines of 32, 32 and 6.
void WriteHex(std::ostringstream& out, const char* key, const std::vector<uint8_t>& bytes) {
  static const char hex[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); i += kHexPerLine) {
    out << key << ' ';
    for (size_t j = i; j < bytes.size() && j < i + kHexPerLine; ++j) out << hex[bytes[j] >> 4] << hex[bytes[j] & 15];
    out << '\n';
  }
}

}  // namespace

// Asks the host once per index and remembers the answer. An index outside the plug-in's parameters
// gets an empty name, which is remembered as well.
std::string THostParamDescriber::Name(int index) {
  auto it = Names.find(index);
  if (it != Names.end()) return it->second;
  std::string name;
  if (index >= 0 && index < Host.Effect()->numParams) name = Host.DispatchString(effGetParamName, index);
  return Names[index] = name;
}

std::string THostParamDescriber::Display(int index, float value) {
  if (index < 0 || index >= Host.Effect()->numParams) return {};
  // The key uses the value's bits, not the float: a NaN is not equal to itself and would never be
  // found again, and 0 and -0 stay distinct.
  const auto key = std::make_pair(index, TOut::Bits(value));
  auto it = Displays.find(key);
  if (it != Displays.end()) return it->second;
  // The text is asked for by index alone, so the parameter has to be set first. A call not
  // answered from the cache therefore changes the plug-in's state and leaves the parameter at this
  // value.
  Host.SetParameter(index, value);
  return Displays[key] = Host.DispatchString(effGetParamDisplay, index);
}

TBankDocument ReadBankBinary(const uint8_t* data, size_t size) {
  TIn in(data, size);
  TBankDocument doc;
  if (in.Match(0, "DcHnK")) {
    doc.Form = TBankForm::BankChunk;
    ReadBankChunk(in, doc);
    return doc;
  }
  if (in.Match(0, "PgCn")) {
    doc.Form = TBankForm::ProgramChunk;
    // Looks ahead on a copy to fetch the version, because ReadProgramBlock must start at the
    // marker and skips the version itself.
    TIn version = in;
    version.Skip(4);
    doc.ChunkVersion = version.U16LE();
    doc.Programs.push_back(ReadProgramBlock(in));
    const uint8_t* rest = in.Take(in.Remaining());
    doc.Trailer.assign(rest, data + size);
    return doc;
  }
  if (!in.Match(0, "CcnK")) throw TBankError("not a bank file or chunk: no CcnK, DcHnK or PgCn at the start");
  // Must come before the test of data[9] below: "FxCk" also has an x there and would be taken for
  // a regular bank, and "FPCh" for a chunk bank.
  if (in.Match(8, "FxCk") || in.Match(8, "FPCh")) throw TBankError("a single-program file, not a bank");
  // Both bank forms are at least this long, and the check also makes reading data[9] valid.
  in.Need(kFxbChunkHeader);
  in.Skip(12);
  doc.FormatVersion = static_cast<int32_t>(in.U32BE());
  doc.PluginID = static_cast<int32_t>(in.U32BE());
  doc.VendorVersion = static_cast<int32_t>(in.U32BE());
  const uint32_t programs = in.U32BE();
  // The second character of fxMagic tells the forms apart, as the instrument reads them.
  if (data[9] == 'x') {
    doc.Form = TBankForm::FxbRegular;
    in.Need(kFxbRegularHeader - 28);
    in.Skip(kFxbRegularHeader - 28);
    // Counts only the 56-byte headers, as the value counts are not known yet; each entry checks
    // its own further down.
    if (programs > in.Remaining() / kFxProgramHeader) throw TBankError("bank file holds fewer programs than it counts");
    for (uint32_t k = 0; k < programs; ++k) {
      in.Need(kFxProgramHeader);
      in.Skip(16);
      TBankProgram p;
      p.PluginID = static_cast<int32_t>(in.U32BE());
      p.VendorVersion = static_cast<int32_t>(in.U32BE());
      const uint32_t n = in.U32BE();
      const char* name = reinterpret_cast<const char*>(in.Take(kFxProgramName));
      // A name may fill all 28 bytes without a terminating zero, so the search for the end has to
      // be bounded.
      p.Name.assign(name, strnlen(name, kFxProgramName));
      if (n > in.Remaining() / 4) throw TBankError("program entry holds fewer values than it counts");
      p.Values.resize(n);
      for (float& v : p.Values) v = in.FloatBE();
      doc.Programs.push_back(std::move(p));
    }
    const uint8_t* rest = in.Take(in.Remaining());
    doc.Trailer.assign(rest, data + size);
    return doc;
  }
  doc.Form = TBankForm::FxbChunk;
  // Kept apart from the number of programs read, because the chunk has its own count and the two
  // need not agree.
  doc.HeaderPrograms = static_cast<int32_t>(programs);
  in.Skip(128);
  const uint32_t chunkSize = in.U32BE();
  in.Skip(4);
  if (chunkSize > in.Remaining()) throw TBankError("bank file is shorter than its chunk size");
  // A reader limited to the chunk separates the two kinds of leftovers. In a 1000-byte file with
  // chunk size 800 the chunk covers bytes 164 to 963: what is unread inside it becomes Trailer,
  // the last 36 bytes become Tail.
  TIn chunk(data + in.Tell(), chunkSize);
  if (!chunk.Match(0, "DcHnK")) throw TBankError("the chunk of this bank file is no bank chunk");
  ReadBankChunk(chunk, doc);
  in.Skip(chunkSize);
  const uint8_t* rest = in.Take(in.Remaining());
  doc.Tail.assign(rest, data + size);
  return doc;
}

std::vector<uint8_t> WriteBankBinary(const TBankDocument& doc) {
  TOut out;
  switch (doc.Form) {
    case TBankForm::BankChunk:
      WriteBankChunk(out, doc);
      break;
    case TBankForm::ProgramChunk:
      if (doc.Programs.size() != 1) throw TBankError("a program chunk holds exactly one program");
      WriteProgramBlock(out, doc.Programs[0], doc.ChunkVersion);
      out.Raw(doc.Trailer.data(), doc.Trailer.size());
      break;
    case TBankForm::FxbChunk: {
      out.Text("CcnK");
      out.U32BE(0);
      out.Text("FBCh");
      out.U32BE(static_cast<uint32_t>(doc.FormatVersion));
      out.U32BE(static_cast<uint32_t>(doc.PluginID));
      out.U32BE(static_cast<uint32_t>(doc.VendorVersion));
      out.U32BE(static_cast<uint32_t>(doc.HeaderPrograms));
      out.Zeros(128);
      out.U32BE(0);
      out.Zeros(4);
      WriteBankChunk(out, doc);
      // Both sizes are filled in after the chunk is written and before the tail is added, so
      // neither counts the tail. The chunk size leaves out the 164 header bytes.
      out.PatchBE(156, static_cast<uint32_t>(out.Bytes.size() - kFxbChunkHeader));
      out.PatchBE(4, static_cast<uint32_t>(out.Bytes.size()));
      out.Raw(doc.Tail.data(), doc.Tail.size());
      break;
    }
    case TBankForm::FxbRegular: {
      out.Text("CcnK");
      out.U32BE(0);
      out.Text("FxBk");
      out.U32BE(static_cast<uint32_t>(doc.FormatVersion));
      out.U32BE(static_cast<uint32_t>(doc.PluginID));
      out.U32BE(static_cast<uint32_t>(doc.VendorVersion));
      out.U32BE(static_cast<uint32_t>(doc.Programs.size()));
      out.Zeros(kFxbRegularHeader - 28);
      for (const TBankProgram& p : doc.Programs) {
        // Exactly 28 characters still fit and then have no terminating zero. A longer name would
        // make the padding size below wrap around.
        if (p.Name.size() > kFxProgramName) throw TBankError("program name longer than 28 characters: " + p.Name);
        out.Text("CcnK");
        // Size of the entry without its first 8 bytes: 56 - 8 = 48 plus 4 per value, so 10 values
        // give 88.
        out.U32BE(static_cast<uint32_t>(48 + 4 * p.Values.size()));
        out.Text("FxCk");
        out.U32BE(1);
        out.U32BE(static_cast<uint32_t>(p.PluginID));
        out.U32BE(static_cast<uint32_t>(p.VendorVersion));
        out.U32BE(static_cast<uint32_t>(p.Values.size()));
        out.Raw(p.Name.data(), p.Name.size());
        out.Zeros(kFxProgramName - p.Name.size());
        for (float v : p.Values) out.U32BE(TOut::Bits(v));
      }
      out.PatchBE(4, static_cast<uint32_t>(out.Bytes.size()));
      out.Raw(doc.Trailer.data(), doc.Trailer.size());
      break;
    }
  }
  return out.Bytes;
}

bool IsBankText(const uint8_t* data, size_t size) {
  const size_t n = std::strlen(kTextMagic);
  return size >= n && std::memcmp(data, kTextMagic, n) == 0;
}

// The describer may be null; names are then written as "" and no display text is added. The form
// goes out first, because the reader wants it before any program and checks it at the subpresets
// line.
std::string WriteBankText(const TBankDocument& doc, TParamDescriber* describer) {
  std::ostringstream out;
  out << kTextMagic << '\n';
  for (const auto& f : kForms)
    if (f.Form == doc.Form) out << "form " << f.Name << '\n';
  const bool fxb = doc.Form == TBankForm::FxbChunk || doc.Form == TBankForm::FxbRegular;
  if (fxb) {
    out << "plugin " << Quote(FourCC(doc.PluginID)) << '\n';
    out << "vendor-version " << doc.VendorVersion << '\n';
    out << "format-version " << doc.FormatVersion << '\n';
  }
  if (doc.Form == TBankForm::FxbChunk) out << "header-programs " << doc.HeaderPrograms << '\n';
  if (doc.Form != TBankForm::FxbRegular) out << "chunk-version " << doc.ChunkVersion << '\n';

  for (size_t k = 0; k < doc.Programs.size(); ++k) {
    const TBankProgram& p = doc.Programs[k];
    out << "\nprogram " << k << ' ' << Quote(p.Name) << '\n';
    // Written only where an entry differs from the bank. The reader fills in the bank's identifier
    // and version for programs without these lines.
    if (doc.Form == TBankForm::FxbRegular && (p.PluginID != doc.PluginID || p.VendorVersion != doc.VendorVersion)) {
      out << "  plugin " << Quote(FourCC(p.PluginID)) << '\n';
      out << "  vendor-version " << p.VendorVersion << '\n';
    }
    for (size_t i = 0; i < p.Values.size(); ++i) {
      const int index = static_cast<int>(i);
      const std::string name = describer ? describer->Name(index) : std::string();
      // A value line reads like: 3 "Cutoff" 0.5 # 50 %. The index is redundant, but lets the
      // reader notice lost or swapped lines, and all after the # is skipped.
      out << "  " << i << ' ' << Quote(name) << ' ' << FloatText(p.Values[i]);
      if (describer) {
        const std::string display = OneLine(describer->Display(index, p.Values[i]));
        if (!display.empty()) out << " # " << display;
      }
      out << '\n';
    }
    out << "end\n";
  }
  if (doc.HasSubPresets) {
    // Written even when there are no groups, so that an empty block also comes back.
    out << "\nsubpresets\n";
    for (const auto& g : doc.SubPresetGroups) {
      out << "\ngroup " << g.Id << '\n';
      for (const auto& p : g.SubPresets) {
        out << "subpreset " << Quote(p.Name) << '\n';
        for (size_t i = 0; i < p.Values.size(); ++i) out << "  " << i << ' ' << FloatText(p.Values[i]) << '\n';
        out << "end\n";
      }
    }
  }
  if (!doc.Trailer.empty() || !doc.Tail.empty()) out << '\n';
  WriteHex(out, "trailer", doc.Trailer);
  WriteHex(out, "tail", doc.Tail);
  return out.str();
}

TBankDocument ReadBankText(const std::string& text) {
  TBankDocument doc;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  bool sawMagic = false, sawForm = false;
  // These two point into vectors of the document. That holds because new entries are added only
  // while neither is open: inside a program or sub-preset, each line is a value, an identifier
  // line or end.
  TBankProgram* program = nullptr;
  TBankSubPreset* subPreset = nullptr;
  bool programHasOwnId = false, programHasOwnVersion = false;
  // The defaults are taken at the program's end line, from what the bank has by then, so the
  // bank's own plugin and vendor-version lines must stand before the programs.
  auto closeProgram = [&] {
    if (program && doc.Form == TBankForm::FxbRegular) {
      if (!programHasOwnId) program->PluginID = doc.PluginID;
      if (!programHasOwnVersion) program->VendorVersion = doc.VendorVersion;
    }
    program = nullptr;
    programHasOwnId = programHasOwnVersion = false;
  };
  while (std::getline(in, line)) {
    ++number;
    // getline leaves the carriage return of Windows line ends, which would break the comparison
    // with the magic line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    TLineParser p(line, number);
    if (!sawMagic) {
      if (line != kTextMagic) p.Fail(std::string("a bank text starts with \"") + kTextMagic + "\"");
      sawMagic = true;
      continue;
    }
    if (p.AtEnd()) continue;
    const std::string key = p.Word();
    // An open sub-preset or program is handled before the bank's keys, since plugin and
    // vendor-version mean the program's own values inside one.
    if (subPreset) {
      if (key == "end") {
        subPreset = nullptr;
      } else {
        int64_t index = 0;
        // The key itself is the index here. It has to equal the number of values read so far, so
        // gaps, repeats and swapped lines are refused.
        const auto r = std::from_chars(key.data(), key.data() + key.size(), index);
        if (r.ec != std::errc() || r.ptr != key.data() + key.size()) p.Fail("expected a value line or end, not " + key);
        if (index != static_cast<int64_t>(subPreset->Values.size()))
          p.Fail("value " + key + " out of order; expected " + std::to_string(subPreset->Values.size()));
        subPreset->Values.push_back(p.Float());
      }
      p.End();
      continue;
    }
    if (program) {
      if (key == "end") {
        p.End();
        closeProgram();
        continue;
      }
      if (key == "plugin") {
        program->PluginID = ParseFourCC(p);
        programHasOwnId = true;
      } else if (key == "vendor-version") {
        program->VendorVersion = static_cast<int32_t>(p.Integer(INT32_MIN, INT32_MAX));
        programHasOwnVersion = true;
      } else {
        int64_t index = 0;
        const auto r = std::from_chars(key.data(), key.data() + key.size(), index);
        if (r.ec != std::errc() || r.ptr != key.data() + key.size()) p.Fail("expected a value line or end, not " + key);
        if (index != static_cast<int64_t>(program->Values.size()))
          p.Fail("value " + key + " out of order; expected " + std::to_string(program->Values.size()));
        p.Quoted();  // the parameter's name, for the reader only
        program->Values.push_back(p.Float());
      }
      p.End();
      continue;
    }
    if (key == "form") {
      const std::string name = p.Word();
      bool found = false;
      for (const auto& f : kForms)
        if (name == f.Name) doc.Form = f.Form, found = true;
      if (!found) p.Fail("unknown form " + name);
      sawForm = true;
    } else if (key == "plugin") {
      doc.PluginID = ParseFourCC(p);
    } else if (key == "vendor-version") {
      doc.VendorVersion = static_cast<int32_t>(p.Integer(INT32_MIN, INT32_MAX));
    } else if (key == "format-version") {
      doc.FormatVersion = static_cast<int32_t>(p.Integer(INT32_MIN, INT32_MAX));
    } else if (key == "header-programs") {
      doc.HeaderPrograms = static_cast<int32_t>(p.Integer(INT32_MIN, INT32_MAX));
    } else if (key == "chunk-version") {
      doc.ChunkVersion = static_cast<uint16_t>(p.Integer(0, 65535));
    } else if (key == "program") {
      if (!sawForm) p.Fail("the form comes before the programs");
      const int64_t index = p.Integer(0, INT32_MAX);
      if (index != static_cast<int64_t>(doc.Programs.size()))
        p.Fail("program " + std::to_string(index) + " out of order; expected " + std::to_string(doc.Programs.size()));
      doc.Programs.emplace_back();
      program = &doc.Programs.back();
      program->Name = p.Quoted();
    } else if (key == "subpresets") {
      if (doc.HasSubPresets) p.Fail("a second subpresets section");
      // The other two forms have no place for the block: WriteBankBinary would leave it out
      // without a word.
      if (doc.Form != TBankForm::BankChunk && doc.Form != TBankForm::FxbChunk)
        p.Fail("only bank chunks carry sub-presets");
      doc.HasSubPresets = true;
    } else if (key == "group") {
      if (!doc.HasSubPresets) p.Fail("a group outside the subpresets section");
      doc.SubPresetGroups.emplace_back();
      doc.SubPresetGroups.back().Id = static_cast<uint16_t>(p.Integer(0, 65535));
    } else if (key == "subpreset") {
      if (doc.SubPresetGroups.empty()) p.Fail("a sub-preset outside a group");
      auto& list = doc.SubPresetGroups.back().SubPresets;
      list.emplace_back();
      subPreset = &list.back();
      subPreset->Name = p.Quoted();
      if (subPreset->Name.size() > 255) p.Fail("sub-preset name longer than 255 characters");
    } else if (key == "trailer" || key == "tail") {
      const std::vector<uint8_t> bytes = p.Hex();
      auto& into = key == "trailer" ? doc.Trailer : doc.Tail;
      // Appends, because WriteHex splits long data over several lines with the same key.
      into.insert(into.end(), bytes.begin(), bytes.end());
    } else {
      p.Fail("unknown entry " + key);
    }
    p.End();
  }
  if (!sawMagic) throw TBankError("empty bank text");
  if (!sawForm) throw TBankError("bank text names no form");
  // A text cut off in the middle is refused here; without these checks it would pass as a bank
  // with too few values.
  if (program) throw TBankError("bank text ends inside program " + std::to_string(doc.Programs.size() - 1));
  if (subPreset) throw TBankError("bank text ends inside sub-preset " + Quote(subPreset->Name));
  if (doc.Form == TBankForm::ProgramChunk && doc.Programs.size() != 1)
    throw TBankError("a program chunk holds exactly one program");
  return doc;
}
