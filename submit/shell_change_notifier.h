#pragma once
// The folder watcher of the online submission: one OnChange event on the
// owner's thread from two sources of wake-ups, the platform notifier's
// change notifications for one folder and a polling timer that fires every
// `Interval` milliseconds whatever happens in the folder.
//
// Stopped (no platform notifier, timer disabled) or watching (platform
// notifier alive, timer enabled when `Interval` is not 0). StartMonitor
// always passes through stopped, so it never leaves two notifiers. Once
// StopMonitor (or the destructor) has returned, OnChange is not called any
// more, not even for a wake-up that was already on its way. Owner's thread
// only; nothing is reported as an error: a root that cannot be watched
// leaves only the polling timer.
#include <functional>
#include <memory>
#include <string>

#include "submit/inotify_change_notifier.h"
#include "submit/owner_queue.h"
#include "submit/owner_timer.h"

namespace zelkor {

class TQDXShellChangeNotifier {
 public:
  using TChangeEvent = std::function<void(TQDXShellChangeNotifier& sender)>;

  // Stopped, no root, interval 0. `post` hands work to the owner's thread.
  explicit TQDXShellChangeNotifier(TPostFunc post);
  ~TQDXShellChangeNotifier();
  TQDXShellChangeNotifier(const TQDXShellChangeNotifier&) = delete;
  TQDXShellChangeNotifier& operator=(const TQDXShellChangeNotifier&) = delete;

  [[nodiscard]] const std::string& Root() const { return FRoot; }
  // Restarts the watch on the new folder (an empty one stops it).
  void SetRoot(const std::string& root) { StartMonitor(root); }
  // Read at the next StartMonitor.
  [[nodiscard]] TNotifyFilters NotifyFilters() const { return FNotifyFilters; }
  void SetNotifyFilters(TNotifyFilters filters) { FNotifyFilters = filters; }
  [[nodiscard]] bool WatchSubTree() const { return FWatchSubTree; }
  void SetWatchSubTree(bool watch) { FWatchSubTree = watch; }
  // Polling period in milliseconds, 0 = no polling. A running timer keeps
  // running at the new period; a stopped one stays stopped until the next
  // StartMonitor; 0 stops it.
  [[nodiscard]] int Interval() const { return FInterval; }
  void SetInterval(int interval_ms);
  [[nodiscard]] const TChangeEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TChangeEvent handler) { FOnChange = std::move(handler); }

  // StopMonitor, take `newroot` as Root, then start as StartMonitor().
  void StartMonitor(const std::string& newroot);
  // StopMonitor; then, unless Root is empty, watch Root and enable the
  // polling timer when Interval is not 0.
  void StartMonitor();
  void StopMonitor();
  [[nodiscard]] bool Monitoring() const { return FShellChange != nullptr; }

 private:
  void Change();

  std::string FRoot;
  TNotifyFilters FNotifyFilters;
  bool FWatchSubTree = false;
  int FInterval = 0;
  TChangeEvent FOnChange;
  TPostFunc FPost;
  std::unique_ptr<TOwnerTimer> FTimer;
  std::unique_ptr<TShellChangeNotifier> FShellChange;
};

}  // namespace zelkor
