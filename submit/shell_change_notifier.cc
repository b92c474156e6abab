#include "submit/shell_change_notifier.h"

#include <utility>

namespace zelkor {

TQDXShellChangeNotifier::TQDXShellChangeNotifier(TPostFunc post)
    : FPost(std::move(post)), FTimer(std::make_unique<TOwnerTimer>(FPost, [this] { Change(); })) {}

TQDXShellChangeNotifier::~TQDXShellChangeNotifier() {
  StopMonitor();
  FTimer.reset();
}

void TQDXShellChangeNotifier::SetInterval(int interval_ms) {
  FInterval = interval_ms;
  if (FInterval != 0) {
    FTimer->SetInterval(FInterval);
  } else {
    FTimer->SetEnabled(false);
  }
}

void TQDXShellChangeNotifier::StartMonitor(const std::string& newroot) {
  StopMonitor();
  FRoot = newroot;
  StartMonitor();
}

void TQDXShellChangeNotifier::StartMonitor() {
  StopMonitor();
  if (FRoot.empty()) return;
  auto shell_change = std::make_unique<TShellChangeNotifier>(FPost);
  shell_change->SetRoot(FRoot);
  shell_change->SetNotifyFilters(FNotifyFilters);
  shell_change->SetWatchSubTree(FWatchSubTree);
  shell_change->SetOnChange([this] { Change(); });  // starts watching
  FShellChange = std::move(shell_change);
  if (FInterval != 0) {
    FTimer->SetInterval(FInterval);
    FTimer->SetEnabled(true);
  }
}

void TQDXShellChangeNotifier::StopMonitor() {
  // OnChange is detached while the sources are shut down and re-attached
  // afterwards, also when shutting down fails.
  struct TReattach {
    TChangeEvent& slot;
    TChangeEvent saved;
    ~TReattach() { slot = std::move(saved); }
  } reattach{FOnChange, std::exchange(FOnChange, nullptr)};
  FTimer->SetEnabled(false);
  FShellChange.reset();
}

void TQDXShellChangeNotifier::Change() {
  if (FOnChange) {
    // A copy: the handler may stop, restart or replace the watch.
    const TChangeEvent handler = FOnChange;
    handler(*this);
  }
}

}  // namespace zelkor
