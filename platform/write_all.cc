/*
 * Writes a buffer in a loop, dropping each written prefix and retrying on EINTR; WriteAllOrThrow
 * turns a false result into an Error built from errno.
 */
#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "platform/error.h"

namespace zelkor {

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void WriteAllOrThrow(int fd, std::string_view data, const std::string& what) {
  if (!WriteAll(fd, data)) ThrowErrno(what);
}

}  // namespace zelkor
