#pragma once
// POSIX access-control lists in the kernel's extended-attribute form
// ("system.posix_acl_access"), read and written without libacl. Security
// mode uses them for one thing only: to let the security account pass
// through (search, not list) a folder such as the grader's home on the way
// to the workspace, without opening that folder to every other user.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelkor {

inline constexpr const char* kAccessAclName = "system.posix_acl_access";
inline constexpr const char* kDefaultAclName = "system.posix_acl_default";

// Permission bits of an entry (and of a mode class).
inline constexpr unsigned kPermRead = 4;
inline constexpr unsigned kPermWrite = 2;
inline constexpr unsigned kPermSearch = 1;  // execute for files

class TPosixAcl {
 public:
  enum Tag : uint16_t {
    UserObj = 0x01,
    User = 0x02,
    GroupObj = 0x04,
    Group = 0x08,
    Mask = 0x10,
    Other = 0x20,
  };
  struct Entry {
    uint16_t tag;
    uint16_t perm;
    uint32_t id;  // uid or gid for User and Group entries
  };

  // The list equivalent to a mode (owner, group, other).
  static TPosixAcl FromMode(mode_t mode);
  // Parses the attribute's bytes; nullopt when they are malformed.
  static std::optional<TPosixAcl> Decode(const std::string& bytes);
  std::string Encode() const;

  // The named entry of a user, if any.
  [[nodiscard]] std::optional<unsigned> UserPerm(uid_t uid) const;
  // Adds or replaces the named entry of a user and widens the mask just
  // enough for the entry to take effect (a list without a mask gets the
  // union of its group class, as setfacl gives it). Other entries keep
  // what they had, so that closing a path to one user opens it to nobody.
  void SetUserPerm(uid_t uid, unsigned perm);
  // The permissions the group entries give to a user who is neither the
  // owner nor named and whose only group is `gid` (`owner_gid` being the
  // path's group), masked; nullopt when no group entry matches, so that the
  // "other" entry applies.
  [[nodiscard]] std::optional<unsigned> PermForGroupMember(gid_t gid, gid_t owner_gid) const;
  [[nodiscard]] unsigned MaskPerm() const;
  [[nodiscard]] unsigned PermOf(Tag tag) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  void Sort();
  std::vector<Entry> entries_;
};

// The raw attribute of a path: nullopt when the path has none. Throws Error
// on a failure other than "no such attribute" or "not supported".
[[nodiscard]] std::optional<std::string> ReadAclAttribute(const std::string& path,
                                                          const char* name);
// Sets (a value) or removes (nullopt) the attribute. Returns 0 or errno.
[[nodiscard]] int WriteAclAttribute(const std::string& path, const char* name,
                                    const std::optional<std::string>& value);

}  // namespace zelkor
