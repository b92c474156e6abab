// Compilation of a contestant's source by the compiler rules.
#include "judge/compiler_engine.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>

#include "judge/process_tree.h"
#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"

namespace zelkor {
namespace {

constexpr char kMarker[] = "|@WorkDir=";
constexpr size_t kMarkerLength = sizeof kMarker - 1;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

std::string Trim(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= ' ') --end;
  return s.substr(begin, end - begin);
}

// Position of the last work-folder marker that has at least two characters
// after it, or npos.
size_t FindWorkDirMarker(const std::string& cmd) {
  if (cmd.size() < kMarkerLength + 2) return std::string::npos;
  for (size_t at = cmd.size() - kMarkerLength - 2 + 1; at-- > 0;) {
    bool match = true;
    for (size_t i = 0; i < kMarkerLength && match; ++i) match = Upper(cmd[at + i]) == Upper(kMarker[i]);
    if (match) return at;
  }
  return std::string::npos;
}

// Gives an environment variable a value for the life of the object and
// restores the saved value (or its absence) afterwards, also after an error.
// The compiler inherits the grader's environment at the fork.
class TEnvOverride {
 public:
  TEnvOverride(const char* name, const std::string& value)
      : name_(name), saved_(GetEnvVar(name)), had_(getenv(name) != nullptr) {
    if (const int err = SetEnvVar(name_, value)) throw Error(ErrnoText("Cannot set " + name_, err));
  }
  ~TEnvOverride() {
    if (had_)
      (void)SetEnvVar(name_, saved_);
    else
      unsetenv(name_.c_str());
  }
  TEnvOverride(const TEnvOverride&) = delete;
  TEnvOverride& operator=(const TEnvOverride&) = delete;

 private:
  std::string name_;
  std::string saved_;
  bool had_;
};

// Puts `folder` in front of PATH in `path`. An empty folder would put "the
// current folder" on PATH: never that.
void PrefixPath(std::optional<TEnvOverride>& path, const std::string& folder) {
  if (folder.empty()) return;
  const std::string saved = GetEnvVar("PATH");
  path.emplace("PATH", saved.empty() ? folder : folder + ":" + saved);
}

// A confined linker cannot add the execute permission by path (the
// confinement refuses chmod by path): the program gets it here.
void MakeRunnable(const std::string& program) {
  struct stat st;
  if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR)) return;
  const mode_t mask = ::umask(0);
  ::umask(mask);
  (void)::chmod(program.c_str(), (st.st_mode | ((S_IXUSR | S_IXGRP | S_IXOTH) & ~mask)) & 07777);
}

std::string Megabytes(uint64_t bytes) { return std::to_string(bytes >> 20); }

std::string CompiledExtension(const std::string& ext) {
  const std::string upper = UpperCase(ext);
  if (upper == ".JAVA" || upper == ".CLASS") return ".class";
  if (upper == ".PY") return ".py";
  return ".exe";
}

}  // namespace

TCompilerEngine::TCompilerEngine(const TCompilerConfig& cplconfig) : Fcplconfig(cplconfig) {
  std::string folder = PrivateTempDir() + "compile-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) ThrowErrno("cannot create a folder for the compiler's output");
  FResultDir = folder;
  SetFileInp("/dev/null");
  SetFileOut(JoinPath(folder, "CompileResult$.out"));
  SetFileErr(JoinPath(folder, "CompileResult$.err"));
  SetInheritHandles(true);
  SetMemLimit(kNoMemoryLimit);
  SetTimeLimit(INFINITE);
}

TCompilerEngine::~TCompilerEngine() {
  (void)::unlink(FileOut().c_str());
  (void)::unlink(FileErr().c_str());
  (void)::rmdir(FResultDir.c_str());
}

std::string TCompilerEngine::LogText() const {
  std::string text;
  for (size_t i = 0; i < FLog.size(); ++i) {
    if (i) text += "\r\n";
    text += FLog[i];
  }
  return text;
}

TCompilerEngine::TCompileResult TCompilerEngine::Compile(const std::string& cdir, const std::string& EName) {
  FLog.clear();
  FSourceFile.clear();
  FCompiledFile.clear();
  FCompileDir = cdir;
  std::string ext, cmd, found;
  if (!Fcplconfig.GetCommandLine(cdir, EName, ext, cmd, &found)) {
    FLog.push_back(kNoSourceLine);
    return crNoSource;
  }
  FLog.push_back(EName + ext);
  FLog.push_back(cmd);
  FSourceFile = EName + ext;
  FCompiledFile = EName + CompiledExtension(ext);
  // The command names the source by its canonical name.
  if (found != FSourceFile && !MovePath(JoinPath(cdir, found), cdir, FSourceFile)) {
    FCompiledFile.clear();
    FLog.push_back("Không đổi được tên " + found + " thành " + FSourceFile);
    FLog.push_back(kCompileErrorLine);
    return crError;
  }
  cmd = Trim(cmd);
  if (cmd.empty() || cmd[0] == ';') return crOK;
  // A double quote in a substituted name would end the quoted argument and
  // let the name add arguments of its own to the compiler's command.
  if (EName.find('"') != std::string::npos || cdir.find('"') != std::string::npos) {
    FCompiledFile.clear();
    FLog.push_back("Tên bài hoặc thư mục chứa dấu nháy kép (\"), không dịch được");
    FLog.push_back(kCompileErrorLine);
    return crError;
  }
  return RunCompiler(std::move(cmd));
}

TCompilerEngine::TCompileResult TCompilerEngine::RunCompiler(std::string cmd) {
  const size_t marker = FindWorkDirMarker(cmd);
  std::string work_dir;
  if (marker != std::string::npos) {
    work_dir = cmd.substr(marker + kMarkerLength);
    cmd.erase(marker);
  }
  SetCmd(cmd);  // WorkingDir := the compiler's own folder
  SetTimeLimit(FCompileTimeLimit);
  TLimitHit hit = TLimitHit::kNone;
  {
    std::optional<TEnvOverride> path;
    if (marker != std::string::npos) {
      PrefixPath(path, WorkingDir());
      SetWorkingDir(work_dir);
    }
    SetChildTempDir(FTempFolder);
    hit = ExecuteWithinLimits();
  }
  TakeResultFile(FileOut());
  TakeResultFile(FileErr());
  // A compiler stopped at one of its limits ends as the engine stopped it;
  // that is the compilation's failure, not the grader's.
  if (hit == TLimitHit::kNone && IsGraderFault()) {
    FCompiledFile.clear();
    throw Error(kCompilerFaultLine + ExitCodeMsg());
  }
  if (hit == TLimitHit::kMemory)
    FLog.push_back("Trình dịch dùng quá " + Megabytes(FMemoryLimit) + " MB bộ nhớ và đã bị dừng.");
  else if (hit == TLimitHit::kLog)
    FLog.push_back("Trình dịch ghi ra quá " + Megabytes(FLogLimit) + " MB thông báo và đã bị dừng.");
  else if (ExitCode() == 128 + SIGXFSZ)
    FLog.push_back("Trình dịch ghi ra tệp lớn hơn " + Megabytes(OutputLimit()) + " MB và đã bị dừng.");
  else if (ExitCode() == -2)
    FLog.push_back("Trình dịch chạy quá " + std::to_string(FCompileTimeLimit / 1000) + " giây và đã bị dừng.");
  if (hit != TLimitHit::kNone || ExitCode() != 0) {
    FCompiledFile.clear();
    FLog.push_back(kCompileErrorLine);
    return crError;
  }
  const std::string program_ext = ".exe";
  if (!FTempFolder.empty() && FCompiledFile.size() > program_ext.size() &&
      FCompiledFile.compare(FCompiledFile.size() - program_ext.size(), program_ext.size(), program_ext) == 0)
    MakeRunnable(JoinPath(FCompileDir, FCompiledFile));
  FLog.push_back(kCompileOkLine);
  return crOK;
}

bool TCompilerEngine::IsGraderFault() const {
  switch (Outcome()) {
    case eoEngineFault:
    case eoNotStarted:
    case eoNoWorkingDir:
      return true;
    case eoSignaled:
      // Only a confinement's system-call filter kills with SIGSYS.
      return ExitCode() == 128 + SIGSYS;
    default:
      return false;
  }
}

// The compiler and everything it starts form one tree (TProcessTree): the
// memory limit is the tree's, and when the compilation ends, by itself or
// stopped, nothing of the tree is left running. The pump of the caller
// still runs at every check.
TCompilerEngine::TLimitHit TCompilerEngine::ExecuteWithinLimits() {
  TProcessTree tree;
  TLimitHit hit = TLimitHit::kNone;
  const TExecEnginePump outer = OnPump();
  SetOnPump([&] {
    if (FMemoryLimit != 0 && tree.ResidentBytes() > FMemoryLimit)
      hit = TLimitHit::kMemory;
    else if (FLogLimit != 0 && LogBytes() > FLogLimit)
      hit = TLimitHit::kLog;
    if (hit != TLimitHit::kNone) return false;
    return !outer || outer();
  });
  IChildRestriction* const inner = ChildRestriction();
  FNoDevices.SetInner(inner);
  SetChildRestriction(&FNoDevices);
  {
    // The caller's pump and restriction come back whatever happens; the
    // pump set here refers to this frame.
    struct TRestore {
      TCompilerEngine& engine;
      const TExecEnginePump& pump;
      IChildRestriction* restriction;
      ~TRestore() {
        engine.SetOnPump(pump);
        engine.SetChildRestriction(restriction);
      }
    } restore{*this, outer, inner};
    Execute();
  }
  tree.KillAll();
  // A compiler that wrote its flood between two checks and ended.
  if (hit == TLimitHit::kNone && FLogLimit != 0 && LogBytes() > FLogLimit) hit = TLimitHit::kLog;
  return hit;
}

uint64_t TCompilerEngine::LogBytes() const {
  uint64_t total = 0;
  struct stat st;
  for (const std::string* path : {&FileOut(), &FileErr()})
    if (::stat(path->c_str(), &st) == 0) total += static_cast<uint64_t>(st.st_size);
  return total;
}

void TCompilerEngine::TakeResultFile(const std::string& path) {
  if (!PathExists(path)) return;
  {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t taken = 0;
    while (in && std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      taken += line.size() + 1;
      if (taken > FMaxLogBytes) {
        FLog.push_back("...");
        break;
      }
      FLog.push_back(line);
    }
  }
  (void)DeletePath(path);
}

}  // namespace zelkor
