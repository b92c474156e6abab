#pragma once
// An owned folder stream: closed when the owner goes, moved not copied.
#include <dirent.h>

#include <memory>

namespace zelkor {

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

}  // namespace zelkor
