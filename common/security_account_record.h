#pragma once
// The security account as the configuration holds it while it is logged on:
// the account's name and numbers. Looking an account up and checking that
// programs may run under it is the judge's work (judge/security_account.h).
#include <sys/types.h>

#include <string>

namespace zelkor {

struct TSecurityAccount {
  std::string Name;
  uid_t Uid = 0;
  gid_t Gid = 0;
};

}  // namespace zelkor
