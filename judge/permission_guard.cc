/*
 * Snapshots a path's mode, owner, group, access and (for folders) default ACL attributes with its
 * device and inode, and later writes them back through a descriptor opened on the path.
 * TPermissionGuard takes the snapshot at construction, journals it when given a journal, and
 * restores it once on Restore, destruction or move-assignment. TPermissionStack keeps guards in
 * Hold order, restores them newest first and collects the ids of the entries restored, so the
 * journal is rewritten only once.
 */
#include "judge/permission_guard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "judge/posix_acl.h"
#include "judge/recovery_journal.h"
#include "platform/error.h"
#include "platform/unique_fd.h"

namespace zelkor {

TPathPermissions ReadPermissions(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) ThrowErrno("Không đọc được quyền truy cập của " + path);
  TPathPermissions p;
  // Masking with 07777 drops the file-type bits so the value can go straight to chmod: a folder
  // with st_mode 040755 gives 0755.
  p.Mode = st.st_mode & 07777;
  p.Uid = st.st_uid;
  p.Gid = st.st_gid;
  p.AccessAcl = ReadAclAttribute(path, kAccessAclName);
  if (S_ISDIR(st.st_mode)) p.DefaultAcl = ReadAclAttribute(path, kDefaultAclName);
  p.Dev = st.st_dev;
  p.Ino = st.st_ino;
  return p;
}

// Every change goes through a descriptor of the object found once: its
// /proc/self/fd name reaches that object and no other, whatever happens to
// the path meanwhile.
std::string WritePermissions(const std::string& path, const TPathPermissions& p) {
  std::string failure;
  // Only the first nonzero error is kept, so later steps still run without overwriting the
  // message.
  auto note = [&failure, &path](const char* what, int err) {
    if (failure.empty() && err != 0)
      failure = ErrnoText(std::string("Không trả lại được ") + what + " của " + path, err);
  };
  UniqueFd fd(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat st;
  if (!fd || fstat(fd.Get(), &st) != 0) {
    // ENOENT or ENOTDIR means the path now leads nowhere, which is reported as success.
    if (errno != ENOENT && errno != ENOTDIR) note("quyền truy cập", errno);  // gone: nothing back
    return failure;
  }
  // A recorded zero skips that comparison. A mismatch returns empty, so RestoreOnly treats the
  // replaced object as done and drops its journal entry.
  if ((p.Ino != 0 && st.st_ino != p.Ino) || (p.Dev != 0 && st.st_dev != p.Dev)) return failure;
  const std::string object = "/proc/self/fd/" + std::to_string(fd.Get());
  if (st.st_uid != p.Uid || st.st_gid != p.Gid)
    note("chủ sở hữu", fchownat(fd.Get(), "", p.Uid, p.Gid, AT_EMPTY_PATH) == 0 ? 0 : errno);
  note("danh sách quyền", WriteAclAttribute(object, kAccessAclName, p.AccessAcl));
  if (S_ISDIR(st.st_mode))
    note("danh sách quyền mặc định", WriteAclAttribute(object, kDefaultAclName, p.DefaultAcl));
  note("quyền truy cập", chmod(object.c_str(), p.Mode) == 0 ? 0 : errno);
  return failure;
}

TPermissionGuard::TPermissionGuard(std::string path, TRecoveryJournal* journal)
    : path_(std::move(path)), saved_(ReadPermissions(path_)), journal_(journal) {
  // journal_id_ stays 0 without a journal, and RestoreOnly reads 0 as no entry.
  if (journal_) journal_id_ = journal_->RecordPermissions(path_, *saved_);
}

// The failure text is dropped, and a failed restore leaves the journal entry in place.
TPermissionGuard::~TPermissionGuard() { (void)Restore(); }

// The source is left with no snapshot and id 0, so its destructor writes nothing.
TPermissionGuard::TPermissionGuard(TPermissionGuard&& other) noexcept
    : path_(std::move(other.path_)),
      saved_(std::exchange(other.saved_, std::nullopt)),
      journal_(other.journal_),
      journal_id_(std::exchange(other.journal_id_, 0)) {}

TPermissionGuard& TPermissionGuard::operator=(TPermissionGuard&& other) noexcept {
  // This guard's own snapshot is restored before the other's is taken over, so its record is not
  // lost.
  if (this != &other) {
    (void)Restore();
    path_ = std::move(other.path_);
    saved_ = std::exchange(other.saved_, std::nullopt);
    journal_ = other.journal_;
    journal_id_ = std::exchange(other.journal_id_, 0);
  }
  return *this;
}

std::string TPermissionGuard::Restore() {
  std::vector<uint64_t> undone;
  std::string failure = RestoreOnly(undone);
  if (journal_) journal_->Forget(undone);
  return failure;
}

std::string TPermissionGuard::RestoreOnly(std::vector<uint64_t>& undone) {
  if (!saved_) return "";
  // The snapshot is taken out before writing, so a second call returns empty even if this write
  // fails.
  TPathPermissions saved = std::move(*saved_);
  saved_.reset();
  std::string failure = WritePermissions(path_, saved);
  if (failure.empty() && journal_id_ != 0) undone.push_back(journal_id_);
  journal_id_ = 0;
  return failure;
}

TPermissionStack::~TPermissionStack() { (void)RestoreAll(); }

void TPermissionStack::Hold(const std::string& path) {
  bool held = std::any_of(guards_.begin(), guards_.end(),
                          [&path](const TPermissionGuard& g) { return g.path() == path; });
  // Growth may relocate the guards; the noexcept move lets the vector move them, and moving
  // transfers each snapshot without restoring it.
  if (!held) guards_.emplace_back(path, journal_);
}

std::string TPermissionStack::RestoreAll() {
  std::string failure;
  std::vector<uint64_t> undone;
  while (!guards_.empty()) {
    // Every guard is tried, and only the first failure is returned; the popped guard then holds
    // nothing, so its destructor does nothing.
    std::string result = guards_.back().RestoreOnly(undone);
    if (failure.empty()) failure = std::move(result);
    guards_.pop_back();
  }
  // One rewrite of the journal for the whole stack.
  if (journal_) journal_->Forget(undone);
  return failure;
}

}  // namespace zelkor
