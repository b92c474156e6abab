#pragma once
// The security account: an unprivileged account of this machine under which
// contestants' programs run in security mode, so that ordinary file
// permissions stand between them and the grader's files as a second wall
// behind the confinement. Switching to it needs no password: the grader
// runs as root, or holds the capabilities to change user and group.
#include <string>

#include "common/security_account_record.h"

namespace zelkor {

// Looks the account up in the user database and checks that contestants'
// programs may run under it: it exists, it is not root, it is not the
// account the grader runs as (by number, or by name without regard to
// letter case), its primary group is not root's, and the grader may
// switch to it. Throws Error whose message is the reason in words.
[[nodiscard]] TSecurityAccount FindSecurityAccount(const std::string& name);

// True when the process's effective capability set holds `cap`.
[[nodiscard]] bool HasEffectiveCapability(int cap);

// True when this process may switch to another account and still stop the
// programs it runs there: it holds CAP_SETUID, CAP_SETGID and CAP_KILL
// (root normally does).
[[nodiscard]] bool CanSwitchAccounts();

}  // namespace zelkor
