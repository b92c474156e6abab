#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace zelkor {

std::string ErrnoText(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

void ThrowErrno(const std::string& what) { throw Error(ErrnoText(what, errno)); }

}  // namespace zelkor
