// Framework operations that ask the user through the editor's dialogs.
#include <cctype>
#include <charconv>
#include <mutex>

#include "plugin/DSPPluginX.h"

namespace {

// Control characters count as blank along with spaces, and an empty name is blank too. The cast
// keeps bytes above 127 from comparing as negative.
bool BlankName(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

// The whole text, blanks around it allowed, must be one whole number.
bool ParseIndex(const std::string& text, int& out) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b == e) return false;
  const auto r = std::from_chars(text.data() + b, text.data() + e, out);
  // The pointer test refuses trailing text: "12x" parses as 12 but stops before the x.
  return r.ec == std::errc() && r.ptr == text.data() + e;
}

}  // namespace

// A target of -2 searches for a blank program, -1 asks the user, and an index inside the bank is
// copied to directly.
void TDSPPluginX::CopyPresetInteractive(int target) {
  const int count = static_cast<int>(Programs.size());
  const int current = CurrentProgram;
  if (target == -2) {
    target = -1;
    // The search starts after the current program and wraps without testing the current one: with
    // 16 programs and 14 current it tries 15, then 0, up to 13.
    for (int k = 1; k < count; ++k) {
      const int candidate = (current + k) % count;
      if (BlankName(Programs[candidate].Name)) {
        target = candidate;
        break;
      }
    }
    if (target == -1) ShowMessage("No empty program found. Choose an index.");
  }
  if (target == -1) {
    if (!ActiveDialogs()) return;
    const int proposed = current == count - 1 ? current - 1 : current + 1;
    ActiveDialogs()->InputBox("Copy Preset", "Where", std::to_string(proposed),
                              [this](bool ok, const std::string& text) {
                                if (!ok) return;
                                int index = 0;
                                if (!ParseIndex(text, index)) {
                                  ShowMessage("Must be a number from 0 to " + std::to_string(NumPrograms - 1));
                                  return;
                                }
                                // The typed index re-enters this method, so it passes the same
                                // range check and lock as a direct call.
                                CopyPresetInteractive(index);
                              });
    return;
  }
  if (target < 0 || target >= count) return;
  std::lock_guard<std::recursive_mutex> lock(ProcessLock());
  CopyProgramTo(target);
}
