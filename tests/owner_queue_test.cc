/*
 * These tests cover TOwnerQueue, which queues work posted from any thread, through Post or a
 * function returned by Poster, and runs it in posting order on the thread that calls
 * ProcessPending or WaitAndProcess. TOwnerTimer posts its tick through such a poster, so its
 * callback runs on the owner thread. PumpUntil and PumpFor run the queue from the test thread,
 * while WaitForPending only watches its pending count. The cases cover thread and order, work
 * posted during a run, exceptions, a poster that outlives its queue, and timers that are disabled,
 * busy or destroyed by their own tick.
 */
#include "submit/owner_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "submit/owner_timer.h"

namespace zelkor {
namespace {

using namespace std::chrono_literals;

// Runs the queue until `done` holds; fails the test after ten seconds.
template <typename Pred>
bool PumpUntil(TOwnerQueue& queue, Pred done) {
  // The deadline lets a broken queue fail the test instead of hanging it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The 20 ms limit on each wait makes the loop recheck done and the deadline at least that
    // often.
    queue.WaitAndProcess(20ms);
  }
  return true;
}

// Waits, without running the queue, until work is queued; false after ten seconds.
bool WaitForPending(const TOwnerQueue& queue) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (queue.PendingCount() == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The loop sleeps instead of processing, so posted work stays queued for the caller to
    // inspect.
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

void PumpFor(TOwnerQueue& queue, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) queue.WaitAndProcess(10ms);
}

TEST(OwnerQueue, RunsWorkFromOtherThreadsOnTheCallingThreadInOrder) {
  TOwnerQueue queue;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::thread poster([post = queue.Poster(), &order, &threads] {
    for (int i = 0; i < 3; ++i)
      post([i, &order, &threads] {
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
  });
  poster.join();
  // Posting runs nothing: all three pieces wait until the owner thread processes them.
  EXPECT_EQ(queue.PendingCount(), 3u);
  EXPECT_EQ(queue.ProcessPending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  // Each piece ran on the test thread, not on the thread that posted it.
  for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(queue.ProcessPending(), 0u);
}

TEST(OwnerQueue, WorkPostedWhileRunningWaitsForTheNextCall) {
  TOwnerQueue queue;
  int runs = 0;
  queue.Post([&] {
    ++runs;
    queue.Post([&] { ++runs; });
  });
  // ProcessPending runs only the piece queued when it started; the nested post waits for the next
  // call.
  EXPECT_EQ(queue.ProcessPending(), 1u);
  EXPECT_EQ(runs, 1);
  // With a zero wait, the nested piece still runs at once, because its post left the wake-up
  // signalled.
  EXPECT_EQ(queue.WaitAndProcess(0ms), 1u);  // the wake-up is still set
  EXPECT_EQ(runs, 2);
}

TEST(OwnerQueue, AThrowingPieceKeepsTheRestQueued) {
  TOwnerQueue queue;
  int runs = 0;
  queue.Post([&] { ++runs; });
  queue.Post([] { throw std::runtime_error("boom"); });
  queue.Post([&] { ++runs; });
  // The exception leaves ProcessPending after the first piece; the throwing piece is gone and the
  // third stays queued.
  EXPECT_THROW(queue.ProcessPending(), std::runtime_error);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(queue.PendingCount(), 1u);
  EXPECT_EQ(queue.WaitAndProcess(0ms), 1u);
  EXPECT_EQ(runs, 2);
}

TEST(OwnerQueue, PosterOutlivingTheQueueDropsWork) {
  TPostFunc post;
  auto alive = std::make_shared<int>(0);
  {
    TOwnerQueue queue;
    post = queue.Poster();
  }
  // With the queue gone, the poster discards the work, releasing its captured shared_ptr without
  // running it.
  post([alive] { ++*alive; });
  EXPECT_EQ(alive.use_count(), 1) << "the dropped work was destroyed";
  EXPECT_EQ(*alive, 0);
}

TEST(OwnerQueue, WaitReturnsEmptyHandedAfterTheTimeout) {
  TOwnerQueue queue;
  EXPECT_EQ(queue.WaitAndProcess(1ms), 0u);
}

TEST(OwnerTimer, TicksRepeatedlyOnTheOwnerThreadNeverEarly) {
  TOwnerQueue queue;
  std::vector<std::chrono::steady_clock::time_point> ticks;
  TOwnerTimer timer(queue.Poster(), [&] { ticks.push_back(std::chrono::steady_clock::now()); });
  // The interval is in milliseconds, so each tick is checked against a multiple of 40 ms.
  timer.SetInterval(40);
  const auto start = std::chrono::steady_clock::now();
  timer.SetEnabled(true);
  ASSERT_TRUE(PumpUntil(queue, [&] { return ticks.size() >= 4; }));
  // The k-th tick cannot come before k periods have passed, at any load.
  for (size_t k = 0; k < ticks.size(); ++k) EXPECT_GE(ticks[k] - start, static_cast<int>(k + 1) * 40ms);
}

TEST(OwnerTimer, DisabledOrWithoutIntervalItDoesNotTick) {
  TOwnerQueue queue;
  int ticks = 0;
  TOwnerTimer timer(queue.Poster(), [&] { ++ticks; });
  timer.SetInterval(5);  // not enabled
  PumpFor(queue, 100ms);
  timer.SetInterval(0);
  timer.SetEnabled(true);  // enabled, no interval
  PumpFor(queue, 100ms);
  EXPECT_EQ(ticks, 0);
  timer.SetInterval(5);  // now both
  EXPECT_TRUE(PumpUntil(queue, [&] { return ticks > 0; }));
}

TEST(OwnerTimer, TicksDoNotPileUpWhileTheOwnerIsBusy) {
  TOwnerQueue queue;
  int ticks = 0;
  TOwnerTimer timer(queue.Poster(), [&] { ++ticks; });
  timer.SetInterval(2);
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitForPending(queue));
  // With a 2 ms interval, 100 ms spans about fifty periods; at most one tick may wait in the
  // queue.
  std::this_thread::sleep_for(100ms);  // some fifty periods without running the queue
  EXPECT_LE(queue.PendingCount(), 1u);
}

TEST(OwnerTimer, NoTickAfterDisableEvenWhenAlreadyPosted) {
  TOwnerQueue queue;
  int ticks = 0;
  TOwnerTimer timer(queue.Poster(), [&] { ++ticks; });
  timer.SetInterval(2);
  timer.SetEnabled(true);
  ASSERT_TRUE(WaitForPending(queue));
  // A tick is already queued when the timer is disabled, and running it afterwards must not call
  // the callback.
  timer.SetEnabled(false);
  queue.ProcessPending();
  PumpFor(queue, 50ms);
  EXPECT_EQ(ticks, 0);
}

TEST(OwnerTimer, MayBeDestroyedByItsOwnTick) {
  TOwnerQueue queue;
  int ticks = 0;
  auto timer = std::make_unique<TOwnerTimer>(queue.Poster(), nullptr);
  timer = std::make_unique<TOwnerTimer>(queue.Poster(), [&] {
    ++ticks;
    // Resetting the pointer destroys the timer from inside its own tick.
    timer.reset();
  });
  timer->SetInterval(2);
  timer->SetEnabled(true);
  ASSERT_TRUE(PumpUntil(queue, [&] { return timer == nullptr; }));
  PumpFor(queue, 30ms);
  // Exactly one tick: after destroying itself, the timer posts nothing more that reaches the
  // callback.
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace zelkor
