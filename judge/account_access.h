#pragma once
// What the security account may do with a path, and changing exactly that.
//
// A contestant's program runs with the account's user id and its primary
// group as its only group (the confinement sets no other groups), so the
// part of a path's permissions that applies to it is, in the kernel's order:
// the owner bits when it owns the path; its named entry when the path has an
// access list that names it; the group entries that match its group (masked);
// the "other" bits. Changes touch that part only.
#include <string>

#include "judge/security_account.h"

namespace zelkor {

// Read, write and search bits (kPermRead | kPermWrite | kPermSearch) the
// account has on the path. Throws Error when the path cannot be read.
[[nodiscard]] unsigned AccountAccess(const std::string& path, const TSecurityAccount& account);

// Gives the account exactly `perm` on the path: the owner bits when it owns
// the path, its named entry when the path has an access list, the group bits
// when the path's group is the account's group, the "other" bits otherwise.
// Throws Error.
void SetAccountAccess(const std::string& path, const TSecurityAccount& account, unsigned perm);

// Lets the account pass through the folder (search, not list) when it
// cannot yet: by a named entry in the folder's access list, so that nobody
// else gains anything; where the file system keeps no access lists, by the
// search bit of the account's class. Returns whether it changed anything.
// Throws Error.
bool GrantAccountSearch(const std::string& path, const TSecurityAccount& account);

}  // namespace zelkor
