/*
 * Unpacks one ZIP archive into a folder with libzip, entry by entry, through a TFolderTree that
 * builds folders and files from checked name parts. TSubmissionUnpacker opens the archive in its
 * constructor and throws if that fails; Run then walks the entries in index order. Each entry is
 * screened for unsafe names and links, then either made as a folder or streamed through a fixed
 * buffer into a file, with every byte charged to the shared TUnpackBudget. Every skip becomes a
 * note, and a budget overrun or a damaged entry ends the walk.
 */
#include "judge/submission_unzip.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>

#include "common/zip_reader.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/write_all.h"

namespace zelkor {
namespace {

// 65536 bytes per zip_fread, so the budget is checked at least once for every 64 KiB written.
constexpr std::size_t kBufferSize = 1 << 16;

// zip_discard closes the archive without writing anything back, which is all a read-only archive
// needs.
struct TZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using TZipHandle = std::unique_ptr<zip_t, TZipCloser>;
using TZipFileHandle = std::unique_ptr<zip_file_t, TZipFileCloser>;

// For example, "a/b/sub.zip" gives "sub.zip", and a path without '/' is returned whole; only this
// short name appears in notes.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A Unix-made entry keeps its st_mode in the upper 16 bits of the external attributes. For
// example, a symlink with mode 0120777 is stored as 0xA1FF0000 and shifts back to 0120777. Entries
// from other systems, or whose attributes cannot be read, never count as links.
bool IsLinkEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

// One archive being unpacked; the outcome of each entry decides whether to
// go on.
class TSubmissionUnpacker {
 public:
  // Members are initialised in declaration order, so FArchive is opened last, in the body. A
  // failed zip_open turns libzip's error code into its message text, and UnpackSubmission catches
  // the Error thrown here.
  TSubmissionUnpacker(const std::string& archive, const std::string& folder, TUnpackBudget& budget,
                      std::vector<std::string>& notes)
      : FArchiveName(BaseName(archive)), FTree(folder), FBudget(budget), FNotes(notes), FBuffer(kBufferSize) {
    int error = 0;
    FArchive.reset(zip_open(archive.c_str(), ZIP_RDONLY, &error));
    if (!FArchive) {
      zip_error_t info;
      zip_error_init_with_code(&info, error);
      const std::string text = zip_error_strerror(&info);
      zip_error_fini(&info);
      throw Error(text);
    }
  }

  // A false from Entry stops the loop and leaves later entries unread; a negative count runs no
  // iterations.
  void Run() {
    const zip_int64_t count = zip_get_num_entries(FArchive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i)
      if (!Entry(static_cast<zip_uint64_t>(i))) return;
  }

 private:
  // Every note starts with the archive's short name, so notes from several archives in one log can
  // be told apart.
  void Note(const std::string& text) { FNotes.push_back("Tập tin nén " + FArchiveName + ": " + text); }

  // False when the rest of the archive is to be skipped.
  bool Entry(zip_uint64_t index) {
    const char* raw = zip_get_name(FArchive.get(), index, ZIP_FL_ENC_GUESS);
    const std::string name = raw != nullptr ? raw : "";
    // A nameless entry is passed over without a note.
    if (name.empty()) return true;
    std::vector<std::string> parts;
    try {
      // Only TUnsafeEntryError is caught here, so an unsafe name skips just this entry and the
      // walk goes on.
      parts = SafeRelativeParts(name);
    } catch (const TUnsafeEntryError&) {
      Note("bỏ qua mục \"" + name + "\" vì nó ghi ra ngoài thư mục bài làm");
      return true;
    }
    // The name check comes first, so an entry that is both badly named and a link is reported for
    // its name.
    if (IsLinkEntry(FArchive.get(), index)) {
      Note("bỏ qua mục \"" + name + "\" vì nó là một liên kết");
      return true;
    }
    try {
      // A trailing '/' or '\\' marks a folder entry. Any Error from making the folder or the file
      // is noted, and the walk still goes on, so one unwritable entry does not stop the archive.
      if (name.back() == '/' || name.back() == '\\') {
        FTree.MakeFolder(parts);
        return true;
      }
      return Extract(index, name, parts);
    } catch (const Error& e) {
      Note("không giải nén được mục \"" + name + "\": " + e.what());
      return true;
    }
  }

  bool Extract(zip_uint64_t index, const std::string& name, const std::vector<std::string>& parts) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The stated size is tested before any file is created, so with 10 MB left an entry stating 20
    // MB is refused at once. A size that is missing or cannot be read falls through to the byte
    // count in the loop.
    if (zip_stat_index(FArchive.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > FBudget.Left())
      return OverBudget(name);
    // Failing to open an entry means the archive itself is damaged, so false stops the walk.
    TZipFileHandle entry(zip_fopen_index(FArchive.get(), index, 0));
    if (!entry) {
      Note("mục \"" + name + "\" bị hỏng: " + zip_strerror(FArchive.get()));
      return false;
    }
    UniqueFd out = FTree.CreateFile(parts);
    for (;;) {
      const zip_int64_t n = zip_fread(entry.get(), FBuffer.data(), FBuffer.size());
      if (n < 0) {
        Note("mục \"" + name + "\" bị hỏng: " + zip_file_strerror(entry.get()));
        return false;
      }
      if (n == 0) break;
      // Each chunk is tested before it is written. With 100 bytes left and a 65536-byte chunk,
      // none of the chunk is written, the file is emptied and the walk stops.
      if (static_cast<uint64_t>(n) > FBudget.Left()) {
        // The archive claimed less than it holds: keep nothing of it.
        if (::ftruncate(out.Get(), 0) != 0) ThrowErrno("Không thể ghi tập tin");
        return OverBudget(name);
      }
      WriteAllOrThrow(out.Get(), std::string_view(FBuffer.data(), static_cast<size_t>(n)),
                      "Không thể ghi tập tin");
      // Only bytes actually written are charged, whatever the archive stated.
      FBudget.Used += static_cast<uint64_t>(n);
    }
    // A delayed write error may only show up at close. Release hands over the descriptor so
    // UniqueFd does not close it a second time.
    if (::close(out.Release()) != 0) ThrowErrno("Không thể ghi tập tin");
    return true;
  }

  bool OverBudget(const std::string& name) {
    // Limit >> 20 gives whole MB, so the default 64 << 20 prints as 64.
    Note("giải nén quá " + std::to_string(FBudget.Limit >> 20) + " MB, bỏ qua mục \"" + name +
         "\" và các mục sau nó");
    // Setting Used to Limit makes Left() zero, so later archives sharing this budget refuse any
    // entry that has data.
    FBudget.Used = FBudget.Limit;
    return false;
  }

  std::string FArchiveName;
  TFolderTree FTree;
  TUnpackBudget& FBudget;
  std::vector<std::string>& FNotes;
  std::vector<char> FBuffer;
  TZipHandle FArchive;
};

}  // namespace

void UnpackSubmission(const std::string& archive, const std::string& folder, TUnpackBudget& budget,
                      std::vector<std::string>& notes) {
  try {
    // Construction and Run share one try block, so an archive that cannot be opened, or any
    // std::exception not handled per entry, ends as a single note.
    TSubmissionUnpacker(archive, folder, budget, notes).Run();
  } catch (const std::exception& e) {
    notes.push_back("Không giải nén được tập tin nén " + BaseName(archive) + ": " + e.what());
  }
}

}  // namespace zelkor
