#pragma once
// A file descriptor owned by one object: closed when the owner goes away,
// never copied, emptied (-1) when moved from.
#include <unistd.h>

#include <utility>

namespace zelkor {

class TScopedFd {
 public:
  TScopedFd() = default;
  explicit TScopedFd(int fd) : fd_(fd) {}
  ~TScopedFd() { Reset(); }
  TScopedFd(const TScopedFd&) = delete;
  TScopedFd& operator=(const TScopedFd&) = delete;
  TScopedFd(TScopedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TScopedFd& operator=(TScopedFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }

  [[nodiscard]] int Get() const { return fd_; }
  [[nodiscard]] bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() { return std::exchange(fd_, -1); }
  // Closes the descriptor held (if any) and takes `fd` instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace zelkor
