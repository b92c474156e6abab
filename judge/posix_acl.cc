/*
 * Converts between the kernel's binary ACL attribute and a list of entries, and reads or writes
 * that attribute by path. The layout is a 4-byte little-endian version followed by 8-byte entries
 * of tag, permission and id. The queries scan entries linearly, and SetUserPerm edits one named
 * entry, widens or creates the mask, then sorts. Reading and writing treat a missing attribute or
 * an unsupported filesystem as absence.
 */
#include "judge/posix_acl.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/error.h"

namespace zelkor {
namespace {

constexpr uint32_t kAclVersion = 2;
// This is the id stored in entries that name nobody: owner, owning group, mask and other.
constexpr uint32_t kUndefinedId = 0xFFFFFFFFU;
constexpr size_t kEntrySize = 8;

// The least significant byte goes first: value 2 in 4 bytes gives 02 00 00 00.
void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Walks from the last byte down so the first byte ends up least significant; callers must keep at
// + bytes within the string, which Decode's size check ensures.
uint32_t GetLe(const std::string& in, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
  return value;
}

// ENODATA means there is no such attribute; EOPNOTSUPP means the filesystem has no extended
// attributes.
bool Absent(int err) { return err == ENODATA || err == EOPNOTSUPP; }

}  // namespace

TPosixAcl TPosixAcl::FromMode(mode_t mode) {
  TPosixAcl acl;
  // Mode 0750 gives owner 7, group 5 and other 0, with no mask entry.
  acl.entries_ = {{UserObj, static_cast<uint16_t>((mode >> 6) & 7), kUndefinedId},
                  {GroupObj, static_cast<uint16_t>((mode >> 3) & 7), kUndefinedId},
                  {Other, static_cast<uint16_t>(mode & 7), kUndefinedId}};
  return acl;
}

std::optional<TPosixAcl> TPosixAcl::Decode(const std::string& bytes) {
  // The size must be 4 + 8n: 28 bytes hold 3 entries, and exactly 4 bytes decode to an empty list.
  if (bytes.size() < 4 || (bytes.size() - 4) % kEntrySize != 0) return std::nullopt;
  if (GetLe(bytes, 0, 4) != kAclVersion) return std::nullopt;
  TPosixAcl acl;
  for (size_t at = 4; at < bytes.size(); at += kEntrySize)
    acl.entries_.push_back({static_cast<uint16_t>(GetLe(bytes, at, 2)),
                            static_cast<uint16_t>(GetLe(bytes, at + 2, 2)),
                            GetLe(bytes, at + 4, 4)});
  return acl;
}

std::string TPosixAcl::Encode() const {
  std::string out;
  PutLe(out, kAclVersion, 4);
  for (const Entry& e : entries_) {
    PutLe(out, e.tag, 2);
    PutLe(out, e.perm, 2);
    PutLe(out, e.id, 4);
  }
  return out;
}

// The kernel wants entries ordered by tag, then by id.
void TPosixAcl::Sort() {
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    return a.tag != b.tag ? a.tag < b.tag : a.id < b.id;
  });
}

std::optional<unsigned> TPosixAcl::UserPerm(uid_t uid) const {
  for (const Entry& e : entries_)
    if (e.tag == User && e.id == uid) return e.perm;
  return std::nullopt;
}

// Returns the first entry with the tag, or 0 when there is none.
unsigned TPosixAcl::PermOf(Tag tag) const {
  for (const Entry& e : entries_)
    if (e.tag == tag) return e.perm;
  return 0;
}

unsigned TPosixAcl::MaskPerm() const {
  for (const Entry& e : entries_)
    if (e.tag == Mask) return e.perm;
  // Without a mask nothing is filtered, so 7 leaves every permission as it is.
  return 7;
}

std::optional<unsigned> TPosixAcl::PermForGroupMember(gid_t gid, gid_t owner_gid) const {
  bool matched = false;
  unsigned perm = 0;
  for (const Entry& e : entries_) {
    // The owning-group and named-group entries are ORed: with GroupObj 5 and Group 6 under mask 5,
    // the result is 7 & 5 = 5.
    if ((e.tag == GroupObj && gid == owner_gid) || (e.tag == Group && e.id == gid)) {
      matched = true;
      perm |= e.perm;
    }
  }
  if (!matched) return std::nullopt;
  return perm & MaskPerm();
}

void TPosixAcl::SetUserPerm(uid_t uid, unsigned perm) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [uid](const Entry& e) { return e.tag == User && e.id == uid; });
  if (it != entries_.end())
    it->perm = static_cast<uint16_t>(perm);
  else
    entries_.push_back({User, static_cast<uint16_t>(perm), static_cast<uint32_t>(uid)});
  auto mask = std::find_if(entries_.begin(), entries_.end(),
                           [](const Entry& e) { return e.tag == Mask; });
  if (mask != entries_.end()) {
    // An existing mask only grows: with mask 4 and perm 1 it becomes 5.
    mask->perm = static_cast<uint16_t>(mask->perm | perm);
  } else {
    // The new entry is already in the list, so the mask includes it: with GroupObj 5 and a new
    // user entry of 1, the mask is 5.
    unsigned group_class = 0;
    for (const Entry& e : entries_)
      if (e.tag == GroupObj || e.tag == User || e.tag == Group) group_class |= e.perm;
    entries_.push_back({Mask, static_cast<uint16_t>(group_class), kUndefinedId});
  }
  // Entries pushed above sit at the end, so the list is sorted again.
  Sort();
}

std::optional<std::string> ReadAclAttribute(const std::string& path, const char* name) {
  for (;;) {
    // The size is queried first; if the attribute grows before the read, ERANGE makes the loop
    // query again.
    ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
    if (size < 0) {
      if (Absent(errno)) return std::nullopt;
      ThrowErrno("Không đọc được quyền truy cập của " + path);
    }
    std::string value(static_cast<size_t>(size), '\0');
    ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
    if (got < 0) {
      if (errno == ERANGE) continue;  // it grew meanwhile
      if (Absent(errno)) return std::nullopt;
      ThrowErrno("Không đọc được quyền truy cập của " + path);
    }
    value.resize(static_cast<size_t>(got));
    return value;
  }
}

int WriteAclAttribute(const std::string& path, const char* name,
                      const std::optional<std::string>& value) {
  // Flags 0 let setxattr either create or replace the attribute.
  int rc = value ? setxattr(path.c_str(), name, value->data(), value->size(), 0)
                 : removexattr(path.c_str(), name);
  // Removing an attribute that is already absent counts as success.
  if (rc == 0 || (!value && Absent(errno))) return 0;
  return errno;
}

}  // namespace zelkor
