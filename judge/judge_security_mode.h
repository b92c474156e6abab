#pragma once
// The judge engine's security hooks carried out by the security mode
// (judge/security_mode.h): every hook does nothing while it is off.
#include <memory>
#include <string>

#include "judge/judge_security.h"
#include "judge/security_mode.h"

namespace zelkor {

class TJudgeSecurityMode final : public IJudgeSecurity {
 public:
  // `java_exe` and `python_exe` are the runtimes the runs may use; the
  // logon message goes to `on_message`.
  TJudgeSecurityMode(TEnvConfig& env, const std::string& java_exe, const std::string& python_exe,
                     TSecurityMessageSink on_message);

  // Fail closed: when security mode was asked for but cannot be had, a
  // logon throws Error with the reason instead of letting the batch go on
  // without it (the command line, where nobody can answer a message). Off
  // by default: the window shows the logon message and judges on.
  void SetRequired(bool required) { FRequired = required; }

  void Logon(bool on) override;
  void ProtectContestFolders(bool on, const std::string& exam_dir, const std::string& contestant_dir,
                             const std::string& contest_house) override {
    FMode.ProtectContestFolders(on, exam_dir, contestant_dir, contest_house);
  }
  void ProtectCompile(bool on, const std::string& wait_room_dir) override {
    FMode.ProtectCompile(on, wait_room_dir);
  }
  void ProtectWorkspace(bool on, const std::string& work_dir, const std::string& wait_room_dir,
                        const std::string& contest_room_dir) override {
    FMode.ProtectWorkspace(on, work_dir, wait_room_dir, contest_room_dir);
  }
  void ShareTestWithEvaluator(bool on, const std::string& exam_dir, const std::string& exam_name,
                              const std::string& test_dir, const std::string& contest_room_dir) override {
    FMode.ShareTestWithEvaluator(on, exam_dir, exam_name, test_dir, contest_room_dir);
  }
  IChildRestriction* Restriction() override { return FMode.Restriction(); }
  ICheckerRestriction* CheckerRestriction() override { return FMode.CheckerRestriction(); }

  TSecurityMode& Mode() { return FMode; }

 private:
  TSecurityMode FMode;
  bool FRequired = false;
};

}  // namespace zelkor
