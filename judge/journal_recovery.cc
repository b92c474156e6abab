#include "judge/journal_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"
#include "platform/unique_dir.h"
#include "platform/unique_fd.h"

namespace zelkor {
namespace {

// A journal is a few lines per folder; anything larger is not one.
constexpr size_t kMaxJournalSize = 16U << 20;

struct TClaimedJournal {
  std::string Path;
  uint64_t Version = 0;
  UniqueFd Lock;  // held until the journal is settled
  TJournalContent Content;
  std::vector<TJournalEntry> Kept;
};

// The whole file behind `fd`; nullopt when it cannot be read or is too big.
std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return text;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > kMaxJournalSize) return std::nullopt;
  }
}

// The user's own regular file, opened without following a link.
UniqueFd OpenJournal(const std::string& path, struct stat& st) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return UniqueFd();
  return fd;
}

// Locks the journal of an ended process for this recovery alone; false
// when another program recovers it right now or has just replaced it.
bool Claim(const std::string& path, int fd, const struct stat& opened) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  struct stat now;
  return ::lstat(path.c_str(), &now) == 0 && now.st_ino == opened.st_ino &&
         now.st_dev == opened.st_dev;
}

class TRecovery {
 public:
  explicit TRecovery(std::string folder) : folder_(std::move(folder)) {}

  TRecoveryReport Run() {
    Scan();
    RemoveFolders();
    RestorePermissions();
    Settle();
    return report_;
  }

 private:
  // A journal file seen in the folder.
  struct TFound {
    std::string Name;
    TProcessIdentity Owner;
    uint64_t Version = 0;
  };

  std::vector<TFound> List() const {
    UniqueDir dir(::opendir(folder_.c_str()));
    if (!dir) ThrowErrno("Không đọc được thư mục " + folder_);
    std::vector<TFound> found;
    while (dirent* entry = ::readdir(dir.get())) {
      TFound f{entry->d_name, {}, 0};
      bool temporary = false;
      std::optional<TProcessIdentity> owner = JournalOwnerOf(f.Name, &temporary, &f.Version);
      if (!owner) continue;
      f.Owner = *owner;
      if (temporary) {
        // A write that its process never finished.
        if (!IsAlive(f.Owner)) ::unlink(JoinPath(folder_, f.Name).c_str());
        continue;
      }
      found.push_back(std::move(f));
    }
    return found;
  }

  void Scan() {
    std::map<std::string, std::vector<TFound>> by_owner;
    for (TFound& f : List()) by_owner[JournalFileName(f.Owner, 1)].push_back(std::move(f));
    for (auto& [key, versions] : by_owner) {
      std::sort(versions.begin(), versions.end(),
                [](const TFound& a, const TFound& b) { return a.Version < b.Version; });
      if (IsAlive(versions.front().Owner)) {
        NoteLiveOwner(versions);
        continue;
      }
      // Only the highest version is the journal; the others were superseded.
      for (size_t i = 0; i + 1 < versions.size(); ++i)
        ::unlink(JoinPath(folder_, versions[i].Name).c_str());
      LookAtEnded(versions.back());
    }
  }

  void LookAtEnded(const TFound& found) {
    const std::string path = JoinPath(folder_, found.Name);
    struct stat st;
    UniqueFd fd = OpenJournal(path, st);
    if (!fd || !Claim(path, fd.Get(), st)) return;
    std::optional<std::string> text = ReadAll(fd.Get());
    std::optional<TJournalContent> content = text ? DecodeJournal(*text) : std::nullopt;
    if (!content || !(content->Owner == found.Owner)) {
      SetAside(path);
      return;
    }
    claimed_.push_back({path, found.Version, std::move(fd), std::move(*content), {}});
  }

  // A running grader's journal may move on to its next version between the
  // listing and the reading: then the folder is listed again.
  void NoteLiveOwner(std::vector<TFound> versions) {
    for (int attempt = 0; attempt < 10; ++attempt) {
      bool read = false;
      for (const TFound& f : versions) read = NoteLivePaths(JoinPath(folder_, f.Name)) || read;
      if (read) return;
      std::vector<TFound> now;
      for (TFound& f : List())
        if (f.Owner == versions.front().Owner) now.push_back(std::move(f));
      if (now.empty()) return;  // it has undone everything
      versions = std::move(now);
    }
  }

  // A running grader's paths are its own until it ends. False when the
  // file could not be read.
  bool NoteLivePaths(const std::string& path) {
    struct stat st;
    UniqueFd fd = OpenJournal(path, st);
    if (!fd) return false;
    std::optional<std::string> text = ReadAll(fd.Get());
    std::optional<TJournalContent> content = text ? DecodeJournal(*text) : std::nullopt;
    if (!content) return false;
    for (const TJournalEntry& e : content->Entries) live_paths_.insert(e.Path);
    return true;
  }

  void SetAside(const std::string& path) {
    const std::string aside = path + ".broken";
    if (::rename(path.c_str(), aside.c_str()) == 0) report_.Broken.push_back(aside);
  }

  void Keep(TClaimedJournal& journal, const TJournalEntry& entry, const std::string& failure) {
    journal.Kept.push_back(entry);
    ++report_.Kept;
    if (!failure.empty()) report_.Failures.push_back(failure);
  }

  // True when a running grader names the folder or something in it (it
  // may work in a workspace it did not make).
  bool LiveWithin(const std::string& folder) const {
    for (auto it = live_paths_.lower_bound(folder); it != live_paths_.end(); ++it) {
      if (it->compare(0, folder.size(), folder) != 0) break;
      if (it->size() == folder.size() || (*it)[folder.size()] == '/') return true;
    }
    return false;
  }

  void RemoveFolders() {
    for (TClaimedJournal& journal : claimed_) {
      for (const TJournalEntry& e : journal.Content.Entries) {
        if (e.Kind != TJournalEntry::Folder) continue;
        if (LiveWithin(e.Path)) {
          Keep(journal, e, "");
          continue;
        }
        struct stat st;
        // Only the grader's own folder: a path that became something else
        // is not the workspace any more.
        if (::lstat(e.Path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
          continue;
        if (DeleteOnce(e.Path))
          ++report_.Removed;
        else
          Keep(journal, e, ErrnoText("Không xóa được thư mục " + e.Path, errno));
      }
    }
  }

  void RestorePermissions() {
    struct TItem {
      TClaimedJournal* journal;
      const TJournalEntry* entry;
    };
    std::vector<TItem> items;
    for (TClaimedJournal& journal : claimed_)
      for (const TJournalEntry& e : journal.Content.Entries)
        if (e.Kind == TJournalEntry::Permissions) items.push_back({&journal, &e});
    std::stable_sort(items.begin(), items.end(), [](const TItem& a, const TItem& b) {
      return a.entry->Time != b.entry->Time ? a.entry->Time > b.entry->Time
                                            : a.entry->Id > b.entry->Id;
    });
    std::set<std::string> restored;
    for (const TItem& item : items) {
      const TJournalEntry& e = *item.entry;
      if (live_paths_.count(e.Path)) {
        Keep(*item.journal, e, "");
        continue;
      }
      TPathPermissions saved = e.Saved;
      // Device numbers may change from one boot to the next.
      if (item.journal->Content.Owner.Boot != CurrentBootId()) saved.Dev = 0;
      if (!Differs(e.Path, saved)) continue;
      if (std::string failure = WritePermissions(e.Path, saved); !failure.empty())
        Keep(*item.journal, e, failure);
      else
        restored.insert(e.Path);
    }
    report_.Restored = static_cast<int>(restored.size());
  }

  // True when the recorded object is there and its permissions are not
  // those recorded.
  static bool Differs(const std::string& path, const TPathPermissions& saved) {
    TPathPermissions now;
    try {
      now = ReadPermissions(path);
    } catch (const Error&) {
      return false;  // gone: nothing to put back
    }
    if (now.Ino != saved.Ino || (saved.Dev != 0 && now.Dev != saved.Dev)) return false;
    now.Dev = saved.Dev;
    return !(now == saved);
  }

  void Settle() {
    for (TClaimedJournal& journal : claimed_) {
      if (journal.Kept.empty()) {
        ::unlink(journal.Path.c_str());
        continue;
      }
      TJournalContent rest{journal.Content.Owner, journal.Kept};
      try {
        WriteFileAtomically(JoinPath(folder_, JournalFileName(rest.Owner, journal.Version + 1)),
                            EncodeJournal(rest));
        ::unlink(journal.Path.c_str());
      } catch (const Error& e) {
        report_.Failures.push_back(e.what());
      }
    }
  }

  std::string folder_;
  std::vector<TClaimedJournal> claimed_;
  std::set<std::string> live_paths_;
  TRecoveryReport report_;
};

}  // namespace

std::string TRecoveryReport::Message() const {
  std::vector<std::string> done;
  if (Restored > 0) done.push_back("trả lại quyền truy cập của " + std::to_string(Restored) + " thư mục/tập tin");
  if (Removed > 0) done.push_back("xóa " + std::to_string(Removed) + " thư mục làm việc");
  std::string text;
  if (!done.empty()) {
    text = "Lần chấm trước bị ngắt giữa chừng: đã " + done[0];
    for (size_t i = 1; i < done.size(); ++i) text += " và " + done[i];
    text += ".";
  }
  if (!Failures.empty()) {
    if (!text.empty()) text += " ";
    text += "Chưa khôi phục được " + std::to_string(Failures.size()) +
            " mục do lần chấm trước để lại (sẽ thử lại ở lần chạy sau): " + Failures.front() + ".";
  }
  if (!Broken.empty()) {
    if (!text.empty()) text += " ";
    text += "Bỏ qua nhật ký khôi phục hỏng:";
    for (const std::string& b : Broken) text += " " + b;
    text += ".";
  }
  return text;
}

TRecoveryReport RecoverJournals(const std::string& folder) { return TRecovery(folder).Run(); }

const std::string& RecoverInterruptedRuns() {
  static const std::string message = [] {
    try {
      // No private folder yet: no grader of this user has left anything,
      // and a start that needs none does not make it.
      struct stat st;
      const std::string folder = TempPath() + "zelkor-" + std::to_string(::geteuid());
      if (::lstat(folder.c_str(), &st) != 0 && errno == ENOENT) return std::string();
      return RecoverJournals(PrivateTempDir()).Message();
    } catch (const Error& e) {
      return std::string("Không khôi phục được những gì lần chấm trước để lại: ") + e.what();
    }
  }();
  return message;
}

}  // namespace zelkor
