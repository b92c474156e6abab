#pragma once
// The security hooks of a judging batch, as the judge engine calls them:
//
//   engine created        Logon(true), then Logon(false) at once when it
//                         succeeded, so a bad account is reported when the
//                         engine is made, not in the middle of a batch
//   batch starts          Logon(true); ProtectContestFolders(true, ...)
//   each compilation      ProtectCompile(true, ...), the compiler run with
//                         Restriction(), ProtectCompile(false, ...)
//                         whatever happened
//   each run              ProtectWorkspace(true, ...), the run with
//                         Restriction() set on the execution engine,
//                         ProtectWorkspace(false, ...) whatever happened
//   each evaluator call   ShareTestWithEvaluator(true, ...), the call with
//                         CheckerRestriction() handed to the evaluator,
//                         ShareTestWithEvaluator(false, ...) whatever happened
//   batch ends            ProtectContestFolders(false, ...); Logon(false)
//   engine destroyed      Logon(false)
//
// TNoJudgeSecurity does nothing (security mode off); TJudgeSecurityMode
// (judge/judge_security_mode.h) forwards to the security mode.
#include <string>

#include "judge/checker_restriction.h"
#include "judge/child_restriction.h"

namespace zelkor {

class IJudgeSecurity {
 public:
  virtual ~IJudgeSecurity() = default;
  virtual void Logon(bool on) = 0;
  // Throws Error when a folder cannot be protected; the batch then ends
  // with that error.
  virtual void ProtectContestFolders(bool on, const std::string& exam_dir, const std::string& contestant_dir,
                                     const std::string& contest_house) = 0;
  virtual void ProtectCompile(bool on, const std::string& wait_room_dir) = 0;
  virtual void ProtectWorkspace(bool on, const std::string& work_dir, const std::string& wait_room_dir,
                                const std::string& contest_room_dir) = 0;
  virtual void ShareTestWithEvaluator(bool on, const std::string& exam_dir, const std::string& exam_name,
                                      const std::string& test_dir, const std::string& contest_room_dir) = 0;
  // The confinement of every contestant's program; nullptr for none.
  [[nodiscard]] virtual IChildRestriction* Restriction() = 0;
  // The confinement of the programs an evaluator runs, between
  // ShareTestWithEvaluator(true, ...) and (false, ...); nullptr for none.
  [[nodiscard]] virtual ICheckerRestriction* CheckerRestriction() = 0;
};

class TNoJudgeSecurity final : public IJudgeSecurity {
 public:
  void Logon(bool) override {}
  void ProtectContestFolders(bool, const std::string&, const std::string&, const std::string&) override {}
  void ProtectCompile(bool, const std::string&) override {}
  void ProtectWorkspace(bool, const std::string&, const std::string&, const std::string&) override {}
  void ShareTestWithEvaluator(bool, const std::string&, const std::string&, const std::string&,
                              const std::string&) override {}
  IChildRestriction* Restriction() override { return nullptr; }
  ICheckerRestriction* CheckerRestriction() override { return nullptr; }
};

}  // namespace zelkor
