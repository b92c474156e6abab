#include "judge/security_account.h"

#include <linux/capability.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/system_info.h"

namespace zelkor {
namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// getpwnam_r / getpwuid_r with a buffer that grows as needed. `found` tells
// whether the entry exists; a failure of the look-up itself throws.
template <typename Lookup>
bool LookUp(Lookup lookup, passwd& entry, std::vector<char>& buffer) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  buffer.resize(hint > 0 ? static_cast<size_t>(hint) : 4096);
  for (;;) {
    passwd* result = nullptr;
    int err = lookup(&entry, buffer.data(), buffer.size(), &result);
    if (err == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (err != 0 && err != ENOENT && err != ESRCH && err != EBADF && err != EPERM)
      throw Error(ErrnoText("Không đọc được danh sách tài khoản", err));
    return result != nullptr;
  }
}

}  // namespace

bool HasEffectiveCapability(int cap) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  if (cap < 0 || cap >= 64) return false;
  return (data[cap / 32].effective >> (cap % 32)) & 1U;
}

bool CanSwitchAccounts() {
  // Root without these capabilities (a container that dropped them) cannot
  // switch either, so the capabilities are what counts. CAP_KILL too: a
  // program under another account could not be stopped at its time limit.
  return HasEffectiveCapability(CAP_SETUID) && HasEffectiveCapability(CAP_SETGID) &&
         HasEffectiveCapability(CAP_KILL);
}

TSecurityAccount FindSecurityAccount(const std::string& name) {
  passwd entry;
  std::vector<char> buffer;
  auto by_name = [&name](passwd* e, char* b, size_t n, passwd** r) {
    return getpwnam_r(name.c_str(), e, b, n, r);
  };
  const char* const kOwnAccount =
      "Tài khoản bảo mật trùng với tài khoản đang chạy chương trình chấm.";
  const std::string missing = "Tài khoản \"" + name + "\" không có trên máy này.";
  if (name.empty()) throw Error(missing);
  // The grader's own name in any letter case fails without a look-up.
  if (SameNameIgnoringCase(name, CurrentUserName())) throw Error(kOwnAccount);
  if (!LookUp(by_name, entry, buffer)) throw Error(missing);
  TSecurityAccount account{entry.pw_name, entry.pw_uid, entry.pw_gid};
  if (account.Uid == geteuid()) throw Error(kOwnAccount);
  if (account.Uid == 0 || account.Gid == 0)
    throw Error("Tài khoản bảo mật không được là tài khoản quản trị (root) hay thuộc nhóm root.");
  if (!CanSwitchAccounts())
    throw Error(
        "Chương trình chấm không có quyền chuyển sang tài khoản khác: cần chạy bằng root "
        "hoặc có quyền CAP_SETUID, CAP_SETGID và CAP_KILL.");
  return account;
}

}  // namespace zelkor
