// Delete, copy and move of files and trees, their retries and the raising
// forms with the user's messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/path_parts.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Sets the immutable flag on a file or folder for the life of the object:
// then not even root can delete, rename or change it, nor create entries
// in it. It is the one failure that permission bits cannot give to root.
class Immutable {
 public:
  // Sets the flag as soon as the object is built. ok_ records whether that worked, and the flag is
  // cleared only in that case, so a guard that never took hold touches nothing.
  explicit Immutable(std::string path) : path_(std::move(path)) { ok_ = SetFlag(true); }
  ~Immutable() { Release(); }
  // Copying is deleted so that only one object ever clears the flag.
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;

  bool ok() const { return ok_; }
  // Tests call this to make the path deletable before the guard ends. The destructor's later call
  // then does nothing, because ok_ is false.
  void Release() {
    if (ok_) SetFlag(false);
    ok_ = false;
  }

 private:
  bool SetFlag(bool on) {
    // O_NONBLOCK keeps the open from waiting on a FIFO or device. Read-only access is enough for
    // the flag ioctls and also opens folders.
    int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // Reads the current attribute flags first, so only the immutable bit changes. Setting is
    // skipped if that read failed.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }

  std::string path_;
  bool ok_ = false;
};

// Setting the flag needs the CAP_LINUX_IMMUTABLE capability and a file system that supports it.
// Without them the test is skipped, not failed.
#define REQUIRE_IMMUTABLE(guard) \
  if (!(guard).ok()) GTEST_SKIP() << "the file system or the account cannot set the immutable flag"

// lstat reports a link itself rather than its target. The mask keeps the permission, setuid,
// setgid and sticky bits and drops the file type, so a 0640 file yields 0640.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A recursive listing of files and folders as relative names, such as sub and sub/deep.txt. A set
// makes the comparisons independent of order.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  for (const TFindData& d : FindFiles(dir, ffFiles | ffFolders | ffRecurse)) names.insert(d.Name);
  return names;
}

// Short retries, so that a failure path takes milliseconds; restored after.
class FileOpsTest : public ::testing::Test {
 protected:
  // Three attempts 1 ms apart, so the cases with an immutable file fail in milliseconds.
  void SetUp() override {
    TRetrySettings fast;
    fast.Attempts = 3;
    fast.Delay = fast.FailWait1 = fast.FailWait2 = std::chrono::milliseconds(1);
    fast.AskWatch = fast.AskWait1 = fast.AskWait2 = std::chrono::milliseconds(1);
    // SetRetrySettings returns the settings it replaced, and TearDown puts them back.
    saved_ = SetRetrySettings(fast);
  }
  // Also removes any ask handler, since a test's handler captures that test's local variables by
  // reference.
  void TearDown() override {
    (void)SetRetrySettings(saved_);
    (void)SetDeleteAskHandler(nullptr);
  }
  std::string P(const std::string& name) const { return dir_ / name; }

  TempDir dir_;
  TRetrySettings saved_;
};

// This is a plain TEST, and FileOpsTest restores the saved settings after each test, so the
// process-wide values checked below are still the defaults.
TEST(RetrySettings, DefaultsAreThirtyTriesAQuarterSecondApart) {
  TRetrySettings d;
  EXPECT_EQ(d.Attempts, 30);
  EXPECT_EQ(d.Delay, std::chrono::milliseconds(250));
  EXPECT_EQ(d.FailWait1, std::chrono::milliseconds(1000));
  EXPECT_EQ(d.FailWait2, std::chrono::milliseconds(5000));
  EXPECT_EQ(d.AskWatch, std::chrono::milliseconds(1000));
  EXPECT_EQ(d.AskWait1, std::chrono::milliseconds(1000));
  EXPECT_EQ(d.AskWait2, std::chrono::milliseconds(10000));
  // And the process starts with them.
  EXPECT_EQ(RetrySettings().Attempts, 30);
  EXPECT_EQ(RetrySettings().Delay, std::chrono::milliseconds(250));
}

// ---------------------------------------------------------------- delete

TEST_F(FileOpsTest, DeletesEveryKindOfEntry) {
  // Builds a read-only subtree (folder 0555, file 0444), a link inside the tree and one to a
  // folder outside it, and a dangling link.
  WriteFile(P("file"), "x");
  ASSERT_TRUE(ForceDirectories(P("empty")));
  WriteFile(P("tree/a"), "a");
  WriteFile(P("tree/ro/b"), "b");
  ASSERT_EQ(::chmod(P("tree/ro/b").c_str(), 0444), 0);
  ASSERT_EQ(::chmod(P("tree/ro").c_str(), 0555), 0);
  WriteFile(P("keep/target"), "t");
  ASSERT_EQ(::symlink(P("keep").c_str(), P("tree/link").c_str()), 0);
  ASSERT_EQ(::symlink(P("keep").c_str(), P("dirlink").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", P("dangling").c_str()), 0);

  // dirlink/ has a trailing slash, which names the folder the link points to. Only the link itself
  // may go, as the later check on keep/target confirms.
  for (const char* name : {"file", "empty", "tree", "dirlink/", "dangling"}) {
    EXPECT_TRUE(DeletePath(P(name))) << name;
    // The slash is stripped before checking, since with it the path would resolve through the
    // link.
    EXPECT_FALSE(PathExists(detail::StripTrailingSlashes(P(name)))) << name;
  }
  // Links were removed, never followed.
  EXPECT_EQ(ReadFile(P("keep/target")), "t");
}

TEST_F(FileOpsTest, MissingPathCountsAsDeletedButEmptyPathIsRefused) {
  // A missing path counts as deleted, even under a missing parent. An empty path is refused.
  EXPECT_TRUE(DeleteOnce(P("missing")));
  EXPECT_TRUE(DeletePath(P("missing/below")));
  EXPECT_FALSE(DeleteOnce(""));
  EXPECT_FALSE(DeletePath(""));
}

TEST(RootGuard, RecognisesEverySpellingOfTheRoot) {
  // DeleteOnce and DeletePath refuse what this recognises.
  for (const char* root : {"/", "//", "/..", "/./", "/tmp/.."}) EXPECT_TRUE(detail::IsRootFolder(root)) << root;
  for (const char* other : {"/tmp", "", "relative", "/missing"}) EXPECT_FALSE(detail::IsRootFolder(other)) << other;
}

TEST_F(FileOpsTest, DeletesATreeDeeperThanTheDescriptorLimit) {
  // A program can nest folders far deeper than a path can spell; the
  // delete must neither run out of descriptors nor give up.
  constexpr int kDepth = 3000;
  // Folders are made and opened relative to the previous descriptor, because a path 3000 levels
  // deep is longer than the system accepts.
  int fd = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::mkdirat(fd, "deep", 0755), 0);
  int cur = ::openat(fd, "deep", O_RDONLY | O_DIRECTORY);
  ::close(fd);
  // Each level closes its parent once the child is open, so at most two descriptors are open while
  // building.
  for (int i = 0; i < kDepth && cur >= 0; ++i) {
    ASSERT_EQ(::mkdirat(cur, "d", 0755), 0);
    int next = ::openat(cur, "d", O_RDONLY | O_DIRECTORY);
    ::close(cur);
    cur = next;
  }
  ASSERT_GE(cur, 0);
  // A file at the bottom means the deepest folder is not empty.
  int file = ::openat(cur, "bottom.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ::close(file);
  ::close(cur);

  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Only 64 descriptors are allowed during the delete, far fewer than the 3000 levels, so holding
  // one open per level would fail.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const bool deleted = DeletePath(P("deep"));
  // The limit is restored before any check, so a failed expectation cannot leave it low for later
  // tests.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(PathExists(P("deep")));
}

TEST_F(FileOpsTest, DeleteThatCannotSucceedGivesUpAndKeepsWhatItRemoved) {
  WriteFile(P("t/stuck"), "s");
  WriteFile(P("t/other"), "o");
  WriteFile(P("t/sub/more"), "m");
  Immutable guard(P("t/stuck"));
  REQUIRE_IMMUTABLE(guard);
  // Both calls report failure, DeletePath after its three quick attempts. Together they remove
  // everything else, leaving only stuck.
  EXPECT_FALSE(DeleteOnce(P("t")));
  EXPECT_FALSE(DeletePath(P("t")));
  EXPECT_EQ(Listing(P("t")), std::set<std::string>{"stuck"});
  // Once the flag is cleared, the same call finishes the job.
  guard.Release();
  EXPECT_TRUE(DeletePath(P("t")));
  EXPECT_FALSE(PathExists(P("t")));
}

// ---------------------------------------------------------------- copy

TEST_F(FileOpsTest, CopiesAFileKeepingContentModeAndTime) {
  WriteFile(P("src/a.txt"), "hello");
  ASSERT_EQ(::chmod(P("src/a.txt").c_str(), 0640), 0);
  // Access time 1000000000 s and modification time 1200000000 s plus 123000000 ns. The nanosecond
  // part would be lost if only whole seconds were copied.
  const struct timespec times[2] = {{1000000000, 0}, {1200000000, 123000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, P("src/a.txt").c_str(), times, 0), 0);
  ASSERT_TRUE(ForceDirectories(P("dst")));

  EXPECT_TRUE(CopyPath(P("src/a.txt"), P("dst")));
  // The second copy goes to a destination with a trailing slash and takes the new name b.txt.
  EXPECT_TRUE(CopyPath(P("src/a.txt"), P("dst") + "/", "b.txt"));
  for (const char* copy : {"dst/a.txt", "dst/b.txt"}) {
    EXPECT_EQ(ReadFile(P(copy)), "hello") << copy;
    EXPECT_EQ(ModeOf(P(copy)), 0640u) << copy;
    struct stat st;
    ASSERT_EQ(::stat(P(copy).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123000000);
  }
  EXPECT_EQ(ReadFile(P("src/a.txt")), "hello");
  // Exactly the two copies are in dst, so nothing else was left behind during copying.
  EXPECT_EQ(Listing(P("dst")), (std::set<std::string>{"a.txt", "b.txt"})) << "no temporary leftovers";
}

struct ReplaceCase {
  const char* name;
  bool source_is_folder;
  bool target_is_folder;
};

class CopyReplaces : public FileOpsTest, public ::testing::WithParamInterface<ReplaceCase> {};

// The target dst/item is replaced whole, whatever its kind. For a folder source the listing must
// match exactly, so old.txt and oldsub are gone. An old file longer than the new one must leave no
// trailing bytes.
TEST_P(CopyReplaces, AnExistingTargetOfEitherKind) {
  const ReplaceCase& c = GetParam();
  if (c.source_is_folder) {
    WriteFile(P("src/item/new.txt"), "new");
    WriteFile(P("src/item/sub/deep.txt"), "deep");
  } else {
    WriteFile(P("src/item"), "new");
  }
  if (c.target_is_folder) {
    WriteFile(P("dst/item/old.txt"), "old");
    WriteFile(P("dst/item/oldsub/x"), "x");
  } else {
    WriteFile(P("dst/item"), "old content, longer than the new");
  }
  EXPECT_TRUE(CopyPath(P("src/item"), P("dst")));
  if (c.source_is_folder) {
    EXPECT_EQ(Listing(P("dst/item")), (std::set<std::string>{"new.txt", "sub", "sub/deep.txt"}));
    EXPECT_EQ(ReadFile(P("dst/item/sub/deep.txt")), "deep");
  } else {
    EXPECT_EQ(ReadFile(P("dst/item")), "new");
  }
  EXPECT_EQ(Listing(P("dst")).count("item"), 1u);
  EXPECT_TRUE(PathExists(P("src/item"))) << "a copy keeps its source";
}

// After the move only the source's content is at dst/item, and src/item is gone.
TEST_P(CopyReplaces, AnExistingTargetWhenMoving) {
  const ReplaceCase& c = GetParam();
  if (c.source_is_folder) WriteFile(P("src/item/new.txt"), "new");
  else WriteFile(P("src/item"), "new");
  if (c.target_is_folder) WriteFile(P("dst/item/old.txt"), "old");
  else WriteFile(P("dst/item"), "old");
  EXPECT_TRUE(MovePath(P("src/item"), P("dst")));
  EXPECT_FALSE(PathExists(P("src/item")));
  EXPECT_EQ(ReadFile(c.source_is_folder ? P("dst/item/new.txt") : P("dst/item")), "new");
  EXPECT_FALSE(PathExists(P("dst/item/old.txt")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopyReplaces,
                         ::testing::Values(ReplaceCase{"FileOverFile", false, false},
                                           ReplaceCase{"FileOverFolder", false, true},
                                           ReplaceCase{"FolderOverFolder", true, true},
                                           ReplaceCase{"FolderOverFile", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileOpsTest, CopiesLinksAsLinks) {
  WriteFile(P("secret"), "not for the room");
  ASSERT_TRUE(ForceDirectories(P("src")));
  ASSERT_TRUE(ForceDirectories(P("room")));
  ASSERT_EQ(::symlink(P("secret").c_str(), P("src/prog").c_str()), 0);
  // src/prog links to an absolute path. The copy is a link with the same target text, so secret's
  // content is never copied into the room.
  EXPECT_TRUE(CopyPath(P("src/prog"), P("room")));
  char target[4096] = {};
  ASSERT_GT(::readlink(P("room/prog").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), P("secret"));
}

TEST_F(FileOpsTest, NeverWritesThroughALinkAtTheTarget) {
  // A link planted under the target name is replaced, not written through.
  WriteFile(P("victim"), "precious");
  WriteFile(P("src/input.txt"), "data");
  ASSERT_TRUE(ForceDirectories(P("room")));
  // room/input.txt already links to victim. After the copy it is a regular file holding data, and
  // victim keeps its content.
  ASSERT_EQ(::symlink(P("victim").c_str(), P("room/input.txt").c_str()), 0);
  EXPECT_TRUE(CopyPath(P("src/input.txt"), P("room")));
  EXPECT_EQ(ReadFile(P("victim")), "precious");
  struct stat st;
  ASSERT_EQ(::lstat(P("room/input.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(P("room/input.txt")), "data");
}

TEST_F(FileOpsTest, CopyOntoItselfKeepsTheFile) {
  WriteFile(P("a.txt"), "same");
  // For both copy and move, source and target are the same path a.txt, and the file must keep its
  // content.
  EXPECT_TRUE(CopyPath(P("a.txt"), dir_.path().string()));
  EXPECT_TRUE(MovePath(P("a.txt"), dir_.path().string()));
  EXPECT_EQ(ReadFile(P("a.txt")), "same");
}

TEST_F(FileOpsTest, RefusesToCopyAFolderIntoItself) {
  WriteFile(P("t/f"), "f");
  ASSERT_TRUE(ForceDirectories(P("t/sub")));
  // Copying t into its own subfolder, or onto itself, is refused in both cases, and t keeps its
  // listing.
  EXPECT_FALSE(CopyPath(P("t"), P("t/sub")));
  EXPECT_FALSE(CopyPath(P("t"), P("t")));
  EXPECT_EQ(Listing(P("t")), (std::set<std::string>{"f", "sub"}));
}

TEST_F(FileOpsTest, NeverDeletesATargetThatHoldsTheSource) {
  // Target dst/a is a folder holding the source dst/a/b.
  WriteFile(P("a/b/f"), "f");
  // Copying or moving a/b to the test folder under the name a: the target a holds the source, so
  // replacing the target would destroy it. Both calls refuse.
  EXPECT_FALSE(CopyOnce(P("a/b"), dir_.path().string(), "a"));
  EXPECT_FALSE(MoveOnce(P("a/b"), dir_.path().string(), "a"));
  EXPECT_EQ(ReadFile(P("a/b/f")), "f");
}

TEST_F(FileOpsTest, PipesAreRefusedWithoutHangingOrLeftovers) {
  WriteFile(P("src/t/a"), "a");
  // A FIFO: opening it for reading waits for a writer. The whole copy fails, and dst stays empty
  // with no partial t left in it.
  ASSERT_EQ(::mkfifo(P("src/t/pipe").c_str(), 0644), 0);
  ASSERT_TRUE(ForceDirectories(P("dst")));
  EXPECT_FALSE(CopyPath(P("src/t"), P("dst")));
  EXPECT_TRUE(Listing(P("dst")).empty());
}

struct BadCopyCase {
  const char* source;  // below the test folder; "" stays empty
  const char* dest;
  const char* new_name;
};

class BadCopyInput : public FileOpsTest, public ::testing::WithParamInterface<BadCopyCase> {
 protected:
  void SetUp() override {
    FileOpsTest::SetUp();
    WriteFile(P("src/a"), "a");
    WriteFile(P("afile"), "x");
    ASSERT_TRUE(ForceDirectories(P("dst")));
  }
  // Empty strings stay empty instead of becoming the test folder, so an empty source or
  // destination reaches the call as given.
  std::string Arg(const char* s) const { return *s ? P(s) : std::string(); }
};

TEST_P(BadCopyInput, FailsCleanly) {
  const BadCopyCase& c = GetParam();
  EXPECT_FALSE(CopyPath(Arg(c.source), Arg(c.dest), c.new_name));
  EXPECT_FALSE(MovePath(Arg(c.source), Arg(c.dest), c.new_name));
  // Neither call may leave anything in dst or change the source.
  EXPECT_TRUE(Listing(P("dst")).empty());
  EXPECT_EQ(ReadFile(P("src/a")), "a");
}

// Covers a missing or empty source, a missing destination, a destination that is a file, an empty
// destination, and new names that are not a single plain name.
INSTANTIATE_TEST_SUITE_P(Cases, BadCopyInput,
                         ::testing::Values(BadCopyCase{"src/missing", "dst", ""},
                                           BadCopyCase{"", "dst", ""},
                                           BadCopyCase{"src/a", "missing", ""},
                                           BadCopyCase{"src/a", "afile", ""},
                                           BadCopyCase{"src/a", "", ""},
                                           BadCopyCase{"src/a", "dst", "x/y"},
                                           BadCopyCase{"src/a", "dst", ".."},
                                           BadCopyCase{"src/a", "dst", "."}));

// ---------------------------------------------------------------- move

TEST_F(FileOpsTest, MoveGivesAReadOnlyTreeNormalAttributes) {
  WriteFile(P("src/t/ro.txt"), "r");
  ASSERT_EQ(::chmod(P("src/t/ro.txt").c_str(), 0444), 0);
  ASSERT_TRUE(ForceDirectories(P("dst")));
  // Moves the tree under a new name, and ro.txt must end with mode 0644 instead of 0444.
  EXPECT_TRUE(MovePath(P("src/t"), P("dst"), "renamed"));
  EXPECT_FALSE(PathExists(P("src/t")));
  EXPECT_EQ(ReadFile(P("dst/renamed/ro.txt")), "r");
  EXPECT_EQ(ModeOf(P("dst/renamed/ro.txt")), 0644u);
}

TEST_F(FileOpsTest, MovingOntoAnotherLinkOfTheSameFileLeavesOnlyTheTarget) {
  WriteFile(P("a"), "shared");
  // a and b are two names of one file. POSIX rename does nothing when both names refer to the same
  // file, yet the move must leave only b.
  ASSERT_EQ(::link(P("a").c_str(), P("b").c_str()), 0);
  EXPECT_TRUE(MoveOnce(P("a"), dir_.path().string(), "b"));
  EXPECT_FALSE(PathExists(P("a")));
  EXPECT_EQ(ReadFile(P("b")), "shared");
}

// A folder on another file system (tmpfs), removed with everything in it.
class ShmDir {
 public:
  ShmDir() {
    // mkdtemp fills in the X's. On failure path_ stays empty, and the test using it is skipped.
    char pattern[] = "/dev/shm/zelkor-test-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
  }
  ~ShmDir() {
    // Removes the folder with anything still in it.
    if (!path_.empty()) (void)DeleteOnce(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST_F(FileOpsTest, MovesATreeAcrossFileSystems) {
  ShmDir shm;
  if (shm.path().empty()) GTEST_SKIP() << "no /dev/shm";
  struct stat a, b;
  ASSERT_EQ(::stat(shm.path().c_str(), &a), 0);
  ASSERT_EQ(::stat(dir_.path().c_str(), &b), 0);
  // If both folders are on one device the move is a plain rename, not the path across file systems
  // that this test covers.
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same file system";
  WriteFile(shm.path() + "/t/f", "content");
  WriteFile(shm.path() + "/t/sub/g", "g");
  // The existing t in the target, holding old, must be replaced: afterwards the listing holds only
  // the moved entries.
  WriteFile(P("t/old"), "old");
  EXPECT_TRUE(MovePath(shm.path() + "/t", dir_.path().string()));
  EXPECT_FALSE(PathExists(shm.path() + "/t"));
  EXPECT_EQ(Listing(P("t")), (std::set<std::string>{"f", "sub", "sub/g"}));
  EXPECT_EQ(ReadFile(P("t/sub/g")), "g");
}

TEST_F(FileOpsTest, MoveOfAnImmutableFileFails) {
  WriteFile(P("src/f"), "f");
  ASSERT_TRUE(ForceDirectories(P("dst")));
  // The immutable source can be neither renamed nor removed. The move fails, the source stays and
  // nothing is left in dst.
  Immutable guard(P("src/f"));
  REQUIRE_IMMUTABLE(guard);
  EXPECT_FALSE(MovePath(P("src/f"), P("dst")));
  EXPECT_TRUE(PathExists(P("src/f")));
  EXPECT_TRUE(Listing(P("dst")).empty());
}

// ---------------------------------------------------------------- raising forms

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// Each message quotes the source and destination. The forms given a new name add it, quoted,
// before the closing request to check.
TEST_F(FileOpsTest, RaisingFormsCarryTheUsersMessages) {
  const std::string src = P("missing.cpp"), dst = P("room");
  EXPECT_EQ(ErrorOf([&] { CopyFileOrFail(src, dst); }),
            "Không thể chép \"" + src + "\" vào \"" + dst + "\". Hãy kiểm tra lại!");
  EXPECT_EQ(ErrorOf([&] { CopyFileOrFail(src, dst, "BAI1.cpp"); }),
            "Không thể chép \"" + src + "\" vào \"" + dst + "\" với tên mới \"BAI1.cpp\". Hãy kiểm tra lại!");
  EXPECT_EQ(ErrorOf([&] { MoveFileOrFail(src, dst); }),
            "Không thể chuyển \"" + src + "\" vào \"" + dst + "\". Hãy kiểm tra lại!");
  EXPECT_EQ(ErrorOf([&] { MoveFileOrFail(src, dst, "BAI1.cpp"); }),
            "Không thể chuyển \"" + src + "\" vào \"" + dst + "\" với tên mới \"BAI1.cpp\". Hãy kiểm tra lại!");
}

TEST_F(FileOpsTest, RaisingFormsCreateTheDestinationFolder) {
  WriteFile(P("src/a.inp"), "input");
  // Missing destination folders, three levels here, are created before the copy or move.
  CopyFileOrFail(P("src/a.inp"), P("new/deeper/room"));
  EXPECT_EQ(ReadFile(P("new/deeper/room/a.inp")), "input");
  MoveFileOrFail(P("src/a.inp"), P("other/place"), "b.inp");
  EXPECT_EQ(ReadFile(P("other/place/b.inp")), "input");
  EXPECT_FALSE(PathExists(P("src/a.inp")));
  // Both delete forms return normally when the path can be removed.
  DeleteOrFail(P("new"));
  EXPECT_FALSE(PathExists(P("new")));
  DeleteOrAsk(P("other"));
  EXPECT_FALSE(PathExists(P("other")));
}

// The start and end of the delete-failure message, with the path quoted between them. It is used
// both for the raised error and for the text handed to the ask handler.
const char kCannotDeletePrefix[] = "Không thể xóa thư mục/tập tin: \"";
const char kCannotDeleteSuffix[] = "\", hãy thử lại hoặc xóa thư mục này bằng tay rồi tiếp tục";

TEST_F(FileOpsTest, DeleteOrFailRaisesWhenThePathStays) {
  WriteFile(P("room/prog"), "p");
  Immutable guard(P("room/prog"));
  REQUIRE_IMMUTABLE(guard);
  // The immutable file keeps room in place through the quick retries, so DeleteOrFail raises the
  // message naming room.
  EXPECT_EQ(ErrorOf([&] { DeleteOrFail(P("room")); }), kCannotDeletePrefix + P("room") + kCannotDeleteSuffix);
}

TEST_F(FileOpsTest, DeleteOrAskWithoutAnyoneToAskGivesUp) {
  WriteFile(P("room/prog"), "p");
  Immutable guard(P("room/prog"));
  REQUIRE_IMMUTABLE(guard);
  // TearDown clears the handler after each test, so none is set here. With no one to ask,
  // DeleteOrAsk raises the user-cancel error.
  EXPECT_EQ(ErrorOf([&] { DeleteOrAsk(P("room")); }), "Người sử dụng hủy lệnh");
}

TEST_F(FileOpsTest, DeleteOrAskAsksUntilTheUserGivesUp) {
  WriteFile(P("room/prog"), "p");
  Immutable guard(P("room/prog"));
  REQUIRE_IMMUTABLE(guard);
  std::vector<std::string> asked;
  (void)SetDeleteAskHandler([&](const std::string& message) {
    asked.push_back(message);
    return asked.size() < 2;  // Retry once, then Abort
  });
  EXPECT_EQ(ErrorOf([&] { DeleteOrAsk(P("room")); }), "Người sử dụng hủy lệnh");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], kCannotDeletePrefix + P("room") + kCannotDeleteSuffix);
  EXPECT_TRUE(PathExists(P("room/prog")));
}

TEST_F(FileOpsTest, DeleteOrAskSucceedsOnRetryOnceTheCauseIsGone) {
  WriteFile(P("room/prog"), "p");
  Immutable guard(P("room/prog"));
  REQUIRE_IMMUTABLE(guard);
  int asked = 0;
  (void)SetDeleteAskHandler([&](const std::string&) {
    ++asked;
    guard.Release();  // the user closed the program that held the file
    return true;
  });
  EXPECT_EQ(ErrorOf([&] { DeleteOrAsk(P("room")); }), "(no error)");
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(PathExists(P("room")));
}

}  // namespace
}  // namespace zelkor
