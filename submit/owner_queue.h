#pragma once
// Handing work over to the owner's thread.
//
// The core runs no event loop of its own. An object that is woken on a
// worker thread (the folder watcher, its timers) is given a TPostFunc: a
// function that queues a piece of work to run later on the owner's thread.
// The window supplies one that posts to its event loop; the command line and
// the tests use TOwnerQueue and drive it from their own loop. Everything an
// object hands over this way runs on the owner's thread, one piece at a time,
// so the object's own state needs no lock.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace zelkor {

using TPostFunc = std::function<void(std::function<void()> work)>;

class TOwnerQueue {
 public:
  // Throws Error when the wake-up descriptor cannot be made.
  TOwnerQueue();
  ~TOwnerQueue();
  TOwnerQueue(const TOwnerQueue&) = delete;
  TOwnerQueue& operator=(const TOwnerQueue&) = delete;

  // Queues `work`; callable from any thread.
  void Post(std::function<void()> work);
  // A post function bound to this queue. It may outlive the queue: what it
  // posts afterwards is dropped without running.
  [[nodiscard]] TPostFunc Poster() const;

  // A descriptor that polls readable while work is queued, for owners that
  // wait on several things at once.
  [[nodiscard]] int WaitHandle() const;
  // Runs the work queued so far, oldest first, and returns how much ran.
  // Work posted meanwhile waits for the next call. When a piece throws, the
  // pieces after it stay queued and the exception reaches the caller.
  size_t ProcessPending();
  // Waits until work is queued or `timeout` has passed (or a signal arrived),
  // then runs what is queued.
  size_t WaitAndProcess(std::chrono::milliseconds timeout);
  [[nodiscard]] size_t PendingCount() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace zelkor
