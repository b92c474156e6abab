/*
 * Creates a temporary file beside a target: SplitTarget cuts the path after its last '/', so
 * "/srv/out.txt" gives "/srv/" and "out.txt", and CreateTempBeside draws names such as
 * "/srv/.out.txt.0a1b2c3d.tmp" until an exclusive open succeeds.
 */
#include "platform/temp_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "platform/error.h"
#include "platform/random.h"

namespace zelkor {
namespace {

constexpr int kNameAttempts = 100;

// The target's folder with its trailing '/', or "" for the current folder,
// and its file name.
std::pair<std::string, std::string> SplitTarget(const std::string& target) {
  const size_t slash = target.rfind('/');
  if (slash == std::string::npos) return {"", target};
  return {target.substr(0, slash + 1), target.substr(slash + 1)};
}

}  // namespace

TTempFile CreateTempBeside(const std::string& target, const std::string& failure, unsigned mode) {
  const auto [folder, name] = SplitTarget(target);
  for (int attempt = 1;; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(Random(0xFFFFFFFFu)));
    std::string path = folder + "." + name + suffix;
    UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (fd) return {std::move(path), std::move(fd)};
    // Only EEXIST, a name already taken under O_EXCL, leads to another try; any other errno throws
    // at once, and so does the hundredth taken name.
    if (errno != EEXIST || attempt >= kNameAttempts) ThrowErrno(failure);
  }
}

}  // namespace zelkor
