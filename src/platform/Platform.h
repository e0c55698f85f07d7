// The operating-system services the engine needs, behind one small interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// Full path of the library (or program) file that holds this code, trimmed.
std::string LibraryPath();

}  // namespace Platform

// Raw-data resources embedded into the binary at build time. Each embedded
// file registers itself under its resource name when the binary loads.
namespace Resources {

struct TResource {
  const char* Name;
  const uint8_t* Data;
  size_t Size;
};

// Null when no resource of that name was embedded.
const TResource* Find(const char* name);
// Called by the generated resource files; the data must outlive the process.
void Register(const char* name, const uint8_t* data, size_t size);
// Removes a registration (tests that supply their own resource).
void Unregister(const char* name);

}  // namespace Resources
