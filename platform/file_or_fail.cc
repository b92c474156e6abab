// The raising forms of the file operations: a final failure becomes an
// Error carrying the user's message.
#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/error.h"
#include "platform/file_utils.h"

namespace zelkor {
namespace {

constexpr const char* kCannotCopy = "Không thể chép \"%s\" vào \"%s\". Hãy kiểm tra lại!";
constexpr const char* kCannotCopyAs = "Không thể chép \"%s\" vào \"%s\" với tên mới \"%s\". Hãy kiểm tra lại!";
constexpr const char* kCannotMove = "Không thể chuyển \"%s\" vào \"%s\". Hãy kiểm tra lại!";
constexpr const char* kCannotMoveAs = "Không thể chuyển \"%s\" vào \"%s\" với tên mới \"%s\". Hãy kiểm tra lại!";
constexpr const char* kCannotDelete = "Không thể xóa thư mục/tập tin: \"%s\", hãy thử lại hoặc xóa thư mục này bằng tay rồi tiếp tục";
constexpr const char* kUserCancelled = "Người sử dụng hủy lệnh";

// Fills the "%s" of a message with the texts in order.
std::string Format(const char* pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && arg != args.end()) {
      out += *arg++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

TDeleteAskHandler& AskHandler() {
  static TDeleteAskHandler handler;
  return handler;
}

void Sleep(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }

// Watches for up to `limit` whether the path has gone.
bool VanishesWithin(const std::string& path, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (!PathExists(path)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    Sleep(std::chrono::milliseconds(10));
  }
}

// DeletePath once more after each wait while the path is still there.
bool DeleteWithWaits(const std::string& path, std::initializer_list<std::chrono::milliseconds> waits) {
  for (std::chrono::milliseconds wait : waits) {
    if (!PathExists(path)) return true;
    Sleep(wait);
    (void)DeletePath(path);
  }
  return !PathExists(path);
}

}  // namespace

void CopyFileOrFail(const std::string& source, const std::string& dest_dir, const std::string& new_name) {
  (void)ForceDirectories(dest_dir);  // a failure shows in CopyPath
  if (CopyPath(source, dest_dir, new_name)) return;
  throw Error(new_name.empty() ? Format(kCannotCopy, {source, dest_dir})
                               : Format(kCannotCopyAs, {source, dest_dir, new_name}));
}

void MoveFileOrFail(const std::string& source, const std::string& dest_dir, const std::string& new_name) {
  (void)ForceDirectories(dest_dir);  // a failure shows in MovePath
  if (MovePath(source, dest_dir, new_name)) return;
  throw Error(new_name.empty() ? Format(kCannotMove, {source, dest_dir})
                               : Format(kCannotMoveAs, {source, dest_dir, new_name}));
}

void DeleteOrFail(const std::string& path) {
  const TRetrySettings& s = RetrySettings();
  (void)DeletePath(path);
  if (!DeleteWithWaits(path, {s.FailWait1, s.FailWait2})) throw Error(Format(kCannotDelete, {path}));
}

TDeleteAskHandler SetDeleteAskHandler(TDeleteAskHandler handler) {
  return std::exchange(AskHandler(), std::move(handler));
}

void DeleteOrAsk(const std::string& path) {
  while (PathExists(path)) {
    const TRetrySettings& s = RetrySettings();
    (void)DeletePath(path);
    if (VanishesWithin(path, s.AskWatch)) return;
    (void)DeletePath(path);
    if (DeleteWithWaits(path, {s.AskWait1, s.AskWait2})) return;
    const TDeleteAskHandler ask = AskHandler();  // a copy: the handler may replace itself
    if (!ask || !ask(Format(kCannotDelete, {path}))) throw Error(kUserCancelled);
  }
}

}  // namespace zelkor
