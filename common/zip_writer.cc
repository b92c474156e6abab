#include "common/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/error.h"
#include "platform/temp_file.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace zelkor {

namespace fs = std::filesystem;

// One entry's data as a libzip source. libzip asks it for its size and time
// (STAT), then opens, reads and closes it while writing the archive; the
// first of these calls announces the entry to the writer's hook, which may
// cancel. The writer owns the object; libzip only borrows it.
class TZipWriter::TEntry {
 public:
  TEntry(TZipWriter& owner, std::size_t index, std::string name)
      : owner_(owner), index_(index), name_(std::move(name)) {
    zip_error_init(&error_);
  }
  virtual ~TEntry() { zip_error_fini(&error_); }
  TEntry(const TEntry&) = delete;
  TEntry& operator=(const TEntry&) = delete;

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<TEntry*>(self)->Handle(data, len, cmd);
  }

 protected:
  // Size and time of the data; false with error_ set on failure.
  virtual bool Describe(uint64_t& size, time_t& mtime) = 0;
  virtual bool Open() = 0;
  // Bytes read (0 at the end), or -1 with error_ set.
  virtual zip_int64_t Read(void* data, zip_uint64_t len) = 0;
  virtual void Close() = 0;

  // Records a failure for libzip and a readable message for the writer.
  zip_int64_t Fail(int zip_code, int sys_errno, const std::string& message) {
    zip_error_set(&error_, zip_code, sys_errno);
    if (owner_.failure_.empty()) owner_.failure_ = message;
    return -1;
  }

  const std::string& name() const { return name_; }

 private:
  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              -1);
      case ZIP_SOURCE_STAT:
        if (!Announce()) return -1;
        return StatInto(data, len);
      case ZIP_SOURCE_OPEN:
        if (!Announce()) return -1;
        return Open() ? 0 : -1;
      case ZIP_SOURCE_READ:
        return Read(data, len);
      case ZIP_SOURCE_CLOSE:
        Close();
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE:
        return 0;  // the writer owns this object
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  // Asks the hook once per entry, before anything of the entry is touched.
  bool Announce() {
    if (announced_) return true;
    announced_ = true;
    if (!owner_.hook_ || owner_.hook_(index_, name_)) return true;
    owner_.cancelled_ = true;
    zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
    return false;
  }

  zip_int64_t StatInto(void* data, zip_uint64_t len) {
    zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &error_);
    if (!st) return -1;
    uint64_t size = 0;
    time_t mtime = 0;
    if (!Describe(size, mtime)) return -1;
    zip_stat_init(st);
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    st->size = size;
    st->mtime = mtime;
    return sizeof(*st);
  }

  TZipWriter& owner_;
  std::size_t index_;
  std::string name_;
  bool announced_ = false;

 protected:
  zip_error_t error_;
};

namespace {

// An entry read from a file on disk, opened only while it is written.
class TFileEntry final : public TZipWriter::TEntry {
 public:
  TFileEntry(TZipWriter& owner, std::size_t index, std::string name, std::string path)
      : TEntry(owner, index, std::move(name)), path_(std::move(path)) {}

 protected:
  bool Describe(uint64_t& size, time_t& mtime) override {
    // libzip asks before and after writing the entry; one look suffices.
    if (!described_) {
      if (::lstat(path_.c_str(), &stat_) != 0) return FailSys(ZIP_ER_OPEN);
      described_ = true;
    }
    size = static_cast<uint64_t>(stat_.st_size);
    mtime = stat_.st_mtime;
    return true;
  }
  bool Open() override {
    // Links are never followed: the entry is the file itself or nothing.
    fd_.Reset(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return fd_.Valid() || FailSys(ZIP_ER_OPEN);
  }
  zip_int64_t Read(void* data, zip_uint64_t len) override {
    for (;;) {
      ssize_t n = ::read(fd_.Get(), data, len);
      if (n >= 0) return n;
      if (errno != EINTR) {
        FailSys(ZIP_ER_READ);
        return -1;
      }
    }
  }
  void Close() override { fd_.Reset(); }

 private:
  bool FailSys(int zip_code) {
    const int err = errno;
    Fail(zip_code, err, ErrnoText("Không thể đọc tập tin \"" + path_ + "\"", err));
    return false;
  }

  std::string path_;
  UniqueFd fd_;
  struct stat stat_ {};
  bool described_ = false;
};

// An entry whose bytes are held in memory.
class TDataEntry final : public TZipWriter::TEntry {
 public:
  TDataEntry(TZipWriter& owner, std::size_t index, std::string name, std::string data)
      : TEntry(owner, index, std::move(name)), data_(std::move(data)), mtime_(std::time(nullptr)) {}

 protected:
  bool Describe(uint64_t& size, time_t& mtime) override {
    size = data_.size();
    mtime = mtime_;
    return true;
  }
  bool Open() override {
    pos_ = 0;
    return true;
  }
  zip_int64_t Read(void* data, zip_uint64_t len) override {
    const std::size_t n = std::min<std::size_t>(len, data_.size() - pos_);
    std::memcpy(data, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<zip_int64_t>(n);
  }
  void Close() override {}

 private:
  std::string data_;
  time_t mtime_;
  std::size_t pos_ = 0;
};

// The file actually written: a symbolic link is replaced through its target,
// so that the link stays.
std::string ResolveTarget(const std::string& file_name) {
  std::error_code ec;
  if (fs::is_symlink(file_name, ec)) {
    fs::path target = fs::canonical(file_name, ec);
    if (!ec) return target.string();
  }
  return file_name;
}

std::string ZipErrorText(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace

TZipWriter::TZipWriter(std::string file_name, int level)
    : file_name_(ResolveTarget(file_name)), level_(level) {
  temp_name_ =
      CreateTempBeside(file_name_, "Không thể tạo tập tin tạm cho \"" + file_name_ + "\"").Path;
  int code = 0;
  archive_ = zip_open(temp_name_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive_) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const std::string text = ZipErrorText(&error);
    zip_error_fini(&error);
    ::unlink(temp_name_.c_str());
    throw Error("Không thể tạo tập tin nén \"" + file_name_ + "\": " + text);
  }
}

TZipWriter::~TZipWriter() { Discard(); }

void TZipWriter::Discard() noexcept {
  if (archive_) {
    zip_discard(archive_);  // removes libzip's own temporary file, if any
    archive_ = nullptr;
  }
  if (!temp_name_.empty()) {
    ::unlink(temp_name_.c_str());
    temp_name_.clear();
  }
}

void TZipWriter::SetComment(std::string comment) { comment_ = std::move(comment); }

void TZipWriter::AddFile(const std::string& entry_name, const std::string& path) {
  AddEntry(entry_name, std::make_unique<TFileEntry>(*this, entries_.size(), entry_name, path));
}

void TZipWriter::AddData(const std::string& entry_name, std::string data) {
  AddEntry(entry_name,
           std::make_unique<TDataEntry>(*this, entries_.size(), entry_name, std::move(data)));
}

void TZipWriter::AddEntry(const std::string& entry_name, std::unique_ptr<TEntry> entry) {
  if (!archive_) throw Error("Tập tin nén \"" + file_name_ + "\" đã đóng");
  zip_source_t* source = zip_source_function(archive_, &TEntry::Callback, entry.get());
  if (!source) throw Error("Không thể thêm \"" + entry_name + "\": " + zip_strerror(archive_));
  const zip_int64_t index =
      zip_file_add(archive_, entry_name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    throw Error("Không thể thêm \"" + entry_name + "\": " + zip_strerror(archive_));
  }
  if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                               static_cast<zip_uint32_t>(level_)) != 0)
    throw Error("Không thể thêm \"" + entry_name + "\": " + zip_strerror(archive_));
  entries_.push_back(std::move(entry));
}

bool TZipWriter::Commit(const TZipEntryHook& hook) {
  if (!archive_ || finished_) throw Error("Tập tin nén \"" + file_name_ + "\" đã đóng");
  finished_ = true;
  hook_ = hook;
  cancelled_ = false;
  failure_.clear();
  if (entries_.empty()) {
    // libzip removes an archive without entries instead of writing one.
    zip_discard(archive_);
    archive_ = nullptr;
    WriteEmptyArchive();
  } else {
    if (zip_set_archive_comment(archive_, comment_.data(),
                                static_cast<zip_uint16_t>(std::min<std::size_t>(comment_.size(), 0xFFFF))) != 0)
      throw Error("Không thể ghi chú thích tập tin nén: " + std::string(zip_strerror(archive_)));
    if (zip_close(archive_) != 0) {
      const bool cancelled = cancelled_ || zip_error_code_zip(zip_get_error(archive_)) == ZIP_ER_CANCELLED;
      const std::string text = failure_.empty() ? zip_strerror(archive_) : failure_;
      Discard();
      if (cancelled) return false;
      throw Error("Không thể ghi tập tin nén \"" + file_name_ + "\": " + text);
    }
    archive_ = nullptr;  // zip_close freed it
  }
  try {
    PutInPlace();
  } catch (...) {
    Discard();
    throw;
  }
  return true;
}

void TZipWriter::WriteEmptyArchive() {
  // The end-of-central-directory record alone, with the comment.
  const std::size_t comment_size = std::min<std::size_t>(comment_.size(), 0xFFFF);
  std::string record(22, '\0');
  const unsigned char head[4] = {0x50, 0x4b, 0x05, 0x06};
  std::memcpy(record.data(), head, 4);
  record[20] = static_cast<char>(comment_size & 0xFF);
  record[21] = static_cast<char>(comment_size >> 8);
  record.append(comment_, 0, comment_size);
  UniqueFd fd(::open(temp_name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!fd.Valid()) ThrowErrno("Không thể ghi tập tin \"" + temp_name_ + "\"");
  WriteAllOrThrow(fd.Get(), record, "Không thể ghi tập tin \"" + temp_name_ + "\"");
}

void TZipWriter::PutInPlace() {
  UniqueFd fd(::open(temp_name_.c_str(), O_RDWR | O_CLOEXEC));
  if (!fd.Valid()) ThrowErrno("Không thể mở tập tin \"" + temp_name_ + "\"");
  SetUtf8NameFlags(fd.Get());
  // A file saved over an older one keeps that file's permissions.
  struct stat old;
  if (::stat(file_name_.c_str(), &old) == 0 && ::fchmod(fd.Get(), old.st_mode & 07777) != 0)
    ThrowErrno("Không thể đặt quyền cho tập tin \"" + temp_name_ + "\"");
  // The data must be on disk before the name points at it, or a crash right
  // after the rename could leave an empty file in place of the old contest.
  if (::fsync(fd.Get()) != 0) ThrowErrno("Không thể ghi tập tin \"" + temp_name_ + "\"");
  fd.Reset();
  if (::rename(temp_name_.c_str(), file_name_.c_str()) != 0)
    ThrowErrno("Không thể thay tập tin \"" + file_name_ + "\"");
  temp_name_.clear();
  // Make the rename itself durable. Some file systems cannot sync a folder;
  // the archive is complete and in place either way, so that is not an error.
  const fs::path parent = fs::path(file_name_).parent_path();
  UniqueFd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid()) (void)::fsync(dir.Get());
}

}  // namespace zelkor
