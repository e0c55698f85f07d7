// The framework's own block in the state stream.
#include <cstring>

#include "plugin/DSPPluginX.h"

namespace {
constexpr char kFrameworkBlock[] = "dXPx";
constexpr uint16_t kFrameworkBlockVersion = 1;
}  // namespace

void TDSPPluginX::SaveStateBlocks(TMemoryStream& stream) {
  TDSPVSTBase::SaveStateBlocks(stream);
  stream.WriteText(kFrameworkBlock);
  stream.WriteU16LE(kFrameworkBlockVersion);
  stream.WriteU8(FrameworkState);
}

void TDSPPluginX::LoadStateBlocks(TMemoryStream& stream) {
  TDSPVSTBase::LoadStateBlocks(stream);
  // Streams of older writers end after the bank: without the marker the
  // position stays where it was. A block that is cut short throws.
  if (stream.Remaining() < 4 || std::memcmp(stream.Data() + stream.Tell(), kFrameworkBlock, 4) != 0) return;
  stream.Seek(stream.Tell() + 4);
  stream.ReadU16LE();  // version, read by structure
  FrameworkState = stream.ReadU8();
}
