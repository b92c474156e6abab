/*
 * Turns a set of change kinds into inotify masks, classifies each inotify event against that set,
 * and keeps one inotify descriptor with a map from watch descriptors to folder paths. With subtree
 * the constructor watches the root and, through AddTree, every folder below it; ReadEvents then
 * follows folders that are created, moved in or moved out, so the map stays in step with the tree.
 * When the root goes away, or events overflow while following a subtree, ReadEvents closes the
 * watch, and its owner must open a new one.
 */
#include "submit/inotify_watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/unique_dir.h"

namespace zelkor {
namespace {

// Both building the mask and classifying an event use these four events.
constexpr uint32_t kNameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

std::string Join(const std::string& dir, const char* name) {
  // Avoids a doubled slash: "/a/" and "b" give "/a/b", as do "/a" and "b".
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The sub-folders directly inside `dir`, symbolic links not followed.
std::vector<std::string> SubFolders(const std::string& dir) {
  std::vector<std::string> result;
  const UniqueDir d(::opendir(dir.c_str()));
  if (!d) return result;
  while (dirent* e = ::readdir(d.get())) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string path = Join(dir, e->d_name);
    bool is_dir = e->d_type == DT_DIR;
    // Some file systems leave d_type unknown; lstat decides then, so a symbolic link to a folder
    // is not counted as a folder.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      is_dir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (is_dir) result.push_back(path);
  }
  return result;
}

}  // namespace

uint32_t InotifyMask(TNotifyFilters filters) {
  uint32_t mask = 0;
  // Both name filters share the same events; IsReportedChange tells files from folders later by
  // IN_ISDIR.
  if (filters.Contains(nfFileNameChange) || filters.Contains(nfDirNameChange)) mask |= kNameEvents;
  if (filters.Contains(nfAttributeChange)) mask |= IN_ATTRIB;
  if (filters.Contains(nfSizeChange)) mask |= IN_MODIFY;
  // A write changes the last-write time (IN_MODIFY); so does setting it
  // explicitly, which inotify reports as IN_ATTRIB.
  if (filters.Contains(nfWriteChange)) mask |= IN_MODIFY | IN_ATTRIB;
  // Permissions, ownership and access lists are attributes to inotify.
  if (filters.Contains(nfSecurityChange)) mask |= IN_ATTRIB;
  return mask;
}

bool IsReportedChange(uint32_t event_mask, TNotifyFilters filters) {
  if (event_mask & IN_Q_OVERFLOW) return true;  // events were lost: anything may have changed
  // Name events are checked first, so an event carrying several bits is judged by its name bits
  // alone.
  if (event_mask & kNameEvents) {
    const bool folder = event_mask & IN_ISDIR;
    return filters.Contains(folder ? nfDirNameChange : nfFileNameChange);
  }
  if (event_mask & IN_MODIFY) return filters.Contains(nfSizeChange) || filters.Contains(nfWriteChange);
  if (event_mask & IN_ATTRIB) {
    return filters.Contains(nfAttributeChange) || filters.Contains(nfWriteChange) ||
           filters.Contains(nfSecurityChange);
  }
  return false;
}

TInotifyWatch::TInotifyWatch(TWatchSettings settings) : settings_(std::move(settings)) {
  // An empty root gives a closed watch without opening an inotify descriptor.
  if (settings_.root.empty()) return;
  fd_.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!fd_.Valid()) return;
  // Only failing to watch the root closes the watch; AddTree's result for sub-folders is ignored.
  if (!AddTree(settings_.root, true)) Close();
}

void TInotifyWatch::Close() {
  fd_.Reset();
  dirs_.clear();
  root_wd_ = -1;
}

uint32_t TInotifyWatch::WatchMask(bool is_root) const {
  // IN_ONLYDIR makes watching a root that is not a folder fail, which closes the watch.
  uint32_t mask = InotifyMask(settings_.filters) | IN_ONLYDIR;
  // These events are added even when the filters ask for no name changes; IsReportedChange keeps
  // them from being reported.
  if (settings_.subtree) mask |= IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM;  // to follow new folders
  if (is_root) {
    // The root's own deletion or move makes ReadEvents mark the watch lost. IN_DONT_FOLLOW keeps a
    // symbolic link found below the root from being watched.
    mask |= IN_DELETE_SELF | IN_MOVE_SELF;
  } else {
    mask |= IN_DONT_FOLLOW;
  }
  return mask;
}

bool TInotifyWatch::AddTree(const std::string& dir, bool is_root) {
  const int wd = ::inotify_add_watch(fd_.Get(), dir.c_str(), WatchMask(is_root));
  if (wd < 0) return false;
  dirs_[wd] = dir;
  if (is_root) root_wd_ = wd;
  if (settings_.subtree) {
    for (const std::string& sub : SubFolders(dir)) AddTree(sub, false);
  }
  return true;
}

void TInotifyWatch::ForgetTree(const std::string& dir) {
  // The trailing slash keeps "/a/b" from matching "/a/bc". The root's entry is never removed here.
  const std::string below = dir + "/";
  for (auto it = dirs_.begin(); it != dirs_.end();) {
    if (it->first != root_wd_ && (it->second == dir || it->second.starts_with(below))) {
      ::inotify_rm_watch(fd_.Get(), it->first);
      it = dirs_.erase(it);
    } else {
      ++it;
    }
  }
}

TInotifyWatch::TReadResult TInotifyWatch::ReadEvents() {
  TReadResult result;
  // The alignment lets each record be read in place through the cast below.
  alignas(inotify_event) char buffer[16 * 1024];
  while (Valid()) {
    const ssize_t n = ::read(fd_.Get(), buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: all read; anything else: try again at the next wake-up
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      // Each record is a header followed by ev->len name bytes, so a record with len 16 puts the
      // next one sizeof(inotify_event) + 16 bytes further on.
      at += sizeof(inotify_event) + ev->len;
      if (IsReportedChange(ev->mask, settings_.filters)) result.reported = true;
      if (ev->mask & IN_Q_OVERFLOW) {
        if (settings_.subtree) result.lost = true;  // new folders may have been missed
        continue;
      }
      // IN_IGNORED on the root means its watch is gone as well.
      if (ev->wd == root_wd_ && (ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) {
        result.lost = true;
        continue;
      }
      // The kernel dropped a sub-folder's watch (for example, the folder was deleted), so its map
      // entry goes too.
      if (ev->mask & IN_IGNORED) {
        dirs_.erase(ev->wd);
        continue;
      }
      // Only named folder entries change which folders are watched.
      if (!settings_.subtree || !(ev->mask & IN_ISDIR) || ev->len == 0) continue;
      const auto parent = dirs_.find(ev->wd);
      if (parent == dirs_.end()) continue;
      const std::string path = Join(parent->second, ev->name);
      // A move within the tree arrives as two events: the old path is forgotten at IN_MOVED_FROM
      // and the new one watched at IN_MOVED_TO.
      if (ev->mask & IN_MOVED_FROM) ForgetTree(path);
      if (ev->mask & (IN_CREATE | IN_MOVED_TO)) AddTree(path, false);
    }
  }
  // Closing happens only after every queued event is read, so the worker sees Valid() false and
  // opens the watch again.
  if (result.lost) Close();
  return result;
}

}  // namespace zelkor
