#pragma once
// Writing a whole buffer to a file descriptor.
#include <string>
#include <string_view>

namespace zelkor {

// Writes all of `data` to `fd`, going on after partial writes and after
// calls that a signal interrupted. False when a write fails: errno then says
// why, and a part of the data may already be written.
[[nodiscard]] bool WriteAll(int fd, std::string_view data);

// The same; a failed write throws Error with ErrnoText(what, errno).
void WriteAllOrThrow(int fd, std::string_view data, const std::string& what);

}  // namespace zelkor
