#include "submit/owner_timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zelkor {

// One enabled stretch of the timer. The helper thread reads `period` and the
// flags under `mutex`; `cancelled` and `on_timer` belong to the owner's
// thread, which is also where posted ticks look at them.
struct TOwnerTimer::Run {
  std::mutex mutex;
  std::condition_variable wake;
  std::chrono::milliseconds period;
  bool stop = false;
  std::atomic<bool> tick_pending{false};
  bool cancelled = false;
  std::function<void()> on_timer;

  void Loop(const TPostFunc& post, const std::shared_ptr<Run>& self) {
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(mutex);
    Clock::time_point next = Clock::now() + period;
    for (;;) {
      if (wake.wait_until(lock, next, [&] { return stop; })) return;
      const Clock::time_point now = Clock::now();
      next += period;
      if (next <= now) next = now + period;  // slept through ticks: do not catch up
      if (tick_pending.exchange(true)) continue;
      lock.unlock();
      post([self] {
        self->tick_pending = false;
        if (!self->cancelled) self->on_timer();
      });
      lock.lock();
    }
  }
};

TOwnerTimer::TOwnerTimer(TPostFunc post, std::function<void()> on_timer)
    : post_(std::move(post)), on_timer_(std::move(on_timer)) {}

TOwnerTimer::~TOwnerTimer() { Stop(); }

void TOwnerTimer::SetInterval(int interval_ms) {
  if (interval_ms < 0) interval_ms = 0;
  if (interval_ms == interval_ms_) return;
  Stop();
  interval_ms_ = interval_ms;
  Start();
}

void TOwnerTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  Stop();
  enabled_ = enabled;
  Start();
}

void TOwnerTimer::Start() {
  if (!enabled_ || interval_ms_ == 0) return;
  auto run = std::make_shared<Run>();
  run->period = std::chrono::milliseconds(interval_ms_);
  run->on_timer = on_timer_;
  thread_ = std::thread([run, post = post_] { run->Loop(post, run); });
  run_ = std::move(run);
}

void TOwnerTimer::Stop() {
  if (!run_) return;
  run_->cancelled = true;  // ticks already posted will not call on_timer
  {
    std::lock_guard lock(run_->mutex);
    run_->stop = true;
  }
  run_->wake.notify_all();
  thread_.join();
  run_.reset();
}

}  // namespace zelkor
