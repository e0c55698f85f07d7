/*
 * Queues postbacks in a vector and delivers them oldest first when drained.
 */
#include "gui/SPPostback.h"

#include <algorithm>

bool TSPLocalPostbackQueue::Post(TSPPostbackClient* client, int32_t code, int32_t value, int32_t integer, float f) {
  if (!client) return false;
  Pending.push_back({client, code, value, integer, f});
  return true;
}

void TSPLocalPostbackQueue::Cancel(TSPPostbackClient* client) {
  Pending.erase(
      std::remove_if(Pending.begin(), Pending.end(), [client](const TRecord& r) { return r.Client == client; }),
      Pending.end());
}

int TSPLocalPostbackQueue::Drain() {
  int ran = 0;
  // One record at a time from the front: a handler may post or cancel.
  while (!Pending.empty()) {
    // The record is copied and erased before the call, because the handler may grow or shrink
    // Pending and invalidate references into it.
    TRecord r = Pending.front();
    Pending.erase(Pending.begin());
    r.Client->PostbackArrived(r.Code, r.Value, r.Integer, r.F);
    ++ran;
  }
  return ran;
}
