#pragma once
// Security mode: the logon check, the folder protection of a batch, of each
// run and of each evaluator call, and the confinement handed to the
// execution engine. The judge engine calls the hooks on this schedule:
//
//   engine created          AdminLogon(true), then AdminLogon(false) at once
//                           when it succeeded: a bad setting is reported when
//                           the engine is made, not in the middle of a batch
//   batch starts            AdminLogon(true); ProtectContestFolders(true)
//   each compilation        ProtectCompile(true), compile with
//                           Restriction(), ProtectCompile(false)
//   each run of a program   ProtectWorkspace(true), run with Restriction(),
//                           ProtectWorkspace(false)
//   each evaluator call     ShareTestWithEvaluator(true), call,
//                           ShareTestWithEvaluator(false)
//   batch ends              ProtectContestFolders(false); AdminLogon(false)
//   engine destroyed        AdminLogon(false)
//
// Every hook does nothing while security mode is off (TEnvConfig's
// ActiveSecurity). The grader itself is never shut out of anything, so it
// needs no second identity for its own file work: only contestants' (and
// external checkers') programs are confined.
//
// Logging on checks that the confinement can be applied on this machine
// and, when a security account is named, that the account exists, is not
// the grader's own account nor root, and can be switched to; the check
// applies the whole confinement in a throw-away child. When it fails, the
// message `Không thể đăng nhập với "<domain>\<user>".\r\n<reason>\r\nChế độ
// bảo mật sẽ tạm tắt` goes to the message sink (the terminal prints it on
// standard error, the window shows it in a box) and security mode is
// switched off in the configuration, which keeps it off when saved.
//
// With a security account, file permissions are a second wall: for the
// batch the task and contestant folders are closed to the account and the
// way to the workspace and the runtimes is opened to it (search only); for
// each run the workspace is search-only, the waiting folder closed and the
// contest room open to it; for each evaluator call the test's folder, the
// room and the checker programs are readable by it. Every change is
// recorded first and undone exactly (mode, owner, access lists) when its
// hook is switched off, at log-off, or when this object goes, whatever
// happened in between.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/env_config.h"
#include "judge/checker_restriction.h"
#include "judge/child_restriction.h"
#include "judge/permission_guard.h"
#include "judge/security_confinement.h"

namespace zelkor {

// The message of a failed logon, and its text for given values.
inline constexpr char kLogonFailedFormat[] =
    "Không thể đăng nhập với \"%s\\%s\".\r\n%s\r\nChế độ bảo mật sẽ tạm tắt";
[[nodiscard]] std::string FormatLogonFailed(const std::string& domain, const std::string& user,
                                            const std::string& reason);

// Receives the logon message.
using TSecurityMessageSink = std::function<void(const std::string& message)>;

class TSecurityMode {
 public:
  // `options` says which runtimes (the judge's JavaExe and PythonExe) runs
  // may use; with none, java and python3 from PATH. Nothing is checked yet.
  TSecurityMode(TEnvConfig& env, TConfinementOptions options, TSecurityMessageSink on_message);
  // Puts every permission back and logs off.
  ~TSecurityMode();
  TSecurityMode(const TSecurityMode&) = delete;
  TSecurityMode& operator=(const TSecurityMode&) = delete;

  bool Active() const { return env_.ActiveSecurity; }
  bool LoggedOn() const { return logged_on_; }
  // Why the last logon check failed (the reason inside the logon message);
  // empty when none has failed.
  const std::string& LogonFailure() const { return logon_failure_; }
  // After a logon, which protection keeps the rest of the file system out
  // of a program's sight, in words: its own view of the file system (which
  // namespace), or only the account's folder permissions, or neither (a
  // program can then learn that a path exists and its size). Empty when
  // not logged on.
  [[nodiscard]] std::string Protection() const;

  // On: checks as described above; on failure the message, and security
  // mode off. Nothing happens when security mode is off, or when already in
  // the wanted state. Off: undoes whatever protection is still in place.
  void AdminLogon(bool on);

  // Batch start and end. `exam_dir` is the task set's folder,
  // `contestant_dir` the contestants' folder (either may be empty),
  // `contest_house` the folder the workspace lies in. Throws Error when a
  // folder cannot be protected (the batch then ends with that error) or, on
  // the way back, with the first permission that could not be restored
  // (after restoring all others).
  void ProtectContestFolders(bool on, const std::string& exam_dir,
                             const std::string& contestant_dir, const std::string& contest_house);
  // Around each run. Throws Error as above.
  void ProtectWorkspace(bool on, const std::string& work_dir, const std::string& wait_room_dir,
                        const std::string& contest_room_dir);
  // Around each compilation: the compiler runs with Restriction() too, so
  // that a source cannot make it read a test or another contestant's file
  // (an #include by absolute path): it may read the system folders and the
  // compilers' configuration files and write only in `wait_room_dir`, where
  // its temporary files go as well. It runs under the grader's own account
  // even when a security account is set: the confinement is the wall here.
  void ProtectCompile(bool on, const std::string& wait_room_dir);
  // Around a single run outside a judging workspace (zelkor-cli exec): the
  // room is the folder the program runs in, and the ways to it and to the
  // runtimes are opened to the account for the run. `programs` are the
  // files the run starts (absolute paths), wherever they lie: each may be
  // read and executed for the run (and reached by the account), nothing
  // else beside it. Throws Error as above.
  void ProtectRoom(bool on, const std::string& room_dir, const std::vector<std::string>& programs = {});
  // Around each evaluator call: the checking program an evaluator runs with
  // CheckerRestriction() may read the test's folder, the contest room and
  // the task's checking programs (<exam_name>.exe, Check<exam_name>.exe and
  // Check<exam_name>, in any letter case, in `exam_dir` — the task set's
  // folder — or in the task's own folder, the parent of `test_dir`), plus
  // what the evaluator adds with AllowReadOnly, nothing else, and writes
  // nowhere.
  void ShareTestWithEvaluator(bool on, const std::string& exam_dir, const std::string& exam_name,
                              const std::string& test_dir, const std::string& contest_room_dir);

  // What the execution engine applies to every child while security mode
  // is on and logged on; null otherwise (run unconfined).
  [[nodiscard]] IChildRestriction* Restriction();
  // For an evaluator that runs a checking program: the restriction of its
  // runs, between ShareTestWithEvaluator(true) and (false) while security
  // mode is on; null otherwise.
  [[nodiscard]] ICheckerRestriction* CheckerRestriction();
  // The confinement, once a logon has created it (for inspection).
  [[nodiscard]] TSecurityConfinement* Confinement() { return confinement_.get(); }

 private:
  // The checker's restriction: the confinement, plus paths opened on demand.
  class TCheckerShare final : public ICheckerRestriction {
   public:
    explicit TCheckerShare(TSecurityMode& mode) : mode_(mode) {}
    void Prepare() override { mode_.confinement_->Prepare(); }
    int ApplyInChild() noexcept override { return mode_.confinement_->ApplyInChild(); }
    void AllowReadOnly(const std::string& path) override { mode_.ShareReadOnly(path); }

   private:
    TSecurityMode& mode_;
  };

  [[nodiscard]] std::string Check(std::optional<TSecurityAccount>& account);
  void ShareReadOnly(const std::string& path);
  void ReportFailure(const std::string& reason);
  void CheckNotExposed(const std::vector<std::string>& folders) const;
  void OpenWayTo(const std::string& path, TPermissionStack& stack);
  void OpenFilesIn(const std::string& dir, TPermissionStack& stack);
  void OpenRoom(const std::string& room_dir);
  void OpenWaysToRuntimes(TPermissionStack& stack);
  [[nodiscard]] std::string RestoreEverything();

  TEnvConfig& env_;
  TConfinementOptions options_;
  TSecurityMessageSink on_message_;
  std::unique_ptr<TSecurityConfinement> confinement_;
  std::optional<TSecurityAccount> account_;
  bool logged_on_ = false;
  std::string logon_failure_;
  bool sharing_ = false;  // between ShareTestWithEvaluator(true) and (false)
  std::vector<std::string> shared_;  // what the checker may read now
  TCheckerShare checker_share_{*this};
  TPermissionStack batch_;  // for the batch: contest folders, ways in
  TPermissionStack run_;    // for one run: workspace folders
  TPermissionStack share_;  // for one evaluator call
};

}  // namespace zelkor
