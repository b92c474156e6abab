#pragma once
// A periodic timer whose ticks run on the owner's thread.
//
// It behaves like a window timer: while it is enabled and its interval is
// not 0, a tick is handed to the owner every `Interval` milliseconds through
// the post function; ticks do not pile up (while one is waiting to run, the
// next is skipped). A helper thread keeps the time; the owner's thread is
// never blocked by it. Once SetEnabled(false) or the destructor has
// returned, no tick of the earlier run reaches `on_timer`, even one that was
// already posted. Owner's thread only, like a window timer.
#include <functional>
#include <memory>
#include <thread>

#include "submit/owner_queue.h"

namespace zelkor {

class TOwnerTimer {
 public:
  // Created disabled, interval 0.
  TOwnerTimer(TPostFunc post, std::function<void()> on_timer);
  ~TOwnerTimer();
  TOwnerTimer(const TOwnerTimer&) = delete;
  TOwnerTimer& operator=(const TOwnerTimer&) = delete;

  [[nodiscard]] int Interval() const { return interval_ms_; }
  // A running timer starts counting its new period from now; 0 pauses it
  // (it stays enabled and resumes when a period is set again).
  void SetInterval(int interval_ms);
  [[nodiscard]] bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);

 private:
  struct Run;
  void Start();
  void Stop();

  TPostFunc post_;
  std::function<void()> on_timer_;
  int interval_ms_ = 0;
  bool enabled_ = false;
  std::shared_ptr<Run> run_;  // the running period, shared with posted ticks
  std::thread thread_;
};

}  // namespace zelkor
