#include "submit/inotify_change_notifier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "platform/error.h"
#include "submit/inotify_watch.h"

namespace zelkor {

// State shared by the owner, the worker and the handler calls posted to the
// owner. The settings, `stop`, `posted` and `handled` are guarded by
// `mutex`; `live` and `handler` belong to the owner's thread.
struct TChangeNotifierState {
  std::mutex mutex;
  std::condition_variable handled_cv;
  TWatchSettings settings;
  bool settings_changed = false;
  bool stop = false;
  uint64_t posted = 0;   // handler calls posted so far
  uint64_t handled = 0;  // the last one that has run (or was dropped)
  UniqueFd wake;        // eventfd that breaks the worker's wait

  bool live = false;
  TShellChangeNotifier::TChangeHandler handler;

  void Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake.Get(), &one, sizeof one);
  }

  void MarkHandled(uint64_t ticket) {
    {
      std::lock_guard lock(mutex);
      if (handled < ticket) handled = ticket;
    }
    handled_cv.notify_all();
  }
};

namespace {

using TStatePtr = std::shared_ptr<TChangeNotifierState>;

// One handler call posted to the owner. It counts as done when it is
// destroyed: after it ran, or when the owner's queue dropped it unrun;
// either way the worker waiting for it may go on.
class THandOver {
 public:
  THandOver(TStatePtr state, uint64_t ticket) : state_(std::move(state)), ticket_(ticket) {}
  ~THandOver() { state_->MarkHandled(ticket_); }
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;

  void Run() const {
    if (!state_->live || !state_->handler) return;
    // A copy: the handler may replace itself or destroy the notifier.
    const auto handler = state_->handler;
    handler();
  }

 private:
  TStatePtr state_;
  uint64_t ticket_;
};

class TWorker {
 public:
  TWorker(TStatePtr state, TInotifyWatch watch, TPostFunc post)
      : state_(std::move(state)), watch_(std::move(watch)), post_(std::move(post)) {}

  void Run() {
    for (;;) {
      std::optional<TWatchSettings> changed;
      {
        std::lock_guard lock(state_->mutex);
        if (state_->stop) return;
        if (std::exchange(state_->settings_changed, false)) changed = state_->settings;
      }
      if (changed) {
        watch_ = TInotifyWatch(*changed);
        continue;
      }
      if (!WaitForActivity()) continue;
      if (!watch_.Valid()) {
        // The root could not be watched; it may be back now.
        watch_ = TInotifyWatch(CurrentSettings());
        if (watch_.Valid()) Deliver();
        continue;
      }
      if (watch_.ReadEvents().reported) Deliver();
    }
  }

 private:
  TWatchSettings CurrentSettings() {
    std::lock_guard lock(state_->mutex);
    return state_->settings;
  }

  // Waits for the wake-up descriptor or inotify events; without a watch at
  // most a second. True when the caller should read events or retry the
  // watch, false after a wake-up or a signal.
  bool WaitForActivity() {
    pollfd fds[2] = {{state_->wake.Get(), POLLIN, 0}, {watch_.Valid() ? watch_.Fd() : -1, POLLIN, 0}};
    const int ready = ::poll(fds, 2, watch_.Valid() ? -1 : 1000);
    if (ready < 0) return false;
    if (fds[0].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] ssize_t n = ::read(state_->wake.Get(), &count, sizeof count);
      return false;
    }
    return ready > 0 || !watch_.Valid();
  }

  // Hands one notification to the owner and waits until it has run, or
  // until the notifier is being stopped.
  void Deliver() {
    uint64_t ticket;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->stop) return;
      ticket = ++state_->posted;
    }
    auto hand_over = std::make_shared<THandOver>(state_, ticket);
    post_([hand_over] { hand_over->Run(); });
    hand_over.reset();
    std::unique_lock lock(state_->mutex);
    state_->handled_cv.wait(lock, [&] { return state_->stop || state_->handled >= ticket; });
  }

  TStatePtr state_;
  TInotifyWatch watch_;
  TPostFunc post_;
};

}  // namespace

TShellChangeNotifier::TShellChangeNotifier(TPostFunc post)
    : post_(std::move(post)), shared_(std::make_shared<TChangeNotifierState>()) {
  shared_->settings.filters = {nfFileNameChange, nfDirNameChange};
  shared_->settings.subtree = true;
  shared_->wake.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!shared_->wake.Valid()) ThrowErrno("cannot create the wake-up descriptor of the folder watcher");
}

TShellChangeNotifier::~TShellChangeNotifier() { Stop(); }

std::string TShellChangeNotifier::Root() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->settings.root;
}

TNotifyFilters TShellChangeNotifier::NotifyFilters() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->settings.filters;
}

bool TShellChangeNotifier::WatchSubTree() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->settings.subtree;
}

void TShellChangeNotifier::SetRoot(const std::string& root) {
  ChangeSettings([&](TWatchSettings& s) { return std::exchange(s.root, root) != root; });
}

void TShellChangeNotifier::SetNotifyFilters(TNotifyFilters filters) {
  ChangeSettings([&](TWatchSettings& s) { return std::exchange(s.filters, filters) != filters; });
}

void TShellChangeNotifier::SetWatchSubTree(bool watch) {
  ChangeSettings([&](TWatchSettings& s) { return std::exchange(s.subtree, watch) != watch; });
}

void TShellChangeNotifier::ChangeSettings(const std::function<bool(TWatchSettings&)>& change) {
  {
    std::lock_guard lock(shared_->mutex);
    if (!change(shared_->settings)) return;
    shared_->settings_changed = true;
  }
  shared_->Wake();
}

void TShellChangeNotifier::SetOnChange(TChangeHandler handler) {
  shared_->handler = std::move(handler);
  if (shared_->handler && !Running()) Start();
  if (!shared_->handler && Running()) Stop();
}

void TShellChangeNotifier::Start() {
  TWatchSettings settings;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = false;
    shared_->settings_changed = false;
    settings = shared_->settings;
  }
  TInotifyWatch watch(settings);  // opened here, so no change after this call is missed
  shared_->live = true;
  worker_ = std::thread([worker = TWorker(shared_, std::move(watch), post_)]() mutable { worker.Run(); });
}

void TShellChangeNotifier::Stop() {
  shared_->live = false;  // handler calls already posted will not run
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stop = true;
  }
  shared_->handled_cv.notify_all();
  shared_->Wake();
  worker_.join();
}

}  // namespace zelkor
