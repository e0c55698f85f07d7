#include "plugin/PostbackMsg1.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Postbacks {
namespace {

struct Queue {
  std::mutex Guard;
  std::vector<TPostbackRecord> Pending;
  bool Closed = false;
  Queue() { Pending.reserve(Capacity); }
};

Queue& TheQueue() {
  static Queue q;
  return q;
}

}  // namespace

bool PostBack(int32_t code, int32_t value, int32_t integer, float f, TPostbackTarget* handler) {
  Queue& q = TheQueue();
  {
    std::lock_guard<std::mutex> g(q.Guard);
    if (q.Closed || !handler) return false;
    for (const TPostbackRecord& r : q.Pending)
      if (r.Handler == handler && r.Code == code && r.Value == value) return true;
    // Reserved up front, so posting from the audio thread does not allocate.
    if (q.Pending.size() >= static_cast<size_t>(Capacity)) return false;
    q.Pending.push_back({handler, code, f, integer, value});
  }
  RequestDrain();
  return true;
}

void CancelPostBacks(TPostbackTarget* handler) {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> g(q.Guard);
  q.Pending.erase(std::remove_if(q.Pending.begin(), q.Pending.end(),
                                 [handler](const TPostbackRecord& r) { return r.Handler == handler; }),
                  q.Pending.end());
}

int Drain() {
  Queue& q = TheQueue();
  int ran = 0;
  for (;;) {
    TPostbackRecord record;
    {
      std::lock_guard<std::mutex> g(q.Guard);
      if (q.Pending.empty()) return ran;
      record = q.Pending.front();
      q.Pending.erase(q.Pending.begin());
    }
    record.Handler->HandlePostback(record);
    ++ran;
  }
}

int PendingCount() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> g(q.Guard);
  return static_cast<int>(q.Pending.size());
}

#ifndef _WIN32
void RequestDrain() {}
#endif

void Shutdown() {
  Queue& q = TheQueue();
  std::lock_guard<std::mutex> g(q.Guard);
  q.Closed = true;
  q.Pending.clear();
}

}  // namespace Postbacks
