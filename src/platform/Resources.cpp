/*
 * Keeps a linear list of named resources behind one mutex; names and data are stored as pointers,
 * not copied, so both must outlive their entry.
 */
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Platform.h"

namespace Resources {
namespace {

struct Table {
  std::mutex Guard;
  std::vector<TResource> Entries;
};

Table& TheTable() {
  // Built on first use, so registrations made while the binary loads find it ready in whatever
  // order they run.
  static Table t;
  return t;
}

}  // namespace

const TResource* Find(const char* name) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.Guard);
  for (const TResource& r : t.Entries)
    if (std::strcmp(r.Name, name) == 0) return &r;
  return nullptr;
}

void Register(const char* name, const uint8_t* data, size_t size) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.Guard);
  for (TResource& r : t.Entries)
    if (std::strcmp(r.Name, name) == 0) {
      // A repeated name overwrites its entry, so names stay unique and Unregister can stop at the
      // first match.
      r = {name, data, size};
      return;
    }
  t.Entries.push_back({name, data, size});
}

void Unregister(const char* name) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.Guard);
  for (size_t i = 0; i < t.Entries.size(); ++i)
    if (std::strcmp(t.Entries[i].Name, name) == 0) {
      t.Entries.erase(t.Entries.begin() + static_cast<long>(i));
      return;
    }
}

}  // namespace Resources
