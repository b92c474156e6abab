#include "judge/permission_guard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "judge/posix_acl.h"
#include "platform/error.h"

namespace zelkor {

TPathPermissions ReadPermissions(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) ThrowErrno("Không đọc được quyền truy cập của " + path);
  TPathPermissions p;
  p.Mode = st.st_mode & 07777;
  p.Uid = st.st_uid;
  p.Gid = st.st_gid;
  p.AccessAcl = ReadAclAttribute(path, kAccessAclName);
  if (S_ISDIR(st.st_mode)) p.DefaultAcl = ReadAclAttribute(path, kDefaultAclName);
  return p;
}

std::string WritePermissions(const std::string& path, const TPathPermissions& p) {
  std::string failure;
  auto note = [&failure, &path](const char* what, int err) {
    if (failure.empty() && err != 0)
      failure = ErrnoText(std::string("Không trả lại được ") + what + " của " + path, err);
  };
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) note("quyền truy cập", errno);  // a path gone needs nothing back
    return failure;
  }
  if (st.st_uid != p.Uid || st.st_gid != p.Gid)
    note("chủ sở hữu", chown(path.c_str(), p.Uid, p.Gid) == 0 ? 0 : errno);
  note("danh sách quyền", WriteAclAttribute(path, kAccessAclName, p.AccessAcl));
  if (S_ISDIR(st.st_mode))
    note("danh sách quyền mặc định", WriteAclAttribute(path, kDefaultAclName, p.DefaultAcl));
  note("quyền truy cập", chmod(path.c_str(), p.Mode) == 0 ? 0 : errno);
  return failure;
}

TPermissionGuard::TPermissionGuard(std::string path)
    : path_(std::move(path)), saved_(ReadPermissions(path_)) {}

TPermissionGuard::~TPermissionGuard() { (void)Restore(); }

TPermissionGuard::TPermissionGuard(TPermissionGuard&& other) noexcept
    : path_(std::move(other.path_)), saved_(std::exchange(other.saved_, std::nullopt)) {}

TPermissionGuard& TPermissionGuard::operator=(TPermissionGuard&& other) noexcept {
  if (this != &other) {
    (void)Restore();
    path_ = std::move(other.path_);
    saved_ = std::exchange(other.saved_, std::nullopt);
  }
  return *this;
}

std::string TPermissionGuard::Restore() {
  if (!saved_) return "";
  TPathPermissions saved = std::move(*saved_);
  saved_.reset();
  return WritePermissions(path_, saved);
}

TPermissionStack::~TPermissionStack() { (void)RestoreAll(); }

void TPermissionStack::Hold(const std::string& path) {
  bool held = std::any_of(guards_.begin(), guards_.end(),
                          [&path](const TPermissionGuard& g) { return g.path() == path; });
  if (!held) guards_.emplace_back(path);
}

std::string TPermissionStack::RestoreAll() {
  std::string failure;
  while (!guards_.empty()) {
    std::string result = guards_.back().Restore();
    if (failure.empty()) failure = std::move(result);
    guards_.pop_back();
  }
  return failure;
}

}  // namespace zelkor
