/*
 * Builds the message text for failed system calls and throws it as Error, reading errno when
 * thrown.
 */
#include "platform/error.h"

#include <cerrno>
#include <cstring>

namespace zelkor {

std::string ErrnoText(const std::string& what, int err) {
  std::string text = what;
  text += ": ";
  text += std::strerror(err);
  return text;
}

void ThrowErrno(const std::string& what) { throw Error(ErrnoText(what, errno)); }

}  // namespace zelkor
