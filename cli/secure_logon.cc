/*
 * Tries the administrator logon only when --secure was asked for. On success it reports the
 * protection on stderr; otherwise it returns error text that includes nothing_done.
 */
#include "cli/secure_logon.h"

#include <cstdio>

namespace zelkor::cli {

std::string RequireSecureLogon(TSecurityMode& mode, bool asked, const std::string& nothing_done) {
  if (!asked) return {};
  mode.AdminLogon(true);
  if (mode.LoggedOn()) {
    std::fprintf(stderr, "zelkor-cli: --secure: %s\n", mode.Protection().c_str());
    return {};
  }
  return "--secure: security mode cannot be had here, " + nothing_done + ": " + mode.LogonFailure();
}

}  // namespace zelkor::cli
