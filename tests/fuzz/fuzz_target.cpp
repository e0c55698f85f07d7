// libFuzzer entry for one reader, chosen at build time.
#include "FuzzReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TFuzzTarget* target = FindFuzzTarget(TALVARA_FUZZ_TARGET);
  target->Run(data, size);
  return 0;
}
