#include "judge/security_confinement.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/securebits.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace zelkor {
namespace {

int EffectiveAbi(int max_abi) { return std::min(landlock::LandlockAbi(), max_abi); }

bool SkippableOpenError(int err) { return err == ENOENT || err == ENOTDIR || err == EACCES; }

// An O_PATH descriptor of `path`, or an empty one when it does not exist.
UniqueFd OpenPath(const std::string& path, int extra_flags = 0) {
  UniqueFd fd(open(path.c_str(), O_PATH | O_CLOEXEC | extra_flags));
  if (!fd && !SkippableOpenError(errno)) ThrowErrno("Không mở được " + path);
  return fd;
}

}  // namespace

std::string TSecurityConfinement::Unavailable(int max_abi) {
  if (EffectiveAbi(max_abi) < 1)
    return "Nhân Linux của máy này không có Landlock (hoặc Landlock bị tắt khi khởi động) "
           "nên không giới hạn được bài làm.";
  if (prctl(PR_GET_SECCOMP, 0, 0, 0, 0) < 0)
    return "Nhân Linux của máy này không có bộ lọc lời gọi hệ thống (seccomp).";
  return "";
}

std::vector<std::string> TSecurityConfinement::DefaultRuntimePrograms() {
  std::vector<std::string> programs;
  for (const char* name : {"java", "python3"})
    if (std::string found = LocateInterpreter(name); !found.empty()) programs.push_back(found);
  return programs;
}

TSecurityConfinement::TSecurityConfinement(TConfinementOptions options)
    : abi_(EffectiveAbi(options.MaxLandlockAbi)),
      lock_root_out_(HasEffectiveCapability(CAP_SETPCAP)),
      filter_(/*guard_signals=*/abi_ < 6),
      view_(options.View) {
  if (std::string reason = Unavailable(options.MaxLandlockAbi); !reason.empty())
    throw Error(reason);
  for (const TPathGrant& grant : SystemGrants()) OpenBaseGrant(grant);
  for (const std::string& program : options.RuntimePrograms)
    for (const TPathGrant& grant : RuntimeGrants(program)) OpenBaseGrant(grant);
}

void TSecurityConfinement::OpenBaseGrant(const TPathGrant& grant) {
  UniqueFd fd = OpenPath(grant.Path);
  if (!fd) return;
  base_grants_.push_back(grant);
  struct stat st;
  if (fstat(fd.Get(), &st) != 0) ThrowErrno("Không đọc được " + grant.Path);
  base_fds_.push_back({std::move(fd), grant.Access, S_ISDIR(st.st_mode)});
}

std::vector<std::string> TSecurityConfinement::MissingFacilities() const {
  return landlock::MissingFacilities(abi_);
}

void TSecurityConfinement::SetContestRoom(std::string dir) { room_ = std::move(dir); }

void TSecurityConfinement::SetReadOnlyPaths(std::vector<std::string> paths) {
  read_only_ = std::move(paths);
}

void TSecurityConfinement::SetAccount(std::optional<TSecurityAccount> account) {
  account_ = std::move(account);
}

void TSecurityConfinement::Prepare() {
  ruleset_.reset();
  parent_ = getpid();
  landlock::TRuleset ruleset(abi_);
  std::vector<TFileSystemView::TBind> binds;
  for (size_t i = 0; i < base_fds_.size(); ++i) {
    const TOpenGrant& grant = base_fds_[i];
    ruleset.AllowPath(grant.fd.Get(), grant.access, grant.is_dir);
    binds.push_back({base_grants_[i].Path, grant.is_dir, {}});
  }
  if (!room_.empty()) {
    UniqueFd room(open(room_.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY));
    if (!room) ThrowErrno("Không mở được phòng thi " + room_);
    ruleset.AllowPath(room.Get(), kRoomAccess);
    binds.push_back({room_, true, {}});
  }
  for (const std::string& path : read_only_) {
    UniqueFd fd = OpenPath(path);
    if (!fd) continue;
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) ThrowErrno("Không đọc được " + path);
    ruleset.AllowPath(fd.Get(), kReadExecuteAccess);
    binds.push_back({path, S_ISDIR(st.st_mode), {}});
  }
  view_.Prepare(std::move(binds));
  ruleset_.emplace(std::move(ruleset));
}

// Steps 1 to 4 of the theory of operation. Raw system calls: the child has
// a single thread, and glibc's set*id wrappers would try to reach others.
int TSecurityConfinement::DropPrivilegesInChild() const noexcept {
  // Root stays an ordinary user across execve: uid 0 brings no
  // capabilities, and no program can ask to keep them over a change of user.
  // (One call, where emptying the bounding set takes one per capability.)
  if (lock_root_out_ &&
      prctl(PR_SET_SECUREBITS, SECBIT_NOROOT | SECBIT_NOROOT_LOCKED | SECBIT_KEEP_CAPS_LOCKED,
            0, 0, 0) != 0)
    return errno;
  if (account_) {
    const gid_t gid = account_->Gid;
    const uid_t uid = account_->Uid;
    // Changing credentials clears the parent-death signal: the child must
    // still die with the grader, so it is armed again and the parent checked.
    int death_signal = 0;
    if (prctl(PR_GET_PDEATHSIG, &death_signal, 0, 0, 0) != 0) return errno;
    if (syscall(SYS_setgroups, 1, &gid) != 0) return errno;
    if (syscall(SYS_setresgid, gid, gid, gid) != 0) return errno;
    if (syscall(SYS_setresuid, uid, uid, uid) != 0) return errno;
    if (death_signal != 0) {
      if (prctl(PR_SET_PDEATHSIG, death_signal, 0, 0, 0) != 0) return errno;
      if (getppid() != parent_) return ESRCH;
    }
  }
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
    return errno;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[2] = {};
  if (syscall(SYS_capset, &header, none) != 0) return errno;
  return 0;
}

int TSecurityConfinement::ApplyInChild() noexcept {
  if (!ruleset_) return EINVAL;
  // The child's own /proc entry: only the child can name it. The view
  // opens it before it replaces the root, and binds it in.
  int self = -1;
  if (int err = view_.ApplyInChild(&self); err != 0) {
    if (self >= 0) close(self);
    return err;
  }
  if (int err = DropPrivilegesInChild(); err != 0) {
    if (self >= 0) close(self);
    return err;
  }
  if (self >= 0) {
    int err = ruleset_->AllowPathInChild(self, kReadAccess);
    close(self);
    if (err != 0) return err;
  }
  if (int err = ruleset_->Restrict(); err != 0) return err;
  return filter_.InstallInChild();
}

std::string TSecurityConfinement::TryApply() {
  try {
    Prepare();
  } catch (const Error& e) {
    return e.what();
  }
  pid_t pid = fork();
  if (pid < 0) return ErrnoText("Không tạo được tiến trình thử", errno);
  if (pid == 0) _exit(ApplyInChild() & 0xff);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return ErrnoText("Không chờ được tiến trình thử", errno);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  int err = WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
  return ErrnoText("Không áp dụng được giới hạn cho bài làm", err);
}

}  // namespace zelkor
