#pragma once
// How the online submission has one contestant judged on one task.
//
// The submission processing does not judge by itself: it hands the pair to
// a judge and, when the call returns, reads the task result that judging
// left in the contest's result set. The program plugs in the judging batch
// on its judge engine; tests plug in a fake.
#include <string>

namespace zelkor {

class ISubmissionJudge {
 public:
  virtual ~ISubmissionJudge() = default;
  // Judges contestant `cname` on task `ename` (names as submitted; they are
  // looked up with the name comparison) and returns when judging has
  // ended, leaving the result as that contestant's task result. An error
  // that ended the judging is raised with its message.
  virtual void JudgePair(const std::string& cname, const std::string& ename) = 0;
};

}  // namespace zelkor
