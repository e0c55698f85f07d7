#include "SaveBank.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "BankText.h"
#include "VstHost.h"

// The host's bank chunk wrapped in a chunk-form FXB file, as a sequencer's
// "save bank" writes it; the bank verb turns that file into text and back.
int SaveBankVerb(const std::vector<std::string>& positional) {
  if (positional.size() != 2) {
    std::fprintf(stderr, "usage: talvara save-bank LIB OUT.fxb\n");
    return 2;
  }
  TVstHost host(positional[0]);
  host.Start(44100, 512);
  if (!(host.Effect()->flags & effFlagsProgramChunks))
    throw std::runtime_error("the library keeps its bank as plain values, not as a chunk");
  const std::vector<uint8_t> chunk = host.GetChunk(false);
  if (chunk.empty()) throw std::runtime_error("the library answered an empty bank chunk");
  TBankDocument doc = ReadBankBinary(chunk.data(), chunk.size());
  doc.Form = TBankForm::FxbChunk;
  doc.PluginID = host.Effect()->uniqueID;
  doc.VendorVersion = static_cast<int32_t>(host.Dispatch(effGetVendorVersion));
  doc.HeaderPrograms = host.Effect()->numPrograms;
  const std::vector<uint8_t> fxb = WriteBankBinary(doc);
  std::ofstream out(positional[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(fxb.data()), static_cast<std::streamsize>(fxb.size()));
  if (!out) throw std::runtime_error("cannot write " + positional[1]);
  std::printf("wrote the bank of %zu programs to %s, %zu bytes\n", doc.Programs.size(), positional[1].c_str(),
              fxb.size());
  return 0;
}
