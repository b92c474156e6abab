// Output files of the export that never show a partial state.
#include "ui/excel_export_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "platform/error.h"
#include "platform/temp_file.h"
#include "platform/unique_fd.h"
#include "platform/write_all.h"

namespace zelkor {

namespace fs = std::filesystem;

// Rejects an empty name, a trailing '/' and an existing folder before anything is made; the
// temporary file is created beside the target so Commit can rename it into place.
TReplacingFile::TReplacingFile(std::string Target) : FTarget(std::move(Target)) {
  if (FTarget.empty() || FTarget.back() == '/') throw Error("Tên tập tin \"" + FTarget + "\" không hợp lệ");
  std::error_code ec;
  if (fs::is_directory(FTarget, ec)) throw Error("Không thể ghi tập tin \"" + FTarget + "\": đó là một thư mục");
  FTempPath = CreateTempBeside(FTarget, "Không thể tạo tập tin \"" + FTarget + "\"").Path;
}

// Until Commit clears FTempPath, the temporary file is removed here, so a throw anywhere leaves no
// partial file; unlink errors are ignored.
TReplacingFile::~TReplacingFile() {
  if (!FTempPath.empty()) (void)::unlink(FTempPath.c_str());
}

void TReplacingFile::WriteText(const std::string& Text) {
  // No O_CREAT: the constructor already made the file, and O_TRUNC lets a later call replace the
  // text.
  UniqueFd fd(::open(FTempPath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  if (!fd) ThrowErrno("Không thể ghi tập tin \"" + FTarget + "\"");
  WriteAllOrThrow(fd.Get(), Text, "Không thể ghi tập tin \"" + FTarget + "\"");
  // Write errors can surface only at close, so it is checked; Release keeps UniqueFd from closing
  // twice.
  if (::close(fd.Release()) != 0) ThrowErrno("Không thể ghi tập tin \"" + FTarget + "\"");
}

void TReplacingFile::Commit() {
  {
    UniqueFd fd(::open(FTempPath.c_str(), O_RDONLY | O_CLOEXEC));
    // Flushed before the rename, so the target never names a file whose data is not yet on disk.
    if (!fd || ::fsync(fd.Get()) != 0) ThrowErrno("Không thể ghi tập tin \"" + FTarget + "\"");
  }
  if (::rename(FTempPath.c_str(), FTarget.c_str()) != 0) ThrowErrno("Không thể ghi tập tin \"" + FTarget + "\"");
  // Cleared so the destructor does not delete the committed file.
  FTempPath.clear();
}

}  // namespace zelkor
