#include "judge/checker.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "judge/utf16_text.h"
#include "platform/error.h"
#include "platform/system_info.h"

namespace zelkor {
namespace {

bool HasLibraryExtension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || fileName.size() - dot != 3) return false;
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return lower(fileName[dot + 1]) == 's' && lower(fileName[dot + 2]) == 'o';
}

// The regular files (links to regular files included) directly inside the
// folder, in byte order of their names so that loading does not depend on
// the order the file system lists them in.
std::vector<std::filesystem::path> LibraryFiles(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code kind_error;
    if (!it->is_regular_file(kind_error)) continue;
    if (HasLibraryExtension(it->path().filename().string())) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The C face of a checker restriction, as JudgeSandbox receives it. No
// exception crosses into the evaluator: a failure becomes the text that the
// call returns, kept until the next call.
class TSandboxBridge {
 public:
  explicit TSandboxBridge(ICheckerRestriction& restriction)
      : restriction_(restriction), sandbox_{this, &AllowRead, &Prepare, &ApplyInChild} {}
  TSandboxBridge(const TSandboxBridge&) = delete;
  TSandboxBridge& operator=(const TSandboxBridge&) = delete;

  [[nodiscard]] const ZelkorSandbox* get() const { return &sandbox_; }

 private:
  template <typename Action>
  static const char* Guarded(void* context, Action action) {
    auto& self = *static_cast<TSandboxBridge*>(context);
    try {
      action(self.restriction_);
      return nullptr;
    } catch (const std::exception& e) {
      self.error_ = e.what();
    } catch (...) {
      self.error_ = "unknown error";
    }
    return self.error_.c_str();
  }
  static const char* AllowRead(void* context, const char* path) {
    if (path == nullptr) return "no path";
    return Guarded(context, [path](ICheckerRestriction& r) { r.AllowReadOnly(path); });
  }
  static const char* Prepare(void* context) {
    return Guarded(context, [](ICheckerRestriction& r) { r.Prepare(); });
  }
  static int ApplyInChild(void* context) {
    return static_cast<TSandboxBridge*>(context)->restriction_.ApplyInChild();
  }

  ICheckerRestriction& restriction_;
  ZelkorSandbox sandbox_;
  std::string error_;
};

// Hands the sandbox to the evaluator for one call of Judge and takes it
// back afterwards, whatever happens in between.
class TSandboxHandOver {
 public:
  TSandboxHandOver(TJudgeSandboxFunc hand, const ZelkorSandbox* sandbox) : hand_(hand) {
    if (hand_ != nullptr) hand_(sandbox);
  }
  ~TSandboxHandOver() {
    if (hand_ != nullptr) hand_(nullptr);
  }
  TSandboxHandOver(const TSandboxHandOver&) = delete;
  TSandboxHandOver& operator=(const TSandboxHandOver&) = delete;

 private:
  TJudgeSandboxFunc hand_;
};

}  // namespace

void TLibraryHandle::Closer::operator()(void* handle) const { ::dlclose(handle); }

void TChecker::SetName(const std::string& aName) {
  Judge = nullptr;
  Sandbox = nullptr;
  Hdll.Reset();
  DLLName = aName;
  if (aName.find('/') != std::string::npos) {
    // RTLD_NODELETE: an evaluator keeps its texts in thread-local storage
    // that lives on after the handle closes; its code and TLS must stay
    // mapped until the process ends.
    Hdll = TLibraryHandle(::dlopen(aName.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (Hdll) {
      Judge = reinterpret_cast<TJudgeFunc>(::dlsym(Hdll.get(), ZELKOR_JUDGE_SYMBOL));
      Sandbox = reinterpret_cast<TJudgeSandboxFunc>(::dlsym(Hdll.get(), ZELKOR_JUDGE_SANDBOX_SYMBOL));
      (void)::dlerror();  // a missing optional export is no failure
    } else {
      (void)::dlerror();  // clear the failure: a library that fails is left out
    }
    DLLName = std::filesystem::path(aName).filename().string();
  }
}

double TChecker::CallJudge(const std::string& contestantFolder, const std::string& juryFolder,
                           const std::string& outputFileList, const std::string& examName,
                           std::string& judgeText, ICheckerRestriction* restriction) const {
  if (Judge == nullptr) throw Error("Không tìm thấy trình chấm: " + DLLName);
  const std::u16string contestant = Utf8ToUtf16(contestantFolder);
  const std::u16string jury = Utf8ToUtf16(juryFolder);
  const std::u16string outputs = Utf8ToUtf16(outputFileList);
  const std::u16string exam = Utf8ToUtf16(examName);
  std::optional<TSandboxBridge> bridge;
  if (restriction != nullptr) bridge.emplace(*restriction);
  TSandboxHandOver hand_over(Sandbox, bridge ? bridge->get() : nullptr);
  const char16_t* text = nullptr;
  const double fraction =
      Judge(contestant.c_str(), jury.c_str(), outputs.c_str(), exam.c_str(), &text);
  judgeText = Utf16ToUtf8(text);  // copied before anything else can call the library
  return fraction;
}

std::string JudgersDir() { return AppPath() + "~Judgers"; }

int LoadCheckers(TCheckerSet& set, const std::string& folder) {
  int loaded = 0;
  for (const std::filesystem::path& file : LibraryFiles(folder)) {
    std::unique_ptr<TChecker> checker = set.CreateObj(file.string(), true);
    if (checker->Judge == nullptr) continue;  // destroyed here, which unloads it
    set.Include(std::move(checker));
    ++loaded;
  }
  return loaded;
}

}  // namespace zelkor
