#pragma once
// The recovery journal: a note, kept on disk before the change is made, of
// every permission change (mode, owner, access lists) and every workspace
// folder a grader makes, so that when the grader dies without undoing them
// (killed, crashed, the machine stopped) the next start of either program
// can put the permissions back exactly and remove the workspace.
//
// Each process has one journal, a small file in the user's private
// temporary folder named after its owner and numbered by version:
//   journal-<boot id>-<pid>-<start time in clock ticks>.<version>
// It exists only while something is recorded and not yet undone. Every
// change of it writes the whole journal anew beside it, renames that into
// place under the next version's name and then removes the previous
// version, so a reader sees whole journals only; where two versions are
// seen, the higher one is the journal. (A fresh name rather than a rename
// over the old file: ext4 flushes a file renamed over another at once, which
// costs milliseconds per change. There is no fsync either: the journal
// guards against the grader dying, and the kernel keeps a renamed file's
// data when a process dies.) Several graders
// of one user may run at once; a journal belongs to its process, and only
// the journals of processes that have ended are acted on
// (journal_recovery.h).
#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "judge/permission_guard.h"

namespace zelkor {

// Who a journal belongs to: a process of one boot of the machine. The start
// time tells a process apart from a later one that got the same number.
struct TProcessIdentity {
  std::string Boot;        // the kernel's boot id
  pid_t Pid = 0;
  uint64_t StartTime = 0;  // clock ticks after boot (/proc/<pid>/stat)
  bool operator==(const TProcessIdentity&) const = default;
};

// This process.
[[nodiscard]] const TProcessIdentity& ThisProcess();
// The machine's current boot id.
[[nodiscard]] const std::string& CurrentBootId();
// True when the process still runs (a zombie has ended).
[[nodiscard]] bool IsAlive(const TProcessIdentity& process);
// The identity of a running process; nullopt when there is none by that
// number or it has ended.
[[nodiscard]] std::optional<TProcessIdentity> IdentityOf(pid_t pid);

// One thing to undo.
struct TJournalEntry {
  enum TKind { Permissions, Folder };
  TKind Kind = Folder;
  uint64_t Id = 0;      // unique within its journal
  int64_t Time = 0;     // when it was recorded, ns since the epoch (undo order)
  std::string Path;
  TPathPermissions Saved;  // Permissions: what to put back
  bool operator==(const TJournalEntry&) const = default;
};

struct TJournalContent {
  TProcessIdentity Owner;
  std::vector<TJournalEntry> Entries;
  bool operator==(const TJournalContent&) const = default;
};

// The file's text: a header, one line per entry (paths and access lists in
// hexadecimal, so any byte is safe), and a check sum over all of it.
[[nodiscard]] std::string EncodeJournal(const TJournalContent& content);
// nullopt for anything that is not exactly such a text: truncated, torn,
// damaged or foreign.
[[nodiscard]] std::optional<TJournalContent> DecodeJournal(const std::string& text);

// The journal's file name for its owner and version, and the owner (and
// version) a file name — of a journal, or of a temporary file beside one —
// names; nullopt for other names.
inline constexpr char kJournalPrefix[] = "journal-";
[[nodiscard]] std::string JournalFileName(const TProcessIdentity& owner, uint64_t version = 1);
[[nodiscard]] std::optional<TProcessIdentity> JournalOwnerOf(const std::string& file_name,
                                                             bool* temporary = nullptr,
                                                             uint64_t* version = nullptr);

// Writes `text` as the new file `path` (which must not exist) by a file
// beside it renamed into place. Throws Error.
void WriteFileAtomically(const std::string& path, const std::string& text);

// A process's journal. Thread-safe.
class TRecoveryJournal {
 public:
  // `folder` empty: the user's private temporary folder, found on the first
  // record. Nothing is written before the first record.
  explicit TRecoveryJournal(std::string folder = "", TProcessIdentity owner = ThisProcess());
  // What was recorded and not forgotten stays on disk for the next start.
  ~TRecoveryJournal() = default;
  TRecoveryJournal(const TRecoveryJournal&) = delete;
  TRecoveryJournal& operator=(const TRecoveryJournal&) = delete;

  // Record before changing; each returns the entry's id. Throws Error when
  // the journal cannot be written: the change must then not be made.
  [[nodiscard]] uint64_t RecordPermissions(const std::string& path, const TPathPermissions& saved);
  [[nodiscard]] uint64_t RecordFolder(const std::string& path);
  // Drops entries whose change was undone; the file goes with the last.
  // A failure to rewrite is ignored: the entries left in the file then
  // describe the state as it already is, and undoing them again changes
  // nothing.
  void Forget(const std::vector<uint64_t>& ids) noexcept;

  // The journal's file, its current version (its folder is resolved on
  // first use); no such file while nothing is recorded.
  [[nodiscard]] std::string FilePath();
  [[nodiscard]] std::vector<TJournalEntry> Entries() const;

 private:
  uint64_t Record(TJournalEntry entry);
  void WriteLocked();

  mutable std::mutex mutex_;
  std::string folder_;
  TJournalContent content_;
  uint64_t next_id_ = 1;
  uint64_t version_ = 0;  // of the file on disk; 0: none
};

// The journal of this process, in the private temporary folder.
[[nodiscard]] TRecoveryJournal& ProcessJournal();

}  // namespace zelkor
