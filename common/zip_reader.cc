/*
 * Unpacks an archive below a folder in two passes. `TZipReader` reads every entry name when it
 * opens the archive, and `CheckEntries` refuses unsafe names and link entries before anything is
 * written. `ExtractAll` then sends each entry to `Extract`, which streams it through one shared
 * buffer into a file that `TFolderTree` creates. `TFolderTree` reaches each folder with `openat`
 * relative to its parent, refusing links and creating folders that are missing. It keeps the last
 * folder it reached open for the next entry.
 */
#include "common/zip_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/write_all.h"

namespace zelkor {

namespace {

// 64 KiB, allocated once in `ExtractAll` and reused for every entry.
constexpr std::size_t kBufferSize = 1 << 16;

// Used only in error messages: parts {"a","b","c"} with count 2 give "a/b".
std::string Joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) path += '/';
    path += parts[i];
  }
  return path;
}

// On a Unix host the upper 16 bits of the external attributes hold the file mode. Attributes that
// cannot be read count as "not a link".
bool IsLinkEntry(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
  return system == ZIP_OPSYS_UNIX && S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

}  // namespace

std::vector<std::string> SafeRelativeParts(std::string_view path) {
  std::vector<std::string> parts;
  if (!path.empty() && (path.front() == '/' || path.front() == '\\'))
    throw TUnsafeEntryError("Đường dẫn tuyệt đối không được phép: \"" + std::string(path) + "\"");
  std::size_t start = 0;
  // `<=` also visits the text after the last separator. Tracing "a//./b\": the parts are "a", "",
  // ".", "b" and "", and only "a" and "b" are kept; an empty path gives no parts.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // Refused anywhere in the path, even where it would stay inside, as in "a/../b".
    if (part == "..")
      throw TUnsafeEntryError("Đường dẫn ra ngoài thư mục giải nén: \"" + std::string(path) + "\"");
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

// ---------------------------------------------------------------------------

TFolderTree::TFolderTree(const std::string& root)
    : root_(root), root_fd_(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (!root_fd_.Valid()) ThrowErrno("Không thể mở thư mục \"" + root + "\"");
}

// A count of 0 gives the root and leaves the cache untouched. Otherwise the cache hits only when
// it holds exactly the first `count` parts.
int TFolderTree::Folder(const std::vector<std::string>& parts, std::size_t count) {
  if (count == 0) return root_fd_.Get();
  if (cached_fd_.Valid() && cached_parts_.size() == count &&
      std::equal(cached_parts_.begin(), cached_parts_.end(), parts.begin()))
    return cached_fd_.Get();
  UniqueFd current;
  for (std::size_t i = 0; i < count; ++i) {
    const int parent = i == 0 ? root_fd_.Get() : current.Get();
    const char* name = parts[i].c_str();
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // `EEXIST` is accepted in case the folder appeared between the two calls. The reopen uses
    // `O_NOFOLLOW` again, so a link placed there in the meantime is still refused.
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(parent, name, 0777) != 0 && errno != EEXIST)
        ThrowErrno("Không thể tạo thư mục \"" + root_ + "/" + Joined(parts, i + 1) + "\"");
      fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
      // ELOOP or ENOTDIR: a link or a file stands where a folder should be.
      ThrowErrno("Không thể mở thư mục \"" + root_ + "/" + Joined(parts, i + 1) + "\"");
    }
    // Each step replaces the previous descriptor, closing the parent once the child is open.
    current.Reset(fd);
  }
  // The cache changes only after every step succeeded; a throw leaves the old cached folder as it
  // was.
  cached_parts_.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(count));
  cached_fd_ = std::move(current);
  return cached_fd_.Get();
}

void TFolderTree::MakeFolder(const std::vector<std::string>& parts) {
  (void)Folder(parts, parts.size());
}

UniqueFd TFolderTree::CreateFile(const std::vector<std::string>& parts) {
  if (parts.empty()) throw TUnsafeEntryError("Tên tập tin rỗng");
  const int parent = Folder(parts, parts.size() - 1);
  // `O_NOFOLLOW` makes a link standing at the file's name fail instead of being written through.
  // An existing regular file is truncated.
  UniqueFd fd(::openat(parent, parts.back().c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd.Valid()) ThrowErrno("Không thể tạo tập tin \"" + root_ + "/" + Joined(parts, parts.size()) + "\"");
  return fd;
}

// ---------------------------------------------------------------------------

TZipReader::TZipReader(const std::string& file_name) : file_name_(file_name) {
  int code = 0;
  archive_ = zip_open(file_name.c_str(), ZIP_RDONLY, &code);
  if (!archive_) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // For these codes the system error is attached too, so the message gives the operating
    // system's reason.
    if (code == ZIP_ER_OPEN || code == ZIP_ER_READ) zip_error_set(&error, code, errno);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error("Không mở được tập tin nén \"" + file_name + "\": " + text);
  }
  const zip_int64_t count = zip_get_num_entries(archive_, 0);
  names_.reserve(static_cast<std::size_t>(count > 0 ? count : 0));
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!name) {
      const std::string text = zip_strerror(archive_);
      // The destructor does not run when the constructor throws, so the archive is released here.
      zip_discard(archive_);
      throw Error("Không đọc được tập tin nén \"" + file_name + "\": " + text);
    }
    names_.emplace_back(name);
  }
}

TZipReader::~TZipReader() {
  if (archive_) zip_discard(archive_);
}

void TZipReader::CheckEntries() const {
  for (std::size_t i = 0; i < names_.size(); ++i) {
    const std::vector<std::string> parts = SafeRelativeParts(names_[i]);
    if (IsLinkEntry(archive_, i))
      throw TUnsafeEntryError("Mục \"" + names_[i] + "\" của tập tin nén là một liên kết");
    // A name ending in a separator is a folder; "./" gives no parts and stands for the root. A
    // file whose name gives no parts is refused, so `Extract` never sees an empty name.
    const bool folder = !names_[i].empty() && (names_[i].back() == '/' || names_[i].back() == '\\');
    if (parts.empty() && !folder) throw TUnsafeEntryError("Tập tin nén có mục không tên");
  }
}

bool TZipReader::ExtractAll(const std::string& folder, const TZipEntryHook& hook) {
  CheckEntries();
  TFolderTree tree(folder);
  std::vector<char> buffer(kBufferSize);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    // Entries extracted before the hook declines stay on disk.
    if (hook && !hook(i, names_[i])) return false;
    Extract(i, tree, buffer);
  }
  return true;
}

void TZipReader::Extract(std::size_t index, TFolderTree& tree, std::vector<char>& buffer) {
  const std::string& name = names_[index];
  const std::vector<std::string> parts = SafeRelativeParts(name);
  // `back()` is safe only because `CheckEntries` has already refused empty names.
  if (name.back() == '/' || name.back() == '\\') {
    tree.MakeFolder(parts);
    return;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, 0, &st) != 0)
    throw Error("Không đọc được mục \"" + name + "\": " + zip_strerror(archive_));
  zip_file_t* entry = zip_fopen_index(archive_, index, 0);
  if (!entry) throw Error("Không đọc được mục \"" + name + "\": " + zip_strerror(archive_));
  // Closes the entry on every exit, including throws.
  struct TCloser {
    zip_file_t* file;
    ~TCloser() { zip_fclose(file); }
  } closer{entry};

  // The file is created only once the entry has opened, so an entry that cannot be read leaves no
  // empty file behind.
  UniqueFd out = tree.CreateFile(parts);
  for (;;) {
    const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
    if (n < 0)  // damaged data or a wrong checksum
      throw Error("Mục \"" + name + "\" của tập tin nén bị hỏng: " + zip_file_strerror(entry));
    if (n == 0) break;
    WriteAllOrThrow(out.Get(), std::string_view(buffer.data(), static_cast<std::size_t>(n)),
                    "Không thể ghi tập tin \"" + name + "\"");
  }
  // Access and modification times are both set to the entry's whole-second time.
  if (st.valid & ZIP_STAT_MTIME) {
    const struct timespec times[2] = {{st.mtime, 0}, {st.mtime, 0}};
    if (::futimens(out.Get(), times) != 0) ThrowErrno("Không thể đặt thời gian của \"" + name + "\"");
  }
  // `Release` hands over the descriptor so that a failing close is reported here, and `UniqueFd`
  // does not close it a second time.
  if (::close(out.Release()) != 0) ThrowErrno("Không thể ghi tập tin \"" + name + "\"");
}

}  // namespace zelkor
