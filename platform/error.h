#pragma once
// Errors are exceptions that carry the message text shown to the user.
#include <stdexcept>
#include <string>

namespace zelkor {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "what: <system message for errno>" — for failures of system calls.
std::string ErrnoText(const std::string& what, int err);

// Throws Error with ErrnoText(what, errno).
[[noreturn]] void ThrowErrno(const std::string& what);

}  // namespace zelkor
