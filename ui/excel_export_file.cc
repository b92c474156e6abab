// Output files of the export that never show a partial state.
#include "ui/excel_export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/error.h"
#include "platform/random.h"
#include "platform/unique_fd.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;

// A new, empty file with an unused name beside the target.
std::string CreateTempBeside(const std::string& target) {
  const fs::path path(target);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  for (int attempt = 0;; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", Random(0xFFFFFFFFu));
    const std::string temp = (dir / ("." + path.filename().string() + suffix)).string();
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd) return temp;
    if (errno != EEXIST || attempt >= 100) ThrowErrno("Không thể tạo tập tin \"" + target + "\"");
  }
}

}  // namespace

TReplacingFile::TReplacingFile(std::string Target) : FTarget(std::move(Target)) {
  if (FTarget.empty() || FTarget.back() == '/') throw Error("Tên tập tin \"" + FTarget + "\" không hợp lệ");
  std::error_code ec;
  if (fs::is_directory(FTarget, ec)) throw Error("Không thể ghi tập tin \"" + FTarget + "\": đó là một thư mục");
  FTempPath = CreateTempBeside(FTarget);
}

TReplacingFile::~TReplacingFile() {
  if (!FTempPath.empty()) (void)::unlink(FTempPath.c_str());
}

void TReplacingFile::WriteText(const std::string& Text) {
  UniqueFd fd(::open(FTempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!fd) ThrowErrno("Không thể ghi tập tin \"" + FTarget + "\"");
  size_t done = 0;
  while (done < Text.size()) {
    const ssize_t n = ::write(fd.Get(), Text.data() + done, Text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno("Không thể ghi tập tin \"" + FTarget + "\"");
    done += static_cast<size_t>(n);
  }
  if (::close(fd.Release()) != 0) ThrowErrno("Không thể ghi tập tin \"" + FTarget + "\"");
}

void TReplacingFile::Commit() {
  {
    UniqueFd fd(::open(FTempPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd || ::fsync(fd.Get()) != 0) ThrowErrno("Không thể ghi tập tin \"" + FTarget + "\"");
  }
  if (::rename(FTempPath.c_str(), FTarget.c_str()) != 0) ThrowErrno("Không thể ghi tập tin \"" + FTarget + "\"");
  FTempPath.clear();
}

}  // namespace zelkor
