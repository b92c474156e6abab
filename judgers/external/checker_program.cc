/*
 * Finds or builds the checker program of a task. PrepareChecker looks in the task folder for
 * Check<task> or Check<task>.exe and uses it when its first bytes show an ELF executable or a
 * script, copying it into a private cache folder when it lacks the execute permission. Failing
 * that, it compiles Check<task>.cpp with g++ into the same cache. Cached programs are named by a
 * hash of the file's path, size, modification time, inode and how the program was made; each is
 * built under a per-process name and then renamed into place. Failed compilations are remembered
 * for the life of the process.
 */
#include "judgers/external/checker_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include "judge/exec_routines.h"
#include "judgers/external/checker_files.h"
#include "judgers/external/testlib_verdict.h"
#include "judgers/support/output_files.h"
#include "platform/file_lookup.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"

namespace zelkor::judgers {
namespace {

enum class ProgramKind { kExecutable, kScript, kForeign, kNotAProgram };

// What the first bytes say: an ELF executable or a script can run here; a
// Windows program ("MZ") cannot.
ProgramKind KindOf(int fd) {
  char head[4] = {};
  // pread at offset 0 leaves the descriptor's position untouched; a file shorter than two bytes is
  // never a program.
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  if (got >= 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) return ProgramKind::kExecutable;
  if (got >= 2 && head[0] == '#' && head[1] == '!') return ProgramKind::kScript;
  if (got >= 2 && head[0] == 'M' && head[1] == 'Z') return ProgramKind::kForeign;
  return ProgramKind::kNotAProgram;
}

// The file's identity for the cache: a different path, size or
// modification time gives a different key.
std::string CacheKey(const std::string& path, const struct stat& info, const char* kind) {
  uint64_t hash = 1469598103934665603ULL;  // FNV-1a, 64 bits
  const auto mix = [&hash](const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ULL;
  };
  // The path is mixed with its terminating zero byte (size + 1), so the end of the path is marked
  // before the size bytes follow.
  mix(path.data(), path.size() + 1);
  mix(&info.st_size, sizeof info.st_size);
  mix(&info.st_mtim.tv_sec, sizeof info.st_mtim.tv_sec);
  mix(&info.st_mtim.tv_nsec, sizeof info.st_mtim.tv_nsec);
  mix(&info.st_ino, sizeof info.st_ino);
  // "g++" and "copy" give different keys, so a compiled program and a copied one never share a
  // name.
  mix(kind, std::strlen(kind));
  char text[32];
  // Sixteen hex digits, zero-padded, are always written, so every key has the same length.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Compilations that failed in this process, by cache key: the text to give.
std::map<std::string, std::string>& FailedCompilations() {
  // A function-local static is created on first use and lives until the process ends.
  static std::map<std::string, std::string> failed;
  return failed;
}

// stat follows links, so a link to an executable regular file also counts.
bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The private folder of compiled checkers, without the final '/'.
std::string CacheFolder() {
  std::string folder = CheckerScratchDir();
  // The last character is dropped here because NewPrivateFile appends a name directly to
  // CheckerScratchDir.
  folder.pop_back();
  return folder;
}

CheckerProgram Compile(const std::string& source, const struct stat& info,
                       const std::string& task_folder) {
  const std::string key = CacheKey(source, info, "g++");
  // A failure already seen for the same key returns the same text, without compiling again.
  if (const auto failed = FailedCompilations().find(key); failed != FailedCompilations().end()) {
    return {"", failed->second};
  }
  const std::string cache = CacheFolder();
  const std::string program = cache + "/" + key;
  // A program left by an earlier run, or by another grader, is reused without compiling again.
  if (IsExecutableFile(program)) return {program, ""};

  const std::string compiler = FindOnPath("g++");
  // For example, "/t/CheckSUM.cpp" gives "CheckSUM.cpp"; with no '/', rfind returns npos, npos + 1
  // wraps to 0, and the whole path is used.
  const std::string name = source.substr(source.rfind('/') + 1);
  if (compiler.empty()) {
    return {"", "Không dịch được chương trình chấm " + name + ": không tìm thấy g++"};
  }
  // Built under a name of this process and renamed into place when done, so
  // a grader running at the same time never runs half a program.
  const std::string partial = program + ".part-" + std::to_string(::getpid());
  // The compiler's output and errors both go to this fresh private file.
  const std::string log = NewPrivateFile(key + ".log-" + std::to_string(::getpid()));
  TExecEngine engine;
  // The -I option lets the source include headers that lie next to it in the task folder.
  engine.SetCmd(QuoteArgument(compiler) + " -std=gnu++17 -O2 -I" + QuoteArgument(task_folder) +
                " -o " + QuoteArgument(partial) + " " + QuoteArgument(source));
  engine.SetAppName(compiler);
  engine.SetWorkingDir(cache);
  engine.SetTimeLimit(kCheckerCompileTimeLimitMs);
  // With standard input taken from /dev/null, the compiler can never wait on input.
  engine.SetFileInp("/dev/null");
  engine.SetFileOut(log);
  engine.SetFileErr(log);
  engine.Execute();
  // All four steps must succeed, in this order; only then is the log removed and the cached
  // program returned.
  if (engine.ExitCode() == 0 && IsExecutableFile(partial) && ::chmod(partial.c_str(), 0700) == 0 &&
      ::rename(partial.c_str(), program.c_str()) == 0) {
    ::unlink(log.c_str());
    return {program, ""};
  }
  ::unlink(partial.c_str());
  // An exit code of -2 is reported as g++ running out of time. Otherwise the reason comes from the
  // start of the log, reading up to twice kMaxCheckerMessage bytes.
  std::string why = engine.ExitCode() == -2 ? "g++ chạy quá thời gian"
                                            : CheckerMessage(ReadStart(log, kMaxCheckerMessage * 2));
  // An empty log falls back to the engine's text for the exit code.
  if (why.empty()) why = CheckerMessage(engine.ExitCodeMsg());
  ::unlink(log.c_str());
  std::string text = "Không dịch được chương trình chấm " + name + ":\r\n" + why;
  // A changed source has a different size or modification time, and so a new key that escapes this
  // record.
  FailedCompilations()[key] = text;
  return {"", text};
}

// A runnable program without the execute permission: a copy that has it.
CheckerProgram ExecutableCopy(const std::string& path, int fd, const struct stat& info) {
  const std::string program = CacheFolder() + "/" + CacheKey(path, info, "copy");
  if (IsExecutableFile(program)) return {program, ""};
  const std::string partial = program + ".part-" + std::to_string(::getpid());
  // The bytes come from the descriptor that was already opened, so the file is not opened by its
  // path a second time.
  CopyFileContents(fd, partial, 0700);
  // If the rename fails, the partial file is removed before the error is thrown.
  if (::rename(partial.c_str(), program.c_str()) != 0) {
    const int err = errno;
    ::unlink(partial.c_str());
    throw std::runtime_error("Không chép được chương trình chấm: " + std::string(std::strerror(err)));
  }
  return {program, ""};
}

}  // namespace

std::string CheckerScratchDir() { return PrivateTempDir("checkers"); }

std::string NewPrivateFile(const std::string& name) {
  const std::string path = CheckerScratchDir() + name;
  ::unlink(path.c_str());
  // The old file was just removed, so O_EXCL and O_NOFOLLOW make the open fail, and this throw, if
  // anything reappears at the path. The descriptor is closed at once, and only the path is
  // returned.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::runtime_error("Không tạo được tệp " + path + ": " + std::strerror(errno));
  }
  ::close(fd);
  return path;
}

CheckerProgram PrepareChecker(const std::string& given_task_folder, const std::string& exam_name) {
  // The compiler runs in another folder: a relative folder would lose its
  // meaning there.
  const std::string task_folder = AbsolutePath(given_task_folder);
  const std::string base = "Check" + exam_name;
  bool foreign = false;
  // The plain name is tried before ".exe", and the first one that is runnable wins.
  for (const std::string& name : {base, base + ".exe"}) {
    OpenedFile file = OpenInFolder(task_folder, name, Trust::kJury);
    if (file.status != OpenedFile::Status::kOk) continue;
    const ProgramKind kind = KindOf(file.fd.get());
    // The foreign flag builds up over both names, but only matters when no source is found either.
    foreign = foreign || kind == ProgramKind::kForeign;
    if (kind != ProgramKind::kExecutable && kind != ProgramKind::kScript) continue;
    CheckerProgram program;
    // An executable file is used in place; otherwise a copy with the permission is made in the
    // cache.
    if (::access(file.path.c_str(), X_OK) == 0) {
      program = {file.path, ""};
    } else {
      struct stat info;
      // If fstat fails, the next name is tried instead of throwing.
      if (::fstat(file.fd.get(), &info) != 0) continue;
      program = ExecutableCopy(file.path, file.fd.get(), info);
    }
    program.script = kind == ProgramKind::kScript;
    return program;
  }
  // The source is tried only when neither program name is runnable.
  OpenedFile source = OpenInFolder(task_folder, base + ".cpp", Trust::kJury);
  if (source.status == OpenedFile::Status::kOk) {
    struct stat info;
    if (::fstat(source.fd.get(), &info) != 0) {
      throw std::runtime_error("Không đọc được " + source.path + ": " + std::strerror(errno));
    }
    return Compile(source.path, info, task_folder);
  }
  // A Windows program gives its own message, with advice to supply the source, only when no source
  // exists.
  if (foreign) {
    return {"", "Chương trình chấm " + base + ".exe là chương trình Windows, không chạy được; "
                "hãy đặt mã nguồn " + base + ".cpp vào thư mục bài"};
  }
  return {"", "Không tìm thấy chương trình chấm " + base + " hoặc " + base +
                  ".cpp trong thư mục bài " + exam_name};
}

}  // namespace zelkor::judgers
