#pragma once
// Sequential reading of a (possibly huge) file through one large buffer.
// The comparators walk two of these side by side; nothing ever holds more
// than a buffer of either file, and the hot calls are inline and non-virtual.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "judgers/support/unique_fd.h"

namespace zelkor::judgers {

// Blank bytes: they separate tokens. '\n' is a blank that also ends a line.
struct ByteClass {
  static constexpr bool IsBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  }
  // Blank, but not a line break.
  static constexpr bool IsLineBlank(int c) { return IsBlank(c) && c != '\n'; }
};

// Index of the first byte where a and b differ, within the shorter of the
// two; its length when that much is identical. Compares in blocks.
[[nodiscard]] size_t FirstDifference(std::string_view a, std::string_view b);

class TextStream {
 public:
  static constexpr size_t kDefaultBufferSize = size_t{1} << 20;
  // Smaller sizes are raised to this: the comparators look up to about
  // 512 bytes ahead.
  static constexpr size_t kMinBufferSize = 1024;

  // Takes ownership of fd; `name` is how messages call the file. A UTF-8
  // byte-order mark at the start (Windows editors write one) is skipped, so
  // Offset() starts after it.
  TextStream(UniqueFd fd, std::string name, size_t buffer_size = kDefaultBufferSize);
  TextStream(const TextStream&) = delete;
  TextStream& operator=(const TextStream&) = delete;

  [[nodiscard]] int fd() const { return fd_.get(); }
  [[nodiscard]] const std::string& name() const { return name_; }

  // Position of the next unread byte from the start of the file.
  [[nodiscard]] uint64_t Offset() const {
    return base_ + static_cast<uint64_t>(pos_ - buffer_.get());
  }

  // The next byte, or -1 at the end of the data.
  int Peek() {
    if (pos_ == end_ && !Refill()) return -1;
    return static_cast<unsigned char>(*pos_);
  }
  // Steps over the byte Peek() returned (which must not have been -1).
  void Skip() { ++pos_; }

  // The unread bytes now in the buffer, reading more first when none are
  // left; empty only at the end of the data.
  std::string_view Available() {
    if (pos_ == end_) Refill();
    return {pos_, static_cast<size_t>(end_ - pos_)};
  }
  // Consumes n bytes of what Available() or Ensure() returned.
  void Advance(size_t n) { pos_ += n; }

  // At least n unread bytes (fewer only at the end of the data); n must not
  // exceed the buffer size.
  std::string_view Ensure(size_t n);

 private:
  // Moves the unread bytes to the front and reads more behind them.
  // False when nothing was added (end of data).
  bool Refill();

  UniqueFd fd_;
  std::string name_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  char* pos_;
  char* end_;
  uint64_t base_ = 0;  // file offset of buffer_[0]
  bool at_eof_ = false;
};

}  // namespace zelkor::judgers
