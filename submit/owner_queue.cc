/*
 * Queues functions from any thread and runs them on the owner's thread. A mutex guards the deque,
 * and an eventfd counter stays readable while work is queued, so the owner can poll it.
 * ProcessPending clears that counter, takes the whole queue and runs it in order; on a throw it
 * puts the unrun rest back in front.
 */
#include "submit/owner_queue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/error.h"
#include "platform/unique_fd.h"

namespace zelkor {

struct TOwnerQueue::Shared {
  std::mutex mutex;
  std::deque<std::function<void()>> work;
  UniqueFd event;  // eventfd: non-zero while work is queued

  void Post(std::function<void()> item) {
    {
      std::lock_guard lock(mutex);
      work.push_back(std::move(item));
    }
    const uint64_t one = 1;
    // Can only fail when the counter is saturated, which still means "readable".
    [[maybe_unused]] ssize_t n = ::write(event.Get(), &one, sizeof one);
  }
};

TOwnerQueue::TOwnerQueue() : shared_(std::make_shared<Shared>()) {
  shared_->event.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!shared_->event.Valid()) ThrowErrno("cannot create the wake-up descriptor of the owner queue");
}

TOwnerQueue::~TOwnerQueue() = default;

void TOwnerQueue::Post(std::function<void()> work) { shared_->Post(std::move(work)); }

TPostFunc TOwnerQueue::Poster() const {
  // The weak pointer keeps the poster from holding the queue alive; once the queue is gone, lock
  // fails and the work is destroyed unrun.
  std::weak_ptr<Shared> weak = shared_;
  return [weak](std::function<void()> work) {
    if (auto shared = weak.lock()) shared->Post(std::move(work));
  };
}

int TOwnerQueue::WaitHandle() const { return shared_->event.Get(); }

size_t TOwnerQueue::ProcessPending() {
  uint64_t count;
  // Clears the wake-up first, so a post racing with the swap below leaves it
  // set and the next wait returns at once. EAGAIN just means nothing was set.
  [[maybe_unused]] ssize_t n = ::read(shared_->event.Get(), &count, sizeof count);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(shared_->mutex);
    // Taking the whole queue at once means work posted while the batch runs waits for the next
    // call.
    batch.swap(shared_->work);
  }
  size_t done = 0;
  while (!batch.empty()) {
    // The piece is moved out and popped before it runs, so one that throws is not run again.
    std::function<void()> item = std::move(batch.front());
    batch.pop_front();
    try {
      item();
    } catch (...) {
      if (!batch.empty()) {
        std::lock_guard lock(shared_->mutex);
        // Putting the rest in front keeps it ahead of work posted meanwhile. The counter is set
        // again because the read above cleared it.
        shared_->work.insert(shared_->work.begin(), std::make_move_iterator(batch.begin()),
                             std::make_move_iterator(batch.end()));
        const uint64_t one = 1;
        n = ::write(shared_->event.Get(), &one, sizeof one);
      }
      throw;
    }
    ++done;
  }
  return done;
}

size_t TOwnerQueue::WaitAndProcess(std::chrono::milliseconds timeout) {
  pollfd p{shared_->event.Get(), POLLIN, 0};
  // A negative timeout waits without limit, as poll does.
  const int ready = ::poll(&p, 1, static_cast<int>(timeout.count()));
  // A signal (EINTR) is treated like a timeout: nothing runs and 0 is returned.
  if (ready < 0 && errno != EINTR) ThrowErrno("cannot wait for work of the owner queue");
  if (ready <= 0) return 0;
  return ProcessPending();
}

size_t TOwnerQueue::PendingCount() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->work.size();
}

}  // namespace zelkor
