#pragma once
// --secure on the command line fails closed: a user who asked for security
// mode and cannot have it (no Landlock, an unknown --secure-account, no
// right to switch to it) gets one line and exit status 2, and nothing runs.
// The window program instead shows the logon message and goes on without.
#include <string>

#include "judge/security_mode.h"

namespace zelkor::cli {

// Logs `mode` on when `asked`. Returns empty when security mode is on, or
// was not asked for; otherwise the line for the user, which says what was
// not done (`nothing_done`, "nothing judged") and why.
[[nodiscard]] std::string RequireSecureLogon(TSecurityMode& mode, bool asked, const std::string& nothing_done);

}  // namespace zelkor::cli
