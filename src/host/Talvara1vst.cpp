// The exported entry of the instrument library.
#include "host/PluginEntry.h"
#include "synth/Talvara1.h"

TALVARA_EXPORT AEffect* VSTCALL VSTPluginMain(audioMasterCallback audioMaster) {
  return CreatePluginEffect<TTalvara1>(audioMaster);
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
extern "C" AEffect* VSTCALL TalvaraLegacyMain(audioMasterCallback audioMaster) { return VSTPluginMain(audioMaster); }
