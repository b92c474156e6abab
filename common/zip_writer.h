#pragma once
// Writing a ZIP archive without ever losing the file it replaces.
//
// Entries are collected first (files by path, generated data in memory) and
// written in the order they were added when Commit runs. The archive is
// built in a temporary file beside the target; only a complete archive is
// renamed over the target, so a cancelled or failed write leaves the old
// file byte for byte as it was and no partial file behind.
//
// Every entry is deflated, its name is stored as UTF-8 with the UTF-8 flag
// (general-purpose bit 11) set, and it carries a modification time: the
// file's last-write time, or the time the data was added.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct zip zip_t;

namespace zelkor {

// Called just before entry `index` (counted from 0 in the order the entries
// were added) is written or extracted. Returning false cancels the
// operation.
using TZipEntryHook = std::function<bool(std::size_t index, const std::string& name)>;

class TZipWriter {
 public:
  // Measured on contest data (thousands of small sources and test files):
  // level 4 compresses within 1% of zlib's default level 6 in about 17%
  // less time, and still better than zip(1) does.
  static constexpr int kDefaultLevel = 4;

  // Prepares to write `file_name`. Creates the temporary file in the same
  // folder at once; throws Error when that is impossible.
  explicit TZipWriter(std::string file_name, int level = kDefaultLevel);
  // Discards an archive that was not committed, temporary files included.
  ~TZipWriter();
  TZipWriter(const TZipWriter&) = delete;
  TZipWriter& operator=(const TZipWriter&) = delete;

  void SetComment(std::string comment);
  // An entry with the bytes of the file at `path`, read during Commit.
  void AddFile(const std::string& entry_name, const std::string& path);
  // An entry with `data`, stamped with the current time.
  void AddData(const std::string& entry_name, std::string data);
  [[nodiscard]] std::size_t EntryCount() const { return entries_.size(); }

  // Writes every entry in order, then the central directory, and puts the
  // archive in place of the target file. `hook` is asked before each entry.
  // Returns false when the hook cancelled; throws Error when writing failed
  // (a file that cannot be read, a full disk). In both cases the target is
  // untouched. A writer commits at most once.
  [[nodiscard]] bool Commit(const TZipEntryHook& hook);

  // The source of one entry; defined in the implementation.
  class TEntry;

 private:
  void AddEntry(const std::string& entry_name, std::unique_ptr<TEntry> entry);
  void Discard() noexcept;
  void WriteEmptyArchive();
  void PutInPlace();

  std::string file_name_;
  std::string temp_name_;
  int level_;
  std::string comment_;
  TZipEntryHook hook_;
  bool cancelled_ = false;   // the hook said stop during Commit
  std::string failure_;      // first entry failure, in words for the user
  std::vector<std::unique_ptr<TEntry>> entries_;
  zip_t* archive_ = nullptr;
  bool finished_ = false;
};

// Sets the UTF-8 flag (general-purpose bit 11) of every entry, in the
// central directory and in the local headers, of the archive in the open
// file `fd`. Names written by this program are always UTF-8; the flag tells
// every reader so, also for names that are plain ASCII. Throws Error when
// the file is not a well-formed archive.
void SetUtf8NameFlags(int fd);

}  // namespace zelkor
