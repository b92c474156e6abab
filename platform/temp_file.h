#pragma once
// Temporary files beside the file they will replace, so that the finished
// file can take the target's place by a rename within one file system.
#include <string>

#include "platform/unique_fd.h"

namespace zelkor {

struct TTempFile {
  std::string Path;
  UniqueFd Fd;  // open for writing
};

// Creates a new, empty file with an unused name beside `target`: in the
// target's folder (the current folder when the target names none), named
// "." + the target's file name + "." + eight random hexadecimal digits +
// ".tmp", created exclusively with the permissions `mode` less the umask.
// A taken name is tried again with other digits; any other failure, or a
// hundred taken names in a row, throws Error with ErrnoText(failure, errno).
[[nodiscard]] TTempFile CreateTempBeside(const std::string& target, const std::string& failure,
                                         unsigned mode = 0666);

}  // namespace zelkor
