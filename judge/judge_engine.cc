// The batch and the pairs of the judge engine; the tests are in
// judge_test_run.cc.
#include "judge/judge_engine.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "common/contest_info.h"
#include "judge/compiler_engine.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"

namespace zelkor {
namespace {

// The system folder first, where the distribution installs them;
// then PATH. A launcher found on PATH may be a wrapper script (version
// managers install those), which cannot start the real program under the
// one-process limit of a run.
std::string FindProgram(const char* name) {
  const std::string system = SysPath() + name;
  if (::access(system.c_str(), X_OK) == 0) return system;
  const std::string path = GetEnvVar("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty() && dir[0] == '/') {
      const std::string candidate = JoinPath(dir, name);
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return system;
}

bool OnMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

std::string FindJavaExe() { return FindProgram("java"); }
std::string FindPythonExe() { return FindProgram("python3"); }

TJudgeEngine::TJudgeEngine(TContestInfo& aContestInfo, const TCompilerConfig& aCompiler,
                           const TCheckerSet& aCheckerSet, const std::string& contest_house,
                           IJudgeSecurity* security)
    : FResultSet(aContestInfo.ResultSet()),
      FExamSet(aContestInfo.ExamSet()),
      FCompiler(aCompiler),
      FCheckerSet(aCheckerSet),
      FSecurity(security != nullptr ? *security : FNoSecurity),
      FWorkspace(contest_house) {
  JavaExe = FindJavaExe();
  PythonExe = FindPythonExe();
  LimitedUser = CurrentUserDomain() + "\\" + CurrentUserName();
  FWorkspace.PrepareWorkDir(true);
  FSecurity.Logon(true);
  FSecurity.Logon(false);
}

TJudgeEngine::~TJudgeEngine() {
  // The workspace deletes itself; the account goes last.
  try {
    FSecurity.Logon(false);
  } catch (...) {
  }
}

bool TJudgeEngine::Run(const std::vector<TJudgePair>& List) {
  ErrorCode = 0;
  ErrorMsg.clear();
  RunInMainThread = OnMainThread();
  CompileSeconds = ProgramSeconds = ExecuteSeconds = 0;
  TestsRun = 0;
  DoInit();
  bool r = false;
  try {
    r = DoRun(List);
  } catch (const std::exception& e) {
    ErrorCode = 1;
    ErrorMsg = e.what();
    r = false;
  }
  DoFinish();
  return r && ErrorCode == 0;
}

bool TJudgeEngine::DoRun(const std::vector<TJudgePair>& List) {
  bool result = false;
  FSecurity.Logon(true);
  UserCancel = false;
  DoNotify(jaBeginJudge, "", "", "");
  if (UserCancel) return false;
  // Whatever happens below, the closing steps run; the first error is the
  // batch's error.
  std::string error;
  try {
    RunPairs(List, result);
  } catch (const std::exception& e) {
    error = e.what();
    result = false;
  }
  ExecEngine.reset();
  TJudgeWorkspace::DeleteSilently(FWorkspace.WorkDir);
  try {
    FSecurity.ProtectContestFolders(false, FExamSet.Dir(), FResultSet.Dir(), FWorkspace.ContestHouse());
  } catch (const std::exception& e) {
    if (error.empty()) error = e.what();
  }
  DoNotify(jaEndJudge, "", "", "");
  FSecurity.Logon(false);
  if (!error.empty()) throw Error(error);
  return result;
}

void TJudgeEngine::RunPairs(const std::vector<TJudgePair>& List, bool& result) {
  FSecurity.ProtectContestFolders(true, FExamSet.Dir(), FResultSet.Dir(), FWorkspace.ContestHouse());
  ExecEngine = std::make_unique<TExecEngine>();
  ExecEngine->SetChildRestriction(FSecurity.Restriction());
  ExecEngine->SetOnNotify([this](TExecEngine&, TExecEngineState state) { ExecNotify(state); });
  ExecEngine->SetOnPump([this] { return Pump(); });
  FWorkspace.PrepareWorkDir(false);
  MaxProgress = 0;
  for (const TJudgePair& pair : List) {
    const TExamInfo* exam = FExamSet.Obj(pair.EName);
    MaxProgress += 1 + (exam != nullptr ? exam->Count() : 0);
  }
  Progress = 0;
  DoProgress();
  for (const TJudgePair& pair : List) {
    TResultC& C = FResultSet.ObjF(pair.CName);
    TResultE& E = C.ObjF(pair.EName);
    if (!JudgeExam(E)) return;
  }
  result = true;
}

bool TJudgeEngine::JudgeExam(TResultE& E) {
  TResultC& C = *E.Owner();
  const std::string cname = C.Name();
  const std::string ename = E.Name();
  const TExamInfo* exam = FExamSet.Obj(ename);
  const int32_t pair_end = Progress + 1 + (exam != nullptr ? exam->Count() : 0);
  bool result = false;
  bool failed = false;
  E.state = jsNotyetJudged;
  C.UpdateScore();
  DoNotify(jaBeginJudge, cname, ename, "");
  try {
    FWorkspace.PrepareWaitRoom(true);
    DoProgress();
    result = JudgeExamSteps(E);
  } catch (const std::exception& e) {
    // The pair failed; its result says why and the batch goes on.
    KeepFailure(E, e.what());
    failed = true;
    result = true;
    Progress = pair_end;
    DoProgress();
  }
  if (!result) {
    C.Remove(ename);
    C.UpdateScore();
  }
  if (!FWorkspace.WaitRoomDir.empty()) TJudgeWorkspace::DeleteSilently(FWorkspace.WaitRoomDir);
  if (result || failed) DoNotify(jaEndJudge, cname, ename, "");
  return result && !UserCancel;
}

void TJudgeEngine::KeepFailure(TResultE& E, const std::string& message) {
  E.state = jsFailure;
  E.Evaluation = 0;
  E.EvaluationText = message;
  E.Owner()->UpdateScore();
}

bool TJudgeEngine::JudgeExamSteps(TResultE& E) {
  CountProgress(1);
  if (UserCancel) return false;
  DoStatus(kStatusCopySubmission);
  FStagingNotes.clear();
  FWorkspace.CopySubmission(E.Owner()->Dir(), FStagingNotes);
  const TExamInfo* X = FExamSet.Obj(E.Name());
  if (X == nullptr) throw Error("Không có bài " + E.Name() + " trong danh sách đề bài");
  DoStatus(kStatusCompile);
  CompileSubmission(E);
  if (E.state != jsNotyetJudged) {
    Progress += X->Count();
  } else {
    for (const TTestInfo& S : *X)
      if (!JudgeTest(E.ObjF(S.Name()), *X, S)) return false;
    E.state = jsJudged;
  }
  E.UpdateScore();
  E.Owner()->UpdateScore();
  return !UserCancel;
}

void TJudgeEngine::CompileSubmission(TResultE& E) {
  TCompilerEngine compiler(FCompiler);
  compiler.SetOnPump([this] { return Pump(); });
  compiler.MemoryLimit = CompileMemoryLimit;
  const std::string& wait_room = FWorkspace.WaitRoomDir;
  FSecurity.ProtectCompile(true, wait_room);
  const auto start = std::chrono::steady_clock::now();
  TCompilerEngine::TCompileResult r;
  try {
    if (IChildRestriction* restriction = FSecurity.Restriction(); restriction != nullptr) {
      compiler.SetChildRestriction(restriction);
      compiler.TempFolder = wait_room;
    }
    r = compiler.Compile(wait_room, E.Name());
  } catch (...) {
    FSecurity.ProtectCompile(false, wait_room);
    throw;
  }
  FSecurity.ProtectCompile(false, wait_room);
  CompileSeconds += SecondsSince(start);
  E.CompiledFile = compiler.CompiledFile();
  std::string text;
  for (const std::string& note : FStagingNotes) text += note + "\r\n";
  E.EvaluationText = text + compiler.LogText();
  switch (r) {
    case TCompilerEngine::crOK: break;
    case TCompilerEngine::crNoSource: E.state = jsNoSource; break;
    case TCompilerEngine::crError: E.state = jsCompileError; break;
  }
  E.Evaluation = 0;
}

void TJudgeEngine::CountProgress(int32_t steps) {
  Progress += steps;
  DoProgress();
}

bool TJudgeEngine::Pump() {
  if (FObserver != nullptr) FObserver->JudgePump(*this, UserCancel);
  return !UserCancel;
}

void TJudgeEngine::DoNotify(TJudgeAction action, const std::string& CName, const std::string& EName,
                            const std::string& tname) {
  if (FObserver != nullptr) FObserver->JudgeNotify(*this, action, CName, EName, tname, UserCancel);
}

void TJudgeEngine::DoProgress() {
  if (FObserver != nullptr)
    FObserver->JudgeProgress(*this, MaxProgress > 0 ? static_cast<double>(Progress) / MaxProgress : 0.0);
}

void TJudgeEngine::DoStatus(const std::string& status) {
  if (FObserver != nullptr) FObserver->JudgeStatus(*this, status);
}

void TJudgeEngine::DoInit() {
  if (FObserver != nullptr) FObserver->JudgeInit(*this);
}

void TJudgeEngine::DoFinish() {
  if (FObserver != nullptr) FObserver->JudgeFinish(*this);
}

}  // namespace zelkor
