// The batch and the pairs of the judge engine; the tests are in
// judge_test_run.cc.
#include "judge/judge_engine.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <map>

#include "common/contest_info.h"
#include "judge/compiler_engine.h"
#include "platform/file_lookup.h"
#include "platform/error.h"
#include "platform/file_lookup.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"

namespace zelkor {
namespace {

// The system folder first, where the distribution installs them;
// then PATH. A launcher found on PATH may be a wrapper script (version
// managers install those), which cannot start the real program under the
// one-process limit of a run.
std::string FindProgram(const char* name) {
  // The system folder wins whenever its file is executable by this process; PATH is searched only
  // otherwise. When PATH has nothing either (empty result), the system path is still returned, so
  // callers always get a path they can name in a failure message.
  const std::string system = SysPath() + name;
  if (::access(system.c_str(), X_OK) == 0) return system;
  const std::string found = FindOnPath(name);
  return found.empty() ? system : found;
}

// What tells a file the compiler wrote from one that was there before.
struct TFileStamp {
  // A compiler that replaces a class file changes its inode, and one that rewrites it in place
  // changes its size or modification time. Equality needs all three to match, the time down to the
  // nanosecond, before a file counts as untouched.
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const TFileStamp& o) const {
    return ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};
using TClassFiles = std::map<std::string, TFileStamp>;

// The Java class files directly in a folder.
TClassFiles ClassFiles(const std::string& dir) {
  TClassFiles files;
  for (const TFindData& found : FindFiles(dir, ffFiles, "*.class")) {
    struct stat st{};
    // lstat does not follow links, so a link named like a class file is skipped, as is anything
    // that is not a regular file. A file that vanished between listing and stat is also skipped.
    if (::lstat(JoinPath(dir, found.Name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    files[found.Name] = {st.st_ino, st.st_size, st.st_mtim};
  }
  return files;
}

// The class files that are new or rewritten since `before`, with
// `program` first; empty when the program is not among them.
std::vector<std::string> ClassFilesMade(const TClassFiles& before, const TClassFiles& after,
                                        const std::string& program) {
  std::vector<std::string> made;
  bool has_program = false;
  // std::map iterates by name, so the files other than the program come in name order. Example:
  // before {A.class s1, Main.class s2}, after {A.class s1, Main.class s3, B.class s4}, program
  // Main.class gives [Main.class, B.class]. If Main.class still had s2, the result would be empty.
  for (const auto& [name, stamp] : after) {
    const auto old = before.find(name);
    if (old != before.end() && old->second == stamp) continue;
    if (name == program) {
      has_program = true;
      continue;
    }
    made.push_back(name);
  }
  if (!has_program) return {};
  made.insert(made.begin(), program);
  return made;
}

// On Linux the main thread's thread id equals the process id; every other thread has its own id.
bool OnMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

// The steady clock is used so that a change of the wall clock during a batch cannot skew the
// measured seconds.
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
  FJavaExe = FindJavaExe();
  FPythonExe = FindPythonExe();
  FWorkspace.PrepareWorkDir(true);
  // Logging on and straight back off checks the account at construction, and leaves it logged off
  // until DoRun logs on for a batch.
  FSecurity.Logon(true);
  FSecurity.Logon(false);
}

TJudgeEngine::~TJudgeEngine() {
  // The workspace deletes itself; the account goes last.
  try {
    // Exceptions are swallowed because a destructor that throws during stack unwinding would
    // terminate the process.
    FSecurity.Logon(false);
  } catch (...) {
  }
}

bool TJudgeEngine::Run(const std::vector<TJudgePair>& List) {
  // These are reset so the error and timing getters describe only this batch. DoInit and DoFinish
  // always pair up, because every std::exception from DoRun is caught here.
  FErrorCode = 0;
  FErrorMsg.clear();
  FRunInMainThread = OnMainThread();
  FCompileSeconds = FProgramSeconds = FExecuteSeconds = 0;
  FTestsRun = 0;
  DoInit();
  bool r = false;
  try {
    r = DoRun(List);
  } catch (const std::exception& e) {
    FErrorCode = 1;
    FErrorMsg = e.what();
    r = false;
  }
  DoFinish();
  return r && FErrorCode == 0;
}

bool TJudgeEngine::DoRun(const std::vector<TJudgePair>& List) {
  bool result = false;
  FSecurity.Logon(true);
  FUserCancel = false;
  DoNotify(jaBeginJudge, "", "", "");
  if (FUserCancel) return false;
  // Whatever happens below, the closing steps run; the first error is the
  // batch's error.
  std::string error;
  try {
    RunPairs(List, result);
  } catch (const std::exception& e) {
    error = e.what();
    result = false;
  }
  // The execution engine is released first and the work folder deleted next. Only after that are
  // the contest folders unprotected and the account logged off. Any error from that unprotect step
  // is kept only when RunPairs raised none, so the first error is the one rethrown.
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
  FMaxProgress = 0;
  // One step per pair plus one per test. Example: a task with 3 tests and a task not in the set
  // give 1+3 + 1 = 5 steps.
  for (const TJudgePair& pair : List) {
    const TExamInfo* exam = FExamSet.Obj(pair.EName);
    FMaxProgress += 1 + (exam != nullptr ? exam->Count() : 0);
  }
  FProgress = 0;
  DoProgress();
  for (const TJudgePair& pair : List) {
    TResultC& C = FResultSet.ObjF(pair.CName);
    TResultE& E = C.ObjF(pair.EName);
    // A false from JudgeExam (a cancel) returns before result is set, so the batch reports false.
    if (!JudgeExam(E)) return;
  }
  result = true;
}

bool TJudgeEngine::JudgeExam(TResultE& E) {
  TResultC& C = *E.Owner();
  const std::string cname = C.Name();
  const std::string ename = E.Name();
  const TExamInfo* exam = FExamSet.Obj(ename);
  // Where progress must stand once this pair is over: from 4 with 3 tests, 8. A failure jumps
  // straight there, so the bar stays consistent with MaxProgress.
  const int32_t pair_end = FProgress + 1 + (exam != nullptr ? exam->Count() : 0);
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
    // An exception raised while a cancel is pending counts as the cancel, not as a failure of the
    // pair.
    if (FUserCancel) {
      // Stopped by the user in the middle of a step: dropped like any
      // stopped pair.
      result = false;
    } else {
      // The pair failed; its result says why and the batch goes on.
      KeepFailure(E, e.what());
      failed = true;
      result = true;
      FProgress = pair_end;
      DoProgress();
    }
  }
  if (!result) {
    // Removing the task result also drops any older result of this pair, then the contestant's
    // total is recomputed without it.
    C.Remove(ename);
    C.UpdateScore();
  }
  if (!FWorkspace.WaitRoomDir.empty()) TJudgeWorkspace::DeleteSilently(FWorkspace.WaitRoomDir);
  if (result || failed) DoNotify(jaEndJudge, cname, ename, "");
  // A pair that finished still stops the batch if the user cancelled during it.
  return result && !FUserCancel;
}

void TJudgeEngine::KeepFailure(TResultE& E, const std::string& message) {
  E.state = jsFailure;
  E.Evaluation = 0;
  E.EvaluationText = message;
  E.Owner()->UpdateScore();
}

bool TJudgeEngine::JudgeExamSteps(TResultE& E) {
  CountProgress(1);
  if (FUserCancel) return false;
  DoStatus(kStatusCopySubmission);
  FStagingNotes.clear();
  FWorkspace.CopySubmission(E.Owner()->Dir(), FStagingNotes);
  const TExamInfo* X = FExamSet.Obj(E.Name());
  // Thrown after the submission is copied; JudgeExam turns it into a jsFailure result for this
  // pair.
  if (X == nullptr) throw Error("Không có bài " + E.Name() + " trong danh sách đề bài");
  DoStatus(kStatusCompile);
  CompileSubmission(E);
  // Any state other than jsNotyetJudged means compilation ended the pair. Its tests' steps are
  // added at once so the progress still reaches the pair's end.
  if (E.state != jsNotyetJudged) {
    FProgress += X->Count();
  } else {
    for (const TTestInfo& S : *X)
      if (!JudgeTest(E.ObjF(S.Name()), *X, S)) return false;
    E.state = jsJudged;
  }
  E.UpdateScore();
  E.Owner()->UpdateScore();
  return !FUserCancel;
}

void TJudgeEngine::CompileSubmission(TResultE& E) {
  TCompilerEngine compiler(FCompiler);
  compiler.SetOnPump([this] { return Pump(); });
  const std::string& wait_room = FWorkspace.WaitRoomDir;
  FSecurity.ProtectCompile(true, wait_room);
  const auto start = std::chrono::steady_clock::now();
  // The snapshot is taken before compiling, so ClassFilesMade can tell the files this compiler
  // wrote from ones already present.
  const TClassFiles classes_before = ClassFiles(wait_room);
  TCompilerEngine::TCompileResult r;
  try {
    if (IChildRestriction* restriction = FSecurity.Restriction(); restriction != nullptr) {
      compiler.SetChildRestriction(restriction);
      compiler.SetTempFolder(wait_room);
    }
    r = compiler.Compile(wait_room, E.Name());
  } catch (...) {
    // Compile protection is lifted on both the error and the normal path, so a throwing compiler
    // never leaves the waiting folder protected.
    FSecurity.ProtectCompile(false, wait_room);
    throw;
  }
  FSecurity.ProtectCompile(false, wait_room);
  FCompileSeconds += SecondsSince(start);
  E.CompiledFile = compiler.CompiledFile();
  // The program every test starts from: for Java exactly the class files
  // the compiler made (other classes of the source file included), else
  // the program file as found.
  FProgramFiles.clear();
  if (r == TCompilerEngine::crOK) {
    if (EndsWithNoCase(E.CompiledFile, ".class"))
      FProgramFiles = ClassFilesMade(classes_before, ClassFiles(wait_room), E.CompiledFile);
    // This is the fallback for non-Java programs, and for Java when the compiled class itself was
    // not among the new or rewritten files.
    if (FProgramFiles.empty()) FProgramFiles = FWorkspace.ProgramFiles(E.CompiledFile);
  }
  std::string text;
  // Staging notes come first, one per CRLF-ended line, followed by the compiler's log.
  for (const std::string& note : FStagingNotes) text += note + "\r\n";
  E.EvaluationText = text + compiler.LogText();
  switch (r) {
    // crOK leaves the state at jsNotyetJudged, which JudgeExamSteps reads as going on to the
    // tests.
    case TCompilerEngine::crOK: break;
    case TCompilerEngine::crNoSource: E.state = jsNoSource; break;
    case TCompilerEngine::crError: E.state = jsCompileError; break;
  }
  E.Evaluation = 0;
}

void TJudgeEngine::CountProgress(int32_t steps) {
  FProgress += steps;
  DoProgress();
}

bool TJudgeEngine::Pump() {
  // The observer may set FUserCancel here; the false return is what lets a running compiler or
  // program stop.
  if (FObserver != nullptr) FObserver->JudgePump(*this, FUserCancel);
  return !FUserCancel;
}

void TJudgeEngine::DoNotify(TJudgeAction action, const std::string& CName, const std::string& EName,
                            const std::string& tname) {
  if (FObserver != nullptr) FObserver->JudgeNotify(*this, action, CName, EName, tname, FUserCancel);
}

void TJudgeEngine::DoProgress() {
  // Example: 3 of 12 steps gives 0.25. A zero maximum reports 0 instead of dividing by zero.
  if (FObserver != nullptr)
    FObserver->JudgeProgress(*this, FMaxProgress > 0 ? static_cast<double>(FProgress) / FMaxProgress : 0.0);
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
