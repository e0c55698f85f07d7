// What every exported entry of a plug-in library does: run under the plug-in's
// floating-point rule, refuse a host that gives no version, construct and
// initialise the plug-in object, and let no exception reach the host.
#pragma once

#include "host/FpuGuard.h"
#include "host/VstInterface.h"

#if defined(_WIN32)
#define TALVARA_EXPORT extern "C" __declspec(dllexport)
#else
#define TALVARA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

template <class TPlugin>
AEffect* CreatePluginEffect(audioMasterCallback audioMaster) {
  TFpuGuard fpu;
  if (!audioMaster) return nullptr;
  try {
    if (audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* plugin = new TPlugin();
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
