/*
 * Buffered sequential reading for the comparators, plus the byte comparison they share. Refill
 * slides the unread tail to the front of the single buffer and reads behind it. base_ is kept as
 * the file offset of the buffer's first byte, so Offset stays exact across refills.
 */
#include "judgers/support/text_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace zelkor::judgers {

size_t FirstDifference(std::string_view a, std::string_view b) {
  constexpr size_t kBlock = 256;
  const size_t n = std::min(a.size(), b.size());
  size_t i = 0;
  while (i + kBlock <= n && std::memcmp(a.data() + i, b.data() + i, kBlock) == 0) i += kBlock;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

TextStream::TextStream(UniqueFd fd, std::string name, size_t buffer_size)
    : fd_(std::move(fd)),
      name_(std::move(name)),
      capacity_(std::max(buffer_size, kMinBufferSize)),
      buffer_(new char[capacity_]),
      pos_(buffer_.get()),
      end_(buffer_.get()) {
  // Only a hint to read ahead; failing it changes nothing.
  (void)::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // A file shorter than three bytes gives a shorter view, which cannot equal the mark, so nothing
  // is skipped.
  if (Ensure(kByteOrderMark.size()).substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    Advance(kByteOrderMark.size());
  }
}

std::string_view TextStream::Ensure(size_t n) {
  // Loops because read may return fewer bytes than asked; it stops once n bytes are there or
  // Refill adds nothing.
  while (static_cast<size_t>(end_ - pos_) < n && Refill()) {
  }
  return {pos_, static_cast<size_t>(end_ - pos_)};
}

bool TextStream::Refill() {
  if (at_eof_) return false;
  char* const start = buffer_.get();
  const size_t unread = static_cast<size_t>(end_ - pos_);
  if (pos_ != start) {
    std::memmove(start, pos_, unread);
    // base_ grows by the bytes discarded, so Offset() gives the same value before and after the
    // move.
    base_ += static_cast<uint64_t>(pos_ - start);
    pos_ = start;
    end_ = start + unread;
  }
  // With the buffer already full of unread bytes, a request larger than capacity_ can never be
  // met, so it returns what is there.
  if (unread == capacity_) return false;  // full: the caller asked for too much
  for (;;) {
    const ssize_t got = ::read(fd_.get(), end_, capacity_ - unread);
    if (got > 0) {
      end_ += got;
      return true;
    }
    if (got == 0) {
      at_eof_ = true;
      return false;
    }
    // EINTR retries the read; any other error throws, and RunJudge turns that into a zero score.
    if (errno != EINTR) {
      throw std::runtime_error("Không đọc được tệp " + name_ + ": " + std::strerror(errno));
    }
  }
}

}  // namespace zelkor::judgers
