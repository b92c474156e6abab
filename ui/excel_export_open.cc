// What the window program needs around the export: where to write the
// workbook it opens, and what to say when nothing can open it.
#include <fcntl.h>
#include <time.h>

#include <cerrno>
#include <cstdio>

#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"
#include "platform/unique_fd.h"
#include "ui/excel_export.h"

namespace zelkor {

std::string NewExportFileName() {
  const std::string dir = PrivateTempDir();
  const time_t now = ::time(nullptr);
  struct tm local = {};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  for (int n = 0;; ++n) {
    std::string name = "Zelkor-" + std::string(stamp);
    if (n > 0) name += "-" + std::to_string(n);
    const std::string path = JoinPath(dir, name + ".xlsx");
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (fd) return path;
    if (errno != EEXIST || n >= 10000) ThrowErrno("Không thể tạo tập tin \"" + path + "\"");
  }
}

std::string ExcelStartFailedMessage(const std::string& WorkbookPath) {
  return "Không khởi động được Excel\n" + WorkbookPath;
}

}  // namespace zelkor
