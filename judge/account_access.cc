/*
 * Reads and changes the permissions a security account has on a path, using its mode bits and,
 * when present, its POSIX access list. Facts gathers both through stat and the access-list
 * attribute; ModeClass picks owner, group or other by comparing the path's uid and gid with the
 * account's. AccountAccess reads the bits from the mode or the list, and the setters write back to
 * the same place: chmod for mode bits, a re-encoded list otherwise.
 */
#include "judge/account_access.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "judge/posix_acl.h"
#include "platform/error.h"

namespace zelkor {
namespace {

enum class TClass { Owner, Group, Other };

struct TPathFacts {
  struct stat st;
  std::optional<TPosixAcl> acl;  // only when the path carries an access list
};

TPathFacts Facts(const std::string& path) {
  TPathFacts facts;
  if (stat(path.c_str(), &facts.st) != 0)
    ThrowErrno("Không đọc được quyền truy cập của " + path);
  if (std::optional<std::string> raw = ReadAclAttribute(path, kAccessAclName)) {
    facts.acl = TPosixAcl::Decode(*raw);
    // An attribute that is present but does not decode is an error; the code does not fall back to
    // the mode bits.
    if (!facts.acl) throw Error("Danh sách quyền của " + path + " bị hỏng.");
  }
  return facts;
}

TClass ModeClass(const struct stat& st, const TSecurityAccount& account) {
  if (st.st_uid == account.Uid) return TClass::Owner;
  if (st.st_gid == account.Gid) return TClass::Group;
  return TClass::Other;
}

// Offset of the class's rwx triple within st_mode: owner 6, group 3, other 0.
int ClassShift(TClass c) { return c == TClass::Owner ? 6 : c == TClass::Group ? 3 : 0; }

void ChangeClassBits(const std::string& path, const struct stat& st, TClass c, unsigned perm) {
  const int shift = ClassShift(c);
  // Example: mode 0755, class Group, perm 1 gives 0755 & ~070 = 0705, then | 010 = 0715. The 07000
  // bits are kept and the file-type bits are dropped.
  mode_t mode = (st.st_mode & 07777 & ~(7U << shift)) | ((perm & 7U) << shift);
  if (chmod(path.c_str(), mode) != 0) ThrowErrno("Không đổi được quyền truy cập của " + path);
}

void WriteAcl(const std::string& path, const TPosixAcl& acl) {
  if (int err = WriteAclAttribute(path, kAccessAclName, acl.Encode()); err != 0)
    throw Error(ErrnoText("Không đổi được danh sách quyền của " + path, err));
}

}  // namespace

unsigned AccountAccess(const std::string& path, const TSecurityAccount& account) {
  TPathFacts f = Facts(path);
  TClass c = ModeClass(f.st, account);
  // The owner bits apply even when there is a list. Without a list, the account's class triple is
  // the answer.
  if (c == TClass::Owner || !f.acl) return (f.st.st_mode >> ClassShift(c)) & 7U;
  if (std::optional<unsigned> named = f.acl->UserPerm(account.Uid))
    return *named & f.acl->MaskPerm();
  if (std::optional<unsigned> group = f.acl->PermForGroupMember(account.Gid, f.st.st_gid))
    return *group;
  // When neither a named nor a group entry matches, the list's other entry decides.
  return f.acl->PermOf(TPosixAcl::Other);
}

void SetAccountAccess(const std::string& path, const TSecurityAccount& account, unsigned perm) {
  TPathFacts f = Facts(path);
  TClass c = ModeClass(f.st, account);
  // With a list, a non-owner gets a named entry, so the mode's group and other bits stay
  // unchanged.
  if (c != TClass::Owner && f.acl) {
    f.acl->SetUserPerm(account.Uid, perm);
    WriteAcl(path, *f.acl);
    return;
  }
  ChangeClassBits(path, f.st, c, perm);
}

bool GrantAccountSearch(const std::string& path, const TSecurityAccount& account) {
  const unsigned current = AccountAccess(path, account);
  // Already searchable: nothing is written, and false reports that nothing changed.
  if (current & kPermSearch) return false;
  TPathFacts f = Facts(path);
  TClass c = ModeClass(f.st, account);
  if (c == TClass::Owner) {
    ChangeClassBits(path, f.st, c, ((f.st.st_mode >> 6) & 7U) | kPermSearch);
    return true;
  }
  // Without a list, one is built from the mode bits, so a named entry can be added while everyone
  // else keeps their current access.
  TPosixAcl acl = f.acl ? *f.acl : TPosixAcl::FromMode(f.st.st_mode);
  acl.SetUserPerm(account.Uid, current | kPermSearch);
  int err = WriteAclAttribute(path, kAccessAclName, acl.Encode());
  if (err == 0) return true;
  // EOPNOTSUPP means the file system keeps no lists. Only then does the code set the class bit,
  // which also widens access for others in that class.
  if (err != EOPNOTSUPP) throw Error(ErrnoText("Không đổi được danh sách quyền của " + path, err));
  const int shift = ClassShift(c);
  ChangeClassBits(path, f.st, c, ((f.st.st_mode >> shift) & 7U) | kPermSearch);
  return true;
}

}  // namespace zelkor
