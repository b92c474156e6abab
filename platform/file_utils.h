#pragma once
// File utilities: path join, the breadth-first folder walker, and delete,
// copy and move of files or whole folder trees with automatic retries, plus
// the raising forms that turn a final failure into the user's message.
//
// Conventions shared by every operation here:
// - Paths are UTF-8 texts with '/' between parts.
// - Symbolic links are never followed: a link is listed, deleted, copied and
//   moved as the link itself, and walks never descend through one. A
//   contestant's program can plant links in its folders; following them
//   would let the grader read or overwrite files elsewhere on its behalf.
// - The basic operations never throw; they report failure in their result
//   (false, an empty list). Only the ...OrFail/...OrAsk forms throw Error.
// - The retrying operations may block their caller for Attempts x Delay
//   (30 x 250 ms by default) before giving up.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

// --- Paths ----------------------------------------------------------------

// dir + '/' + name, with no '/' inserted when dir already ends in one. An
// empty name gives dir with a trailing '/'; an empty dir gives "/" + name.
[[nodiscard]] std::string JoinPath(std::string_view dir, std::string_view name);

// The path as seen from the current folder, made absolute: a relative path
// is joined to the current folder, and "." parts and repeated '/' are
// dropped; ".." parts stay (through a link they do not mean the folder
// above by name), and so does a trailing '/'. An absolute path is tidied
// the same way; an empty path stays empty. Folders kept by the program (the
// task and contestant folders) are stored this way, so that they mean the
// same to a program started in another folder.
[[nodiscard]] std::string AbsolutePath(std::string_view path);

// True when an entry of that name exists: a file, a folder or a symbolic
// link (even one whose target is missing). False for an empty path.
[[nodiscard]] bool PathExists(const std::string& path);

// Creates the folder with every missing parent (new folders get `mode`,
// less the umask). True when it exists as a folder afterwards.
[[nodiscard]] bool ForceDirectories(const std::string& dir, unsigned mode = 0777);

// --- Folder walker --------------------------------------------------------

// Attribute bits of TFindData::Attr, in the classic file-attribute layout.
enum : uint32_t {
  faReadOnly = 0x01,      // no write permission for anyone
  faDirectory = 0x10,     // a folder, or a link to one
  faNormal = 0x80,        // a file with no other attribute
  faReparsePoint = 0x400  // a symbolic link
};

// One entry found by FindFiles. Times are local date-times: days since
// 1899-12-30 00:00 with the time of day as the fraction.
struct TFindData {
  uint32_t Attr = 0;
  double CreationTime = 0;  // birth time where the file system keeps it, else LastWriteTime
  double LastAccessTime = 0;
  double LastWriteTime = 0;
  int64_t Size = 0;
  std::string Name;  // full path, or path relative to the searched folder

  bool IsFolder() const { return (Attr & faDirectory) != 0; }
};

// Options of FindFiles, combined as bits.
enum : unsigned {
  ffFiles = 1,      // return files
  ffFolders = 2,    // return folders (never "." and "..")
  ffRecurse = 4,    // descend into every folder found that matches the mask
  ffFullPaths = 8,  // Name is the full path, else relative to dir
};

// Walks dir breadth-first: first the entries of dir in the order the file
// system reports them, then those of each queued sub-folder in turn. The
// mask ('*' any run, '?' one character, ASCII letters in any case; "*.*"
// matches every name) applies to folders as well as to files. A missing or
// unreadable folder, or an empty dir, contributes nothing.
[[nodiscard]] std::vector<TFindData> FindFiles(const std::string& dir, unsigned options,
                                               std::string_view mask = "*");

// The mask rule of FindFiles, for one name.
[[nodiscard]] bool MatchesMask(std::string_view name, std::string_view mask);

// Converts a time of the system clock (seconds and nanoseconds since the
// epoch, UTC) to a local date-time as TFindData holds it.
[[nodiscard]] double UnixTimeToLocalDateTime(int64_t seconds, long nanoseconds);

// --- Single attempts ------------------------------------------------------
// One try, no retry. `new_name` empty means: keep the source's own name.
// The target (dest_dir/new_name) is replaced when it exists.

// True when path is gone afterwards (a missing path counts as deleted). A
// folder is removed with everything below it, however deep, without
// crossing into other mounted file systems. Refuses "/" and empty paths.
[[nodiscard]] bool DeleteOnce(const std::string& path);
// Copies a file, link or folder tree into the existing folder dest_dir.
// Content appears under the target name only when complete.
[[nodiscard]] bool CopyOnce(const std::string& source, const std::string& dest_dir,
                            const std::string& new_name = "");
// Moves a file, link or folder tree into the existing folder dest_dir
// (a rename; across file systems a copy followed by a delete).
[[nodiscard]] bool MoveOnce(const std::string& source, const std::string& dest_dir,
                            const std::string& new_name = "");

// --- Retrying operations --------------------------------------------------

// Retry counts and waits. The defaults are the product's; tests shorten
// them. Set at start-up or in tests, read by every operation below.
struct TRetrySettings {
  int Attempts = 30;                            // tries of DeletePath/CopyPath/MovePath
  std::chrono::milliseconds Delay{250};         // wait after each failed try
  std::chrono::milliseconds FailWait1{1000};    // DeleteOrFail: before its second DeletePath
  std::chrono::milliseconds FailWait2{5000};    // DeleteOrFail: before its third DeletePath
  std::chrono::milliseconds AskWatch{1000};     // DeleteOrAsk: watching the path vanish
  std::chrono::milliseconds AskWait1{1000};     // DeleteOrAsk: before its third DeletePath
  std::chrono::milliseconds AskWait2{10000};    // DeleteOrAsk: before its fourth DeletePath
};
const TRetrySettings& RetrySettings();
// Replaces the settings; returns the previous ones.
TRetrySettings SetRetrySettings(const TRetrySettings& settings);

// Up to Attempts tries of DeleteOnce. True when one succeeded.
[[nodiscard]] bool DeletePath(const std::string& path);
// Up to Attempts tries of CopyOnce. True when one succeeded.
[[nodiscard]] bool CopyPath(const std::string& source, const std::string& dest_dir,
                            const std::string& new_name = "");
// Gives the source tree normal attributes, then up to Attempts tries of
// MoveOnce. True when one succeeded.
[[nodiscard]] bool MovePath(const std::string& source, const std::string& dest_dir,
                            const std::string& new_name = "");

// --- Attributes, locks, volumes -------------------------------------------

// Applies attributes to path and, for a folder, to everything below it.
// faReadOnly clears every write permission; without it ("normal") the owner
// gets write permission back (and read and search on folders). Links are
// left alone. True when every change succeeded; false when path is missing.
bool SetAttributesDeep(const std::string& path, uint32_t attributes);

// True when the file exists and cannot be opened for reading and writing
// with an exclusive lock: it is busy (a running program's file), locked by
// another process (flock or fcntl lock), or not a regular file. A read-only
// file is made writable for the probe and made read-only again afterwards
// unless keep_normal is set.
[[nodiscard]] bool IsFileLocked(const std::string& file_name, bool keep_normal);

// True when the file system holding path keeps owners and permissions per
// file, so that folders can be closed to an account (not FAT, exFAT, NTFS,
// network shares, optical discs or FUSE mounts). A path that does not exist
// yet is judged by its nearest existing parent; empty means the current
// folder.
[[nodiscard]] bool VolumeKeepsAcls(const std::string& path);

// --- Raising forms --------------------------------------------------------

// Creates dest_dir with its parents when missing, then CopyPath; throws
// Error "Không thể chép ..." when it fails.
void CopyFileOrFail(const std::string& source, const std::string& dest_dir,
                    const std::string& new_name = "");
// The same with MovePath and "Không thể chuyển ...".
void MoveFileOrFail(const std::string& source, const std::string& dest_dir,
                    const std::string& new_name = "");
// DeletePath, then twice more after longer waits while the path exists;
// throws Error "Không thể xóa thư mục/tập tin: ..." when it is still there.
void DeleteOrFail(const std::string& path);

// Asked by DeleteOrAsk when a path resists deletion. Receives the message
// to show; returns true to try again (Retry), false to give up (Abort). The
// window program installs one that shows a message box on its UI thread.
using TDeleteAskHandler = std::function<bool(const std::string& message)>;
// Installs the handler (an empty function removes it); returns the old one.
TDeleteAskHandler SetDeleteAskHandler(TDeleteAskHandler handler);

// Deletes path, retrying and asking the handler while it resists; throws
// Error "Người sử dụng hủy lệnh" when the user gives up or when there is no
// handler to ask.
void DeleteOrAsk(const std::string& path);

}  // namespace zelkor
