// Work that arises on the processing thread but belongs to the window thread
// (editor refreshes, program and bank notifications) is queued here and run
// later, in posting order, by whoever owns the window thread: the editor's
// idle and event handling, a hidden message window, or a headless tool.
#pragma once

#include <cstdint>

struct TPostbackRecord;

class TPostbackTarget {
 public:
  virtual ~TPostbackTarget() = default;
  virtual void HandlePostback(const TPostbackRecord& record) = 0;
};

struct TPostbackRecord {
  TPostbackTarget* Handler = nullptr;
  int32_t Code = 0;
  float Float = 0;
  int32_t Integer = 0;
  int32_t Value = 0;
};

namespace Postbacks {

// Queues a call. A record equal in handler, code and value to one still pending
// is not queued twice: the handler reads the current state when it runs, so one
// pending refresh per parameter is enough and the queue cannot grow without
// bound while no window drains it. Answers false when the queue refuses the
// record (full, or the library is shutting down).
bool PostBack(int32_t code, int32_t value, int32_t integer, float f, TPostbackTarget* handler);
// Removes every pending record of the handler; called when it is destroyed.
void CancelPostBacks(TPostbackTarget* handler);
// Runs the pending records in posting order, outside the queue's lock.
// Answers how many ran. Records posted while draining run in the same call.
int Drain();
int PendingCount();
// Platform hook: asks the window thread to call Drain soon (a posted message on
// Windows); on Linux the editor's idle handling drains, so this does nothing.
void RequestDrain();
// At library unload: refuse new records and drop the pending ones.
void Shutdown();

constexpr int Capacity = 8192;

}  // namespace Postbacks
