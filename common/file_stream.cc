/*
 * Provides streams over POSIX descriptors and an atomic file replacement. TFdStreamBuf buffers
 * reads and writes in 64 KiB blocks and remembers the first errno it meets. TFileReadStream and
 * TAtomicFileWriter each own one, and their CheckError turns that errno into an Error.
 * TAtomicFileWriter writes to a temporary file beside the target; Commit flushes it, syncs it,
 * closes it and renames it over the target. A writer destroyed without a successful Commit deletes
 * the temporary file and leaves the target as it was.
 */
#include "common/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/error.h"
#include "platform/temp_file.h"
#include "platform/write_all.h"

namespace zelkor {

namespace {

constexpr size_t kBlockSize = 64 * 1024;

// The file a write to `path` should replace: the target of a symbolic link,
// so that the link itself survives; the path itself otherwise.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  // lstat examines the link itself rather than its target. A path that does not exist is returned
  // as it is, since it names a new file.
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return path;  // dangling link: replace it
  return resolved;
}

}  // namespace

// --- TFdStreamBuf ----------------------------------------------------------

TFdStreamBuf::TFdStreamBuf(int fd) : fd_(fd) {}

TFdStreamBuf::~TFdStreamBuf() {
  // Errors from the final flush and close are dropped, because a destructor cannot report them;
  // Commit calls both itself so that it sees them.
  if (fd_ >= 0) {
    (void)FlushOutput();
    (void)Close();
  }
}

bool TFdStreamBuf::WriteAll(const char* data, size_t size) {
  if (zelkor::WriteAll(fd_, std::string_view(data, size))) return true;
  // Only the first errno is kept, so a later failure does not hide the original cause.
  if (error_ == 0) error_ = errno;
  return false;
}

bool TFdStreamBuf::FlushOutput() {
  // A buffer that was never allocated, or is empty, has nothing to write; the result still reports
  // any earlier error.
  if (pbase() == nullptr || pptr() == pbase()) return error_ == 0;
  bool ok = WriteAll(pbase(), static_cast<size_t>(pptr() - pbase()));
  // The put area is reset even when the write failed, so the unwritten bytes are dropped and the
  // failure lives on in error_.
  setp(out_.data(), out_.data() + out_.size());
  return ok && error_ == 0;
}

bool TFdStreamBuf::Close() {
  if (fd_ < 0) return error_ == 0;
  int rc = ::close(fd_);
  // The descriptor is marked closed before the result is checked, so it is never closed twice,
  // even after a failed close.
  fd_ = -1;
  if (rc != 0 && error_ == 0) error_ = errno;
  return rc == 0 && error_ == 0;
}

TFdStreamBuf::int_type TFdStreamBuf::underflow() {
  if (gptr() != nullptr && gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (fd_ < 0) return traits_type::eof();
  // The read buffer is allocated on first use, so a buffer that is only written never holds one.
  if (in_.empty()) in_.resize(kBlockSize);
  for (;;) {
    ssize_t n = ::read(fd_, in_.data(), in_.size());
    if (n < 0) {
      // An interrupted read is retried.
      if (errno == EINTR) continue;
      if (error_ == 0) error_ = errno;
      return traits_type::eof();
    }
    if (n == 0) return traits_type::eof();
    setg(in_.data(), in_.data(), in_.data() + n);
    return traits_type::to_int_type(*gptr());
  }
}

TFdStreamBuf::int_type TFdStreamBuf::overflow(int_type ch) {
  if (fd_ < 0) return traits_type::eof();
  if (out_.empty()) {
    // The first overflow only allocates the put area; later calls flush the full buffer to make
    // room.
    out_.resize(kBlockSize);
    setp(out_.data(), out_.data() + out_.size());
  } else if (!FlushOutput()) {
    return traits_type::eof();
  }
  // Called with eof, overflow only flushes, and it reports success with a value other than eof.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize TFdStreamBuf::xsputn(const char* s, std::streamsize n) {
  if (fd_ < 0) return 0;
  // Large blocks go straight to the file after what is buffered.
  if (static_cast<size_t>(n) >= kBlockSize) {
    // Returning 0 tells the stream that nothing was written, which sets badbit.
    if (!FlushOutput() || !WriteAll(s, static_cast<size_t>(n))) return 0;
    return n;
  }
  // Smaller writes are copied into the buffer, and overflow flushes the buffer as it fills.
  return std::streambuf::xsputn(s, n);
}

int TFdStreamBuf::sync() { return FlushOutput() ? 0 : -1; }

TFdStreamBuf::pos_type TFdStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                             std::ios_base::openmode) {
  // Pending output is written first, so the new position is measured against what actually reached
  // the file.
  if (fd_ < 0 || !FlushOutput()) return pos_type(off_type(-1));
  int whence = dir == std::ios_base::beg ? SEEK_SET : dir == std::ios_base::cur ? SEEK_CUR : SEEK_END;
  // The descriptor stands past what the get area still holds.
  if (dir == std::ios_base::cur && gptr() != nullptr) off -= egptr() - gptr();
  // Example: after a 65,536-byte block is read and 100 bytes of it are consumed, the descriptor
  // stands at 65,536. A relative seek of 0 therefore becomes -65,436 and lands on byte 100.
  off_t pos = ::lseek(fd_, off, whence);
  if (pos < 0) return pos_type(off_type(-1));
  // The get area is discarded, because its bytes no longer match the new position.
  setg(nullptr, nullptr, nullptr);
  return pos_type(pos);
}

TFdStreamBuf::pos_type TFdStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

// --- TFileReadStream -------------------------------------------------------

TFileReadStream::TFileReadStream(const std::string& FileName)
    : std::istream(nullptr), file_name_(FileName) {
  // O_CLOEXEC keeps the descriptor out of programs the process starts.
  int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("cannot open file " + FileName);
  buf_ = std::make_unique<TFdStreamBuf>(fd);
  // The istream base is built with no buffer and receives one only once buf_ exists.
  rdbuf(buf_.get());
}

void TFileReadStream::CheckError() const {
  if (buf_->error() != 0) throw Error(ErrnoText("cannot read file " + file_name_, buf_->error()));
}

// --- TAtomicFileWriter -----------------------------------------------------

TAtomicFileWriter::TAtomicFileWriter(const std::string& FileName)
    : target_(ResolveTarget(FileName)), stream_(nullptr) {
  // The temporary file sits beside the resolved target, so the rename in Commit stays within one
  // file system.
  TTempFile temp = CreateTempBeside(target_, "cannot create file " + FileName);
  temp_ = std::move(temp.Path);
  buf_ = std::make_unique<TFdStreamBuf>(temp.Fd.Get());
  // The descriptor is released from temp only after the buffer holding it has been built, so a
  // failed allocation leaves it owned by temp.
  const int fd = temp.Fd.Release();  // the stream buffer owns it now
  stream_.rdbuf(buf_.get());
  try {
    CopyAttributesOfTarget(fd);
  } catch (...) {
    // A destructor does not run for a constructor that throws, so the descriptor is closed and the
    // temporary file removed here.
    buf_.reset();
    ::unlink(temp_.c_str());
    throw;
  }
}

void TAtomicFileWriter::CopyAttributesOfTarget(int fd) {
  // A replaced file keeps its permissions and, where we may, its owner.
  struct stat st;
  if (::stat(target_.c_str(), &st) != 0) return;  // a new file
  // The mask keeps the permission bits plus the set-user-ID, set-group-ID and sticky bits, and
  // drops the file type.
  if (::fchmod(fd, st.st_mode & 07777) != 0) ThrowErrno("cannot set the permissions of " + target_);
  if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
    // Only the superuser may hand a file to another owner; others keep
    // their own ownership of the new file, as with any editor's save.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0 && errno != EPERM)
      ThrowErrno("cannot set the owner of " + target_);
  }
}

TAtomicFileWriter::~TAtomicFileWriter() {
  // After Commit, the temporary name has become the target, so it must not be unlinked.
  if (committed_ || temp_.empty()) return;
  buf_.reset();  // closes the descriptor
  ::unlink(temp_.c_str());
}

void TAtomicFileWriter::CheckError() const {
  if (buf_->error() != 0) throw Error(ErrnoText("cannot write file " + target_, buf_->error()));
}

void TAtomicFileWriter::Commit() {
  // flush calls sync, which writes the buffer. The explicit FlushOutput then reports the outcome,
  // and bad() catches writes that were refused earlier.
  stream_.flush();
  bool ok = buf_->FlushOutput() && !stream_.bad();
  int err = buf_->error();
  // fsync runs before the rename, so the new content is on disk before it takes the target's name.
  if (ok && ::fsync(buf_->fd()) != 0) {
    ok = false;
    err = errno;
  }
  if (!buf_->Close()) {
    ok = false;
    if (err == 0) err = buf_->error();
  }
  // EIO is reported when a failure left no errno, such as a bad stream with no recorded error.
  if (!ok) throw Error(ErrnoText("cannot write file " + target_, err != 0 ? err : EIO));
  // A failed rename leaves committed_ false, so the destructor removes the temporary file.
  if (::rename(temp_.c_str(), target_.c_str()) != 0) ThrowErrno("cannot replace file " + target_);
  committed_ = true;
}

}  // namespace zelkor
