/*
 * Helpers of the external-checker evaluator that deal with files and command lines: quoting one
 * argument, reading the start of a file, copying from an open descriptor into a new file, and
 * choosing a test's input file. Every open uses O_NOFOLLOW, so a symbolic link as the last part of
 * the path makes the open fail.
 */
#include "judgers/external/checker_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "judgers/support/output_files.h"
#include "judgers/support/unique_fd.h"
#include "platform/write_all.h"

namespace zelkor::judgers {

std::string QuoteArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (const char c : argument) {
    // For example, a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// Reads until limit bytes, end of file or an error, whichever comes first. The buffer is then cut
// to the bytes read, so a 10-byte file read with limit 100 gives 10 bytes.
std::string ReadStart(const std::string& path, size_t limit) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return {};
  std::string bytes(limit, '\0');
  size_t done = 0;
  while (done < limit) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, limit - done);
    // A read cut short by a signal is simply retried.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

void CopyFileContents(int fd, const std::string& path, unsigned mode) {
  const auto fail = [&path](const char* what) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
  };
  // An existing file is truncated, and `mode` applies only when the file is newly created.
  const UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                            static_cast<mode_t>(mode)));
  if (!out.valid()) fail("Không tạo được tệp");
  char buffer[1 << 16];
  off_t offset = 0;
  for (;;) {
    // pread reads from an explicit offset starting at 0, so the copy begins at the first byte
    // whatever fd's position, and that position is left unchanged.
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) fail("Không đọc được tệp để chép sang");
    if (got == 0) break;
    offset += got;
    if (!WriteAll(out.get(), std::string_view(buffer, static_cast<size_t>(got)))) {
      fail("Không ghi được tệp");
    }
  }
}

std::string PickInputFile(const std::string& test_folder,
                          const std::vector<std::string>& output_names,
                          const std::string& exam_name) {
  std::vector<std::string> inputs;
  std::error_code error;
  std::filesystem::directory_iterator it(test_folder, error);
  // Any error ends the listing without a message; a folder that cannot be read yields no
  // candidates and so an empty result.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code kind_error;
    // An entry whose type cannot be read is treated as not a regular file and skipped.
    if (!it->is_regular_file(kind_error)) continue;
    const std::string name = it->path().filename().string();
    const bool is_output = std::any_of(output_names.begin(), output_names.end(),
                                       [&](const std::string& out) {
                                         return SameNameIgnoringCase(out, name);
                                       });
    if (!is_output) inputs.push_back(name);
  }
  if (inputs.empty()) return {};
  // Byte order puts upper case first, so "B.INP" comes before "a.txt".
  std::sort(inputs.begin(), inputs.end());
  std::string chosen = inputs.front();
  // A single candidate is used whatever its name. Among several, the last that matches <task>.INP
  // wins: for task SUM with "data.txt" and "sum.inp", "sum.inp" is chosen.
  if (inputs.size() > 1) {
    for (const std::string& name : inputs) {
      if (SameNameIgnoringCase(name, exam_name + ".INP")) chosen = name;
    }
  }
  return test_folder + "/" + chosen;
}

}  // namespace zelkor::judgers
