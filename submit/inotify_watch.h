#pragma once
// One inotify watch over a folder, or over a folder and every folder below
// it. Used by the worker of TShellChangeNotifier; owned by one thread.
#include <string>
#include <unordered_map>

#include "submit/inotify_change_notifier.h"
#include "platform/unique_fd.h"

namespace zelkor {

struct TWatchSettings {
  std::string root;
  TNotifyFilters filters;
  bool subtree = false;
};

class TInotifyWatch {
 public:
  // A closed watch.
  TInotifyWatch() = default;
  // Opens the watch; the result is closed (Valid() false) when the root
  // cannot be watched. Sub-folders that cannot be watched are left out.
  explicit TInotifyWatch(TWatchSettings settings);

  [[nodiscard]] bool Valid() const { return fd_.Valid(); }
  [[nodiscard]] int Fd() const { return fd_.Get(); }
  void Close();

  struct TReadResult {
    bool reported = false;  // at least one event of a wanted kind
    bool lost = false;      // the root went away or events were dropped: open again
  };
  // Reads every event queued on the descriptor without blocking.
  TReadResult ReadEvents();

 private:
  // Watches `dir` (and, with subtree, every folder below it). False when
  // `dir` itself could not be watched.
  bool AddTree(const std::string& dir, bool is_root);
  void ForgetTree(const std::string& dir);
  uint32_t WatchMask(bool is_root) const;

  TWatchSettings settings_;
  UniqueFd fd_;
  int root_wd_ = -1;
  std::unordered_map<int, std::string> dirs_;  // watch descriptor -> folder
};

}  // namespace zelkor
