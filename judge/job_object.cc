// The limits shared by the runs of one engine.
#include "judge/exec_routines.h"
#include "platform/error.h"

namespace zelkor {

TJobObject::TJobObject() {
  // Every child dies with its run; the flag records what is always true.
  limit_info_.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
}

void TJobObject::SetLimitInfo(const TJobObjectExtendedLimitInformation& info) {
  if ((info.LimitFlags & JOB_OBJECT_LIMIT_ACTIVE_PROCESS) && info.ActiveProcessLimit != 1)
    throw Error("Only an active process limit of 1 can be enforced, not " +
                std::to_string(info.ActiveProcessLimit));
  limit_info_ = info;
  limit_info_.LimitFlags |= JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
}

}  // namespace zelkor
