// Writing whole buffers, and the temporary files that replaced files are
// written to first.
#include "platform/write_all.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/temp_file.h"
#include "platform/unique_fd.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A pipe far smaller than the data: every write the kernel takes is partial.
TEST(WriteAllTest, WritesEverythingThroughPartialWrites) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  // F_SETPIPE_SZ shrinks the pipe buffer to about 4096 bytes. Each write call can then take at
  // most the pipe's free space from the 1 MiB buffer, so the test passes only if WriteAll keeps
  // writing the remainder after every short write.
  ASSERT_GT(::fcntl(writer.Get(), F_SETPIPE_SZ, 4096), 0);
  std::string data(1 << 20, '\0');
  // The byte pattern repeats every 251 bytes. Since 251 divides neither 4096 nor 1000, a chunk
  // lost or sent twice at a pipe or read boundary shifts the sequence and makes the final
  // comparison fail.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 % 251);

  std::string received;
  // The reader must run at the same time as the write; without it the writer blocks once the small
  // pipe is full and the test never finishes.
  std::thread drain([&] {
    char buffer[1000];  // smaller reads than the pipe holds
    for (ssize_t n; (n = ::read(reader.Get(), buffer, sizeof buffer)) > 0;)
      received.append(buffer, n);
  });
  const bool written = WriteAll(writer.Get(), data);
  // Closing the write end before the join lets read return 0 (end of file), which ends the drain
  // loop; joining first would wait forever.
  writer.Reset();
  drain.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(received, data);
}

TEST(WriteAllTest, FailureKeepsErrnoAndThrowsWithTheCallersText) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  // On Linux, writing to the read end of a pipe fails with EBADF. The next line checks that errno
  // still holds that code after WriteAll returns false.
  EXPECT_FALSE(WriteAll(reader.Get(), "x"));  // the reading end cannot be written
  EXPECT_EQ(errno, EBADF);
  try {
    // The thrown Error must carry ErrnoText built from exactly the caller's message and the errno
    // of the failed write.
    WriteAllOrThrow(reader.Get(), "x", "Không thể ghi tập tin \"a\"");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), ErrnoText("Không thể ghi tập tin \"a\"", EBADF));
  }
}

TEST(CreateTempBesideTest, MakesNewHiddenFilesInTheTargetsFolder) {
  TempDir dir;
  const fs::path target = dir.path() / "Kỳ thi.contest";
  testing::WriteFile(target, "old");
  TTempFile first = CreateTempBeside(target.string(), "cannot", 0640);
  TTempFile second = CreateTempBeside(target.string(), "cannot", 0640);

  EXPECT_NE(first.Path, second.Path);
  for (const TTempFile* temp : {&first, &second}) {
    const fs::path path(temp->Path);
    EXPECT_EQ(path.parent_path(), dir.path());
    const std::string name = path.filename().string();
    // rfind with position 0 is a starts-with test: the name must begin with a dot, the target's
    // full file name and another dot.
    EXPECT_EQ(name.rfind(".Kỳ thi.contest.", 0), 0u) << name;
    // The expected length is the prefix, 8 characters that differ per file, and the 4-character
    // ".tmp" suffix.
    EXPECT_EQ(name.size(), std::string(".Kỳ thi.contest.").size() + 8 + 4) << name;
    EXPECT_TRUE(name.ends_with(".tmp")) << name;
    struct stat st;
    ASSERT_EQ(::fstat(temp->Fd.Get(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // The process umask may clear further bits, so the test checks only that no permission outside
    // 0640 was granted.
    EXPECT_EQ(st.st_mode & 0777 & ~0640u, 0u);  // never more than asked for
    EXPECT_TRUE(WriteAll(temp->Fd.Get(), "new"));
  }
  EXPECT_EQ(testing::ReadFile(target), "old");
}

TEST(CreateTempBesideTest, TargetWithoutFolderUsesTheCurrentFolder) {
  TempDir dir;
  const fs::path before = fs::current_path();
  // The working folder is process-wide, so it is restored before any expectation runs.
  fs::current_path(dir.path());
  const TTempFile temp = CreateTempBeside("x.cfg", "cannot");
  fs::current_path(before);
  // A target without a folder gives a bare file name, relative to the working folder at creation
  // time, so existence is checked under dir.
  EXPECT_EQ(temp.Path.find('/'), std::string::npos) << temp.Path;
  EXPECT_TRUE(fs::exists(dir.path() / temp.Path));
}

TEST(CreateTempBesideTest, MissingFolderThrowsWithTheCallersText) {
  TempDir dir;
  try {
    (void)CreateTempBeside((dir.path() / "no such folder" / "x").string(), "Không thể tạo");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), ErrnoText("Không thể tạo", ENOENT));
  }
}

}  // namespace
}  // namespace zelkor
