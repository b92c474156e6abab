#include "judge/security_mode.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "judge/account_access.h"
#include "judge/posix_acl.h"
#include "platform/error.h"
#include "platform/system_info.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A task's checking programs: <task>.exe, Check<task>.exe and Check<task>
// (names compared ignoring the case of ASCII letters, as task folders are
// often prepared on Windows), in the task set's folder and in the task's own
// folder, the parent of its test folders.
std::vector<std::string> CheckerPrograms(const std::string& exam_dir, const std::string& exam_name,
                                         const std::string& test_dir) {
  const std::string names[] = {exam_name + ".exe", "Check" + exam_name + ".exe",
                               "Check" + exam_name};
  std::vector<std::string> programs;
  for (const fs::path& dir : {fs::path(exam_dir), fs::path(test_dir).parent_path()}) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
      const std::string file = entry.path().filename().string();
      for (const std::string& name : names)
        if (SameNameIgnoringCase(file, name) && entry.is_regular_file(ec))
          programs.push_back(entry.path().string());
    }
  }
  std::sort(programs.begin(), programs.end());
  programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
  return programs;
}

// The folders from the root down to `dir` itself, as absolute paths.
std::vector<std::string> FoldersDownTo(const std::string& dir) {
  std::vector<std::string> folders;
  fs::path current;
  for (const fs::path& part : fs::absolute(fs::path(dir)).lexically_normal()) {
    if (part.empty()) continue;
    current /= part;
    folders.push_back(current.string());
  }
  return folders;
}

}  // namespace

std::string FormatLogonFailed(const std::string& domain, const std::string& user,
                              const std::string& reason) {
  const std::string values[] = {domain, user, reason};
  std::string text;
  size_t next = 0;
  const std::string format = kLogonFailedFormat;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < 3) {
      text += values[next++];
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

TSecurityMode::TSecurityMode(TEnvConfig& env, TConfinementOptions options,
                             TSecurityMessageSink on_message)
    : env_(env), options_(std::move(options)), on_message_(std::move(on_message)) {}

TSecurityMode::~TSecurityMode() {
  (void)RestoreEverything();
  if (logged_on_) {
    env_.AdminToken.reset();
    env_.AdminToken2.reset();
  }
}

std::string TSecurityMode::Check(std::optional<TSecurityAccount>& account) {
  try {
    if (!confinement_) {
      // Looking the runtimes up may start an interpreter: only when needed.
      if (options_.RuntimePrograms.empty())
        options_.RuntimePrograms = TSecurityConfinement::DefaultRuntimePrograms();
      confinement_ = std::make_unique<TSecurityConfinement>(options_);
    }
    if (!env_.AdminUserName.empty()) account = FindSecurityAccount(env_.AdminUserName);
  } catch (const Error& e) {
    return e.what();
  }
  confinement_->SetAccount(account);
  confinement_->SetContestRoom("");
  confinement_->SetReadOnlyPaths({});
  return confinement_->TryApply();
}

void TSecurityMode::ReportFailure(const std::string& reason) {
  const std::string domain = env_.AdminDomain.empty() ? CurrentUserDomain() : env_.AdminDomain;
  const std::string user = env_.AdminUserName.empty() ? CurrentUserName() : env_.AdminUserName;
  if (on_message_) on_message_(FormatLogonFailed(domain, user, reason));
}

void TSecurityMode::AdminLogon(bool on) {
  if (!on) {
    if (!logged_on_) return;
    (void)RestoreEverything();
    logged_on_ = false;
    account_.reset();
    if (confinement_) confinement_->SetAccount(std::nullopt);
    env_.AdminToken.reset();
    env_.AdminToken2.reset();
    return;
  }
  if (!env_.ActiveSecurity || logged_on_) return;
  std::optional<TSecurityAccount> account;
  if (std::string reason = Check(account); !reason.empty()) {
    logon_failure_ = reason;
    ReportFailure(reason);
    env_.AdminToken.reset();
    env_.AdminToken2.reset();
    env_.ActiveSecurity = false;
    return;
  }
  account_ = account;
  logged_on_ = true;
  env_.AdminToken = account;
  env_.AdminToken2 = account;
}

std::string TSecurityMode::Protection() const {
  if (!logged_on_ || !confinement_) return "";
  if (confinement_->View().Kind() != TViewKind::kNone) return confinement_->View().Describe();
  if (account_)
    return "Máy này không cho tạo không gian gắn kết riêng: bài làm được che bằng quyền thư mục "
           "của tài khoản bảo mật.";
  return "Máy này không cho tạo không gian gắn kết riêng và không có tài khoản bảo mật: bài làm "
         "không đọc được tệp ngoài phòng thi nhưng vẫn biết được một đường dẫn có tồn tại và cỡ của tệp.";
}

IChildRestriction* TSecurityMode::Restriction() {
  return Active() && logged_on_ ? confinement_.get() : nullptr;
}

// Without a security account the confinement is the only wall, and it
// cannot take back what a read-only grant opens: a contest folder inside
// /usr (or a runtime's installation) would be readable by every program.
void TSecurityMode::CheckNotExposed(const std::vector<std::string>& folders) const {
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    for (const TPathGrant& grant : confinement_->BaseGrants())
      if (PathWithin(folder, grant.Path))
        throw Error("Thư mục " + folder + " nằm trong " + grant.Path +
                    ", nơi bài làm được phép đọc, nên chế độ bảo mật không che được nó. "
                    "Hãy chuyển thư mục đi nơi khác hoặc đặt tài khoản bảo mật.");
  }
}

// Lets the account pass through every folder from the root down to `path`
// (the folder itself, or the folder of a file) that it cannot yet pass.
void TSecurityMode::OpenWayTo(const std::string& path, TPermissionStack& stack) {
  if (!Exists(path)) return;
  const std::string dir = IsDirectory(path) ? path : fs::path(path).parent_path().string();
  for (const std::string& folder : FoldersDownTo(dir)) {
    if (AccountAccess(folder, *account_) & kPermSearch) continue;
    stack.Hold(folder);
    (void)GrantAccountSearch(folder, *account_);
  }
}

// Lets the account read every file directly in `dir` (and run those its
// owner may run): a copy keeps its source's mode, and a test's input or a
// program compiled under a strict umask may be closed to everyone else.
void TSecurityMode::OpenFilesIn(const std::string& dir, TPermissionStack& stack) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
    struct stat st;
    const std::string path = entry.path().string();
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    const unsigned wanted = kPermRead | ((st.st_mode & S_IXUSR) ? kPermSearch : 0U);
    const unsigned has = AccountAccess(path, *account_);
    if ((has & wanted) == wanted) continue;
    stack.Hold(path);
    SetAccountAccess(path, *account_, has | wanted);
  }
  if (ec) throw Error(ErrnoText("Không đọc được thư mục " + dir, ec.value()));
}

void TSecurityMode::ProtectContestFolders(bool on, const std::string& exam_dir,
                                          const std::string& contestant_dir,
                                          const std::string& contest_house) {
  if (!on) {
    if (std::string failure = RestoreEverything(); !failure.empty()) throw Error(failure);
    return;
  }
  if (!Active() || !logged_on_) return;
  if (!account_) {
    CheckNotExposed({exam_dir, contestant_dir, contest_house});
    return;
  }
  for (const std::string& folder : {exam_dir, contestant_dir}) {
    if (folder.empty() || !Exists(folder)) continue;
    batch_.Hold(folder);
    SetAccountAccess(folder, *account_, 0);
  }
  OpenWayTo(contest_house, batch_);
  OpenWaysToRuntimes(batch_);
}

// The system folders and the runtimes' installations must be reachable by
// the account (an interpreter below the grader's home, for one).
void TSecurityMode::OpenWaysToRuntimes(TPermissionStack& stack) {
  for (const TPathGrant& grant : confinement_->BaseGrants()) OpenWayTo(grant.Path, stack);
}

void TSecurityMode::ProtectWorkspace(bool on, const std::string& work_dir,
                                     const std::string& wait_room_dir,
                                     const std::string& contest_room_dir) {
  if (!on) {
    ProtectRoom(false, contest_room_dir);
    return;
  }
  if (!Active() || !logged_on_) return;
  if (account_) {
    run_.Hold(work_dir);
    SetAccountAccess(work_dir, *account_, kPermSearch);
  }
  OpenRoom(contest_room_dir);
  if (account_) {
    run_.Hold(wait_room_dir);
    SetAccountAccess(wait_room_dir, *account_, 0);
  }
}

void TSecurityMode::ProtectCompile(bool on, const std::string& wait_room_dir) {
  if (!confinement_) return;
  if (!on) {
    confinement_->SetContestRoom("");
    confinement_->SetReadOnlyPaths({});
    confinement_->SetAccount(logged_on_ ? account_ : std::nullopt);
    if (std::string failure = run_.RestoreAll(); !failure.empty()) throw Error(failure);
    return;
  }
  if (!Active() || !logged_on_) return;
  // The compiler is confined as a program is, and runs under the account
  // when there is one: code that runs at compile time (an annotation
  // processor a contestant ships) gets no more than the program would. The
  // waiting room is its room, where the sources lie and its output goes.
  confinement_->SetAccount(account_);
  if (account_) {
    OpenWayTo(fs::path(wait_room_dir).parent_path().string(), run_);
    OpenWaysToRuntimes(run_);
  }
  OpenRoom(wait_room_dir);
  confinement_->SetReadOnlyPaths(CompilerConfigurationFiles());
}

void TSecurityMode::ProtectRoom(bool on, const std::string& room_dir,
                                const std::vector<std::string>& programs) {
  if (!on) {
    if (confinement_) {
      confinement_->SetContestRoom("");
      confinement_->SetReadOnlyPaths({});
    }
    if (std::string failure = run_.RestoreAll(); !failure.empty()) throw Error(failure);
    return;
  }
  if (!Active() || !logged_on_) return;
  if (account_) {
    OpenWayTo(fs::path(room_dir).parent_path().string(), run_);
    OpenWaysToRuntimes(run_);
  }
  OpenRoom(room_dir);
  // A program in the room or in a system or runtime folder is reachable
  // already; only the others need a grant of their own.
  std::vector<std::string> outside;
  for (const std::string& program : programs) {
    bool reachable = !Exists(program) || PathWithin(program, room_dir);
    for (const TPathGrant& grant : confinement_->BaseGrants())
      reachable = reachable || PathWithin(program, grant.Path);
    if (!reachable) outside.push_back(program);
  }
  for (const std::string& program : outside) {
    if (!account_) continue;
    OpenWayTo(fs::path(program).parent_path().string(), run_);
    run_.Hold(program);
    SetAccountAccess(program, *account_, AccountAccess(program, *account_) | kPermRead | kPermSearch);
  }
  confinement_->SetReadOnlyPaths(outside);
}

// The room of the next run: the confinement's read/write folder, and with
// an account open to it, files included.
void TSecurityMode::OpenRoom(const std::string& room_dir) {
  confinement_->SetReadOnlyPaths({});
  confinement_->SetContestRoom(room_dir);
  if (!account_) return;
  run_.Hold(room_dir);
  SetAccountAccess(room_dir, *account_, kPermRead | kPermWrite | kPermSearch);
  OpenFilesIn(room_dir, run_);
}

void TSecurityMode::ShareTestWithEvaluator(bool on, const std::string& exam_dir,
                                           const std::string& exam_name,
                                           const std::string& test_dir,
                                           const std::string& contest_room_dir) {
  if (!on) {
    sharing_ = false;
    shared_.clear();
    if (confinement_) confinement_->SetReadOnlyPaths({});
    if (std::string failure = share_.RestoreAll(); !failure.empty()) throw Error(failure);
    return;
  }
  if (!Active() || !logged_on_) return;
  sharing_ = true;
  shared_.clear();
  confinement_->SetContestRoom("");
  confinement_->SetReadOnlyPaths({});
  ShareReadOnly(test_dir);
  ShareReadOnly(contest_room_dir);
  for (const std::string& program : CheckerPrograms(exam_dir, exam_name, test_dir))
    ShareReadOnly(program);
}

void TSecurityMode::ShareReadOnly(const std::string& path) {
  if (!sharing_) throw Error("Chưa mở bài thi cho trình chấm.");
  if (account_ && Exists(path)) {
    OpenWayTo(fs::path(path).parent_path().string(), share_);
    share_.Hold(path);
    SetAccountAccess(path, *account_, kPermRead | kPermSearch);
    if (IsDirectory(path)) OpenFilesIn(path, share_);
  }
  shared_.push_back(path);
  confinement_->SetReadOnlyPaths(shared_);
}

ICheckerRestriction* TSecurityMode::CheckerRestriction() {
  return Active() && logged_on_ && sharing_ ? &checker_share_ : nullptr;
}

std::string TSecurityMode::RestoreEverything() {
  sharing_ = false;
  shared_.clear();
  if (confinement_) {
    confinement_->SetContestRoom("");
    confinement_->SetReadOnlyPaths({});
  }
  std::string failure = share_.RestoreAll();
  std::string run = run_.RestoreAll();
  std::string batch = batch_.RestoreAll();
  if (failure.empty()) failure = std::move(run);
  if (failure.empty()) failure = std::move(batch);
  return failure;
}

}  // namespace zelkor
