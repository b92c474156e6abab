#pragma once
// The platform's folder change notifier: inotify on a worker thread, each
// notification handed to the owner's thread.
//
// Theory of operation. Assigning a handler opens the inotify watch on the
// owner's thread (so a change made after SetOnChange returns is never
// missed) and starts the worker. The worker waits on the inotify descriptor
// and a wake-up descriptor. When events arrive it reads all of them, and if
// any is of a kind the filters ask for it posts one call of the handler to
// the owner and waits until that call has run: the hand-over is synchronous.
// Changes made while the handler runs queue up in inotify and are reported
// once more after it returns. Changing the settings while running makes the
// worker close the watch and open a new one. A root that cannot be watched
// (missing, not a folder, no access) gives no notifications and no error;
// the worker retries it every second and, once it can be watched again,
// reports one change, since anything may have happened meanwhile.
// Destroying the notifier stops the worker before it returns; from then on
// no handler call runs, also none that was already posted.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "submit/owner_queue.h"

namespace zelkor {

// Kinds of change that wake a watcher.
enum TNotifyFilter : uint8_t {
  nfFileNameChange,   // a file is created, deleted or renamed
  nfDirNameChange,    // a folder is created, deleted or renamed
  nfAttributeChange,  // attributes (mode, owner, times set explicitly) change
  nfSizeChange,       // a file's size changes
  nfWriteChange,      // a file's last-write time changes
  nfSecurityChange,   // permissions or ownership change
};

// A set of TNotifyFilter values.
class TNotifyFilters {
 public:
  constexpr TNotifyFilters() = default;
  constexpr TNotifyFilters(std::initializer_list<TNotifyFilter> filters) {
    for (TNotifyFilter f : filters) bits_ |= 1u << f;
  }
  [[nodiscard]] constexpr bool Contains(TNotifyFilter f) const { return (bits_ >> f) & 1u; }
  [[nodiscard]] constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TNotifyFilters&) const = default;

 private:
  uint32_t bits_ = 0;
};

// The inotify events that carry the change kinds of `filters`.
[[nodiscard]] uint32_t InotifyMask(TNotifyFilters filters);
// Whether one inotify event (its mask) is a change of a kind in `filters`.
// Names of folders (IN_ISDIR) count as folder-name changes, all other
// entries as file-name changes.
[[nodiscard]] bool IsReportedChange(uint32_t event_mask, TNotifyFilters filters);

struct TChangeNotifierState;  // shared with the worker; see the .cc
struct TWatchSettings;

class TShellChangeNotifier {
 public:
  using TChangeHandler = std::function<void()>;

  // Not watching until a handler is assigned. WatchSubTree defaults to true
  // and NotifyFilters to file-name and folder-name changes.
  explicit TShellChangeNotifier(TPostFunc post);
  ~TShellChangeNotifier();
  TShellChangeNotifier(const TShellChangeNotifier&) = delete;
  TShellChangeNotifier& operator=(const TShellChangeNotifier&) = delete;

  [[nodiscard]] std::string Root() const;
  // An equal value changes nothing; another one makes a running notifier
  // watch the new folder. Names are compared exactly: folder names on this
  // system differ by letter case.
  void SetRoot(const std::string& root);
  [[nodiscard]] TNotifyFilters NotifyFilters() const;
  void SetNotifyFilters(TNotifyFilters filters);
  [[nodiscard]] bool WatchSubTree() const;
  void SetWatchSubTree(bool watch);

  // A handler starts the watch (when not yet running) and is called on the
  // owner's thread for every notification; an empty one stops the watch.
  void SetOnChange(TChangeHandler handler);
  [[nodiscard]] bool Running() const { return worker_.joinable(); }

 private:
  void ChangeSettings(const std::function<bool(TWatchSettings&)>& change);
  void Start();
  void Stop();

  TPostFunc post_;
  std::shared_ptr<TChangeNotifierState> shared_;
  std::thread worker_;
};

}  // namespace zelkor
