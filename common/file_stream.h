#pragma once
// Streams over files for the data files of the contest model.
//
// TFileReadStream reads a file through a descriptor so that a failure to
// open it carries the system's reason. TAtomicFileWriter writes a file by
// way of a temporary file in the same folder and puts it in place with one
// rename only when everything was written: a failed or abandoned write
// leaves the previous file exactly as it was and no partial file behind.
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace zelkor {

// A stream buffer over an open descriptor, reading or writing in blocks.
// It owns the descriptor. A failed read or write is remembered (errno) and
// reported through the stream's state; Error() gives the first errno.
class TFdStreamBuf : public std::streambuf {
 public:
  explicit TFdStreamBuf(int fd);
  ~TFdStreamBuf() override;
  TFdStreamBuf(const TFdStreamBuf&) = delete;
  TFdStreamBuf& operator=(const TFdStreamBuf&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }
  // Writes what is buffered; false (and error() set) on failure.
  [[nodiscard]] bool FlushOutput();
  // Closes the descriptor; false (and error() set) on failure.
  [[nodiscard]] bool Close();

 protected:
  int_type underflow() override;
  int_type overflow(int_type ch) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  bool WriteAll(const char* data, size_t size);

  int fd_;
  int error_ = 0;
  std::vector<char> in_;
  std::vector<char> out_;
};

// An input stream over a whole file, opened read-only.
class TFileReadStream : public std::istream {
 public:
  // Throws Error naming the file and the system's reason when it cannot be
  // opened.
  explicit TFileReadStream(const std::string& FileName);
  // Throws Error with the system's reason if reading failed (for callers
  // that saw the stream fail and want to know why).
  void CheckError() const;

 private:
  std::string file_name_;
  std::unique_ptr<TFdStreamBuf> buf_;
};

// Writes a file so that readers see either the old or the complete new
// content. The temporary file takes the permissions of the file it
// replaces (or the usual ones for a new file). When the target is a
// symbolic link, the file it points to is replaced and the link stays.
class TAtomicFileWriter {
 public:
  // Creates the temporary file; throws Error when it cannot.
  explicit TAtomicFileWriter(const std::string& FileName);
  // Removes the temporary file unless Commit succeeded.
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  std::ostream& Stream() { return stream_; }
  // Throws Error with the system's reason when a write has already failed;
  // for writers that saw the stream fail and want to report why.
  void CheckError() const;
  // Flushes, syncs and closes the temporary file and renames it over the
  // target. Throws Error (naming the file and the system's reason) on any
  // failure, in which case the target is unchanged.
  void Commit();

 private:
  void CopyAttributesOfTarget(int fd);

  std::string target_;
  std::string temp_;
  std::unique_ptr<TFdStreamBuf> buf_;
  std::ostream stream_;
  bool committed_ = false;
};

}  // namespace zelkor
