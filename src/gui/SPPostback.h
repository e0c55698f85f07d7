// The control tree defers its repaints to the window thread through a queue
// it does not own: the plug-in framework connects its own postback queue, a
// headless tool or a test uses TSPLocalPostbackQueue. The tree never knows
// which one it talks to.
#pragma once

#include <cstdint>
#include <vector>

// Whoever posted a record gets it back through this when the queue drains.
class TSPPostbackClient {
 public:
  virtual ~TSPPostbackClient() = default;
  virtual void PostbackArrived(int32_t code, int32_t value, int32_t integer, float f) = 0;
};

class TSPPostbackSink {
 public:
  virtual ~TSPPostbackSink() = default;
  // Queues one call of client->PostbackArrived; answers false when refused
  // (full or shutting down), in which case the caller must not wait for it.
  virtual bool Post(TSPPostbackClient* client, int32_t code, int32_t value, int32_t integer, float f) = 0;
  // Drops every pending record of the client; called when it is destroyed.
  virtual void Cancel(TSPPostbackClient* client) = 0;
};

// A plain FIFO, drained by whoever owns the window thread (the editor root's
// Idle, a test). Records posted while draining run in the same Drain call.
class TSPLocalPostbackQueue : public TSPPostbackSink {
 public:
  bool Post(TSPPostbackClient* client, int32_t code, int32_t value, int32_t integer, float f) override;
  void Cancel(TSPPostbackClient* client) override;
  int Drain();
  int PendingCount() const { return static_cast<int>(Pending.size()); }

 private:
  struct TRecord {
    TSPPostbackClient* Client;
    int32_t Code, Value, Integer;
    float F;
  };
  std::vector<TRecord> Pending;
};
