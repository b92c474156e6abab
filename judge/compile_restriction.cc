#include "judge/compile_restriction.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/error.h"

namespace zelkor {

TCompileRestriction::TCompileRestriction() : abi_(landlock::LandlockAbi()) {
  if (!Active()) return;
  const uint64_t all = landlock::HandledFsRights(abi_);
  auto grant = [this](const std::string& path, uint64_t access) {
    UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.Get(), &st) != 0) return;  // a dangling link, a vanished entry
    grants_.push_back({std::move(fd), access, S_ISDIR(st.st_mode)});
  };
  DIR* root = ::opendir("/");
  if (!root) ThrowErrno("opendir /");
  while (const dirent* entry = ::readdir(root)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strcmp(name, "dev") == 0)
      continue;
    grant(std::string("/") + name, all);
  }
  ::closedir(root);
  grant("/", landlock::kFsReadDir);
  grant("/dev/null", landlock::kFsReadFile | landlock::kFsWriteFile | landlock::kFsTruncate);
}

void TCompileRestriction::Prepare() {
  if (inner_) inner_->Prepare();
  ruleset_.reset();
  if (!Active()) return;
  landlock::TRuleset ruleset(abi_, /*files_only=*/true);
  for (const TGrant& g : grants_) ruleset.AllowPath(g.fd.Get(), g.access, g.is_dir);
  ruleset_.emplace(std::move(ruleset));
}

int TCompileRestriction::ApplyInChild() noexcept {
  if (inner_)
    if (const int err = inner_->ApplyInChild()) return err;
  if (!ruleset_) return 0;
  // Landlock without privileges needs no_new_privs; compilers never need
  // to gain privileges.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  return ruleset_->Restrict();
}

}  // namespace zelkor
