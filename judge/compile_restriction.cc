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
    top_folders_.push_back(std::string("/") + name);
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

int TCompileRestriction::GrantViewInChild() const noexcept {
  const uint64_t all = landlock::HandledFsRights(abi_);
  for (const std::string& folder : top_folders_) {
    const int fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY);
    if (fd < 0) continue;  // not in the view
    const int err = ruleset_->AllowPathInChild(fd, all);
    ::close(fd);
    if (err != 0) return err;
  }
  const int null = ::open("/dev/null", O_PATH | O_CLOEXEC);
  if (null < 0) return 0;
  const int err = ruleset_->AllowPathInChild(
      null, landlock::kFsReadFile | landlock::kFsWriteFile | landlock::kFsTruncate);
  ::close(null);
  return err;
}

int TCompileRestriction::ApplyInChild() noexcept {
  if (inner_)
    if (const int err = inner_->ApplyInChild()) return err;
  if (!ruleset_) return 0;
  // Landlock without privileges needs no_new_privs; compilers never need
  // to gain privileges.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  // The inner restriction may have given the child a file-system view of
  // its own, whose top-level folders are not the ones opened above: the
  // same grants again, on what the names lead to now.
  if (const int err = GrantViewInChild()) return err;
  return ruleset_->Restrict();
}

}  // namespace zelkor
