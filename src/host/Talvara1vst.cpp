// The exported entry of the instrument library.
#include "host/FpuGuard.h"
#include "host/VstInterface.h"
#include "synth/Talvara1.h"

#if defined(_WIN32)
#define TALVARA_EXPORT extern "C" __declspec(dllexport)
#else
#define TALVARA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

TALVARA_EXPORT AEffect* VSTCALL VSTPluginMain(audioMasterCallback audioMaster) {
  TFpuGuard fpu;
  if (!audioMaster) return nullptr;
  try {
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* plugin = new TTalvara1();
    try {
      plugin->Initialize(audioMaster);
    } catch (...) {
      delete plugin;
      return nullptr;
    }
    return plugin->GetAEffect();
  } catch (...) {
    return nullptr;
  }
}

// Older hosts look the entry up as "main". A function of that name cannot be
// declared in C++ with this signature, so the symbol is given by assembler name.
#if defined(_WIN32)
// Windows: the module-definition file exports it as "main" (an assembler name
// would come out decorated on 32-bit Windows).
extern "C" AEffect* VSTCALL TalvaraLegacyMain(audioMasterCallback audioMaster);
#else
TALVARA_EXPORT AEffect* VSTCALL TalvaraLegacyMain(audioMasterCallback audioMaster) __asm__("main");
#endif
extern "C" AEffect* VSTCALL TalvaraLegacyMain(audioMasterCallback audioMaster) {
  return VSTPluginMain(audioMaster);
}
