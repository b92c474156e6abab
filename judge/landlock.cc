/*
 * Wraps the three Landlock system calls: the ABI query, rule-set creation with path rules, and
 * self-restriction. The constructor creates a rule set that handles every right the given ABI
 * version knows. AllowPath adds path-beneath rules trimmed to those handled rights. Restrict,
 * meant for the child after fork, applies the set to the calling thread. The free functions map an
 * ABI version to its handled rights and to the facilities it lacks.
 */
#include "judge/landlock.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/error.h"

namespace zelkor::landlock {
namespace {

#ifndef SYS_landlock_create_ruleset
#define SYS_landlock_create_ruleset 444
#define SYS_landlock_add_rule 445
#define SYS_landlock_restrict_self 446
#endif

constexpr uint32_t kCreateRulesetVersion = 1U << 0;
constexpr int kRulePathBeneath = 1;

// The kernel's struct landlock_ruleset_attr in its latest layout; the size
// handed to the kernel is cut to the fields the ABI version knows.
struct RulesetAttr {
  uint64_t handled_access_fs;
  uint64_t handled_access_net;
  uint64_t scoped;
};

// The kernel's struct landlock_path_beneath_attr (packed: 12 bytes).
struct __attribute__((packed)) PathBeneathAttr {
  uint64_t allowed_access;
  int32_t parent_fd;
};
static_assert(sizeof(PathBeneathAttr) == 12);

// ABI 4 or 5 passes the first two fields (16 bytes), and ABI 1 to 3 passes only handled_access_fs
// (8 bytes).
size_t RulesetAttrSize(int abi) {
  if (abi >= 6) return sizeof(RulesetAttr);
  if (abi >= 4) return offsetof(RulesetAttr, scoped);
  return offsetof(RulesetAttr, handled_access_net);
}

}  // namespace

// Below ABI 1 nothing is handled. Otherwise the thirteen ABI 1 bits come from (kFsMakeSym << 1) -
// 1 = 0x1FFF, and later bits are added by version, ABI 4 adding none.
uint64_t HandledFsRights(int abi) {
  if (abi < 1) return 0;
  uint64_t rights = (kFsMakeSym << 1) - 1;  // ABI 1: execute .. make-symlink
  if (abi >= 2) rights |= kFsRefer;
  if (abi >= 3) rights |= kFsTruncate;
  if (abi >= 5) rights |= kFsIoctlDev;
  return rights;
}

uint64_t HandledNetRights(int abi) { return abi >= 4 ? kNetBindTcp | kNetConnectTcp : 0; }

uint64_t HandledScopes(int abi) {
  return abi >= 6 ? kScopeAbstractUnixSocket | kScopeSignal : 0;
}

int LandlockAbi() {
  long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, kCreateRulesetVersion);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

std::vector<std::string> MissingFacilities(int abi) {
  std::vector<std::string> missing;
  if (abi < 1) {
    missing.push_back("Landlock (file access control)");
    return missing;
  }
  if (abi < 2) missing.push_back("Landlock moving files between folders (ABI 2)");
  if (abi < 3) missing.push_back("Landlock truncation control (ABI 3)");
  if (abi < 4) missing.push_back("Landlock TCP control (ABI 4)");
  if (abi < 5) missing.push_back("Landlock device control (ABI 5)");
  if (abi < 6) missing.push_back("Landlock signal and abstract socket scoping (ABI 6)");
  return missing;
}

// With files_only the net and scope masks are zero, so TCP and signals stay unrestricted, while
// the attribute size still follows the ABI.
TRuleset::TRuleset(int abi, bool files_only) : abi_(abi) {
  if (abi < 1) throw Error("Landlock is not available in this kernel");
  RulesetAttr attr{HandledFsRights(abi), files_only ? 0 : HandledNetRights(abi),
                   files_only ? 0 : HandledScopes(abi)};
  long fd = syscall(SYS_landlock_create_ruleset, &attr, RulesetAttrSize(abi), 0U);
  if (fd < 0) ThrowErrno("landlock_create_ruleset");
  fd_.Reset(static_cast<int>(fd));
}

// For a file, kFsReadDir is dropped while kFsReadFile stays; under ABI 2, kFsTruncate is already
// gone before the file mask.
uint64_t TRuleset::Usable(bool is_dir, uint64_t access) const noexcept {
  access &= HandledFsRights(abi_);
  if (!is_dir) access &= kFsFileRights;
  return access;
}

// A rule left with no rights is not sent to the kernel and counts as success; failures return
// errno rather than throw, so the child can use it.
int TRuleset::Add(int fd, uint64_t access, bool is_dir) const noexcept {
  PathBeneathAttr rule{Usable(is_dir, access), fd};
  if (rule.allowed_access == 0) return 0;
  if (syscall(SYS_landlock_add_rule, fd_.Get(), kRulePathBeneath, &rule, 0U) != 0) return errno;
  return 0;
}

int TRuleset::AllowPathInChild(int fd, uint64_t access) const noexcept {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  return Add(fd, access, S_ISDIR(st.st_mode));
}

void TRuleset::AllowPath(int fd, uint64_t access) {
  if (int err = AllowPathInChild(fd, access); err != 0)
    throw Error(ErrnoText("landlock_add_rule", err));
}

void TRuleset::AllowPath(int fd, uint64_t access, bool is_dir) {
  if (int err = Add(fd, access, is_dir); err != 0)
    throw Error(ErrnoText("landlock_add_rule", err));
}

int TRuleset::Restrict() const noexcept {
  if (syscall(SYS_landlock_restrict_self, fd_.Get(), 0U) != 0) return errno;
  return 0;
}

}  // namespace zelkor::landlock
