// Paths, the folder walker, attributes, the lock probe and volumes.
#include "platform/file_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>

#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Returns the permission bits of the entry itself, including the setuid, setgid and sticky bits
// (mask 07777). lstat does not follow links, so a link reports its own mode and not its target's.
// A failed lstat is recorded as a test failure that names the path.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// ---------------------------------------------------------------- JoinPath

struct JoinCase {
  // One row of the table: JoinPath(dir, name) must give expected.
  const char* dir;
  const char* name;
  const char* expected;
};

class JoinPathTest : public ::testing::TestWithParam<JoinCase> {};

// Exactly one slash joins the two parts, whether or not dir already ends with one. An empty dir
// gives a name under '/', so "" and "b" give "/b". An empty name keeps the trailing slash, so "/a"
// and "" give "/a/".
TEST_P(JoinPathTest, InsertsOneSlash) {
  EXPECT_EQ(JoinPath(GetParam().dir, GetParam().name), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, JoinPathTest,
                         ::testing::Values(JoinCase{"/a", "b", "/a/b"}, JoinCase{"/a/", "b", "/a/b"},
                                           JoinCase{"/a", "", "/a/"}, JoinCase{"/a/", "", "/a/"},
                                           JoinCase{"", "b", "/b"}, JoinCase{"rel", "b/c", "rel/b/c"},
                                           // Only '/' separates: a backslash is part of a name.
                                           JoinCase{"a\\", "b", "a\\/b"}));

// AbsolutePath seen from a folder of the test.
TEST(AbsolutePath, JoinsRelativePathsToTheCurrentFolderAndDropsOnlyDots) {
  TempDir dir;
  // The current folder belongs to the whole process, so it is saved here and put back at the end;
  // otherwise later tests would resolve relative paths against a removed temporary folder.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // The folder is read back from the process rather than taken from dir.path(). The expected
  // values then match the form the process itself reports as its current folder.
  const std::string here = std::filesystem::current_path().string();
  // The table shows the rules. Single dots and doubled slashes go away. ".." stays as written, so
  // "a/../b" is not folded to "b". A trailing slash survives. An empty path stays empty instead of
  // becoming the current folder.
  const struct {
    std::string path, expected;
  } cases[] = {
      {"tasks", here + "/tasks"},
      {"./tasks/", here + "/tasks/"},
      {"a//b/./c", here + "/a/b/c"},
      {".", here},
      {"../x", here + "/../x"},
      {"a/../b", here + "/a/../b"},
      {"/usr//lib/./x/", "/usr/lib/x/"},
      {"/", "/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AbsolutePath(c.path), c.expected) << c.path;
  // EXPECT does not abort the test, so this restore runs even when a case fails.
  std::filesystem::current_path(before);
}

// ---------------------------------------------------------------- masks

struct MaskCase {
  // One row: whether MatchesMask(name, mask) is expected to hold.
  const char* name;
  const char* mask;
  bool matches;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, Matches) {
  EXPECT_EQ(MatchesMask(GetParam().name, GetParam().mask), GetParam().matches)
      << GetParam().name << " ~ " << GetParam().mask;
}

// Matching ignores case: "a.TXT" matches "*.txt" and ".class" matches ".CLASS". "*.*" also takes
// names with no dot. '?' is exactly one character, so "ab.txt" fails "?.txt". "*a*a*a*" needs
// three a's, so "aa" fails. '*' matches the empty name, but an empty mask matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskTest,
    ::testing::Values(MaskCase{"a.txt", "*", true}, MaskCase{"noext", "*.*", true},
                      MaskCase{"a.txt", "*.txt", true}, MaskCase{"a.TXT", "*.txt", true},
                      MaskCase{"a.txt.bak", "*.txt", false}, MaskCase{"a.txt", "?.txt", true},
                      MaskCase{"ab.txt", "?.txt", false}, MaskCase{"Main$Inner.class", "Main$*.CLASS", true},
                      MaskCase{"Main.class", "Main$*.CLASS", false},
                      // Square brackets are plain characters, as in submission names.
                      MaskCase{"x[an][BAI1].cpp", "*[an][bai1]*", true},
                      MaskCase{"xa.cpp", "*[an]*", false},
                      // '?' stands for one whole character, even a multi-byte one.
                      MaskCase{"bài.c", "b?i.c", true}, MaskCase{"bài.c", "b??i.c", false},
                      MaskCase{"aaa", "*a*a*a*", true}, MaskCase{"aa", "*a*a*a*", false},
                      MaskCase{"", "*", true}, MaskCase{"a", "", false}));

// ---------------------------------------------------------------- FindFiles

// root/
//   f.txt  x/  y/  link -> x
//   x/g.txt  x/z/  x/z/h.txt
//   y/k.dat  y/w/  y/w/m.txt
class FindFilesTest : public ::testing::Test {
 protected:
  // Builds the tree drawn above the class. Folders such as x/z are never made directly, so
  // WriteFile has to create missing parents. The link target "x" is relative, so it resolves
  // inside the root.
  void SetUp() override {
    WriteFile(dir_ / "f.txt", "12345");
    WriteFile(dir_ / "x/g.txt", "g");
    WriteFile(dir_ / "x/z/h.txt", "h");
    WriteFile(dir_ / "y/k.dat", "k");
    WriteFile(dir_ / "y/w/m.txt", "m");
    // ASSERT in SetUp stops the test, so no case runs against a tree without the link.
    ASSERT_EQ(::symlink("x", (dir_ / "link").c_str()), 0);
  }
  std::string Root() const { return dir_.path().string(); }

  // gtest builds a new fixture for each test, so every test walks a fresh tree.
  TempDir dir_;
};

// Collects the names into a set. Duplicates collapse, which is why the table test also compares
// sizes.
std::set<std::string> NamesOf(const std::vector<TFindData>& found) {
  std::set<std::string> names;
  for (const TFindData& d : found) names.insert(d.Name);
  return names;
}

// Counts slashes: "x/z/h.txt" is depth 2 and "f.txt" is depth 0. With full paths every depth rises
// by the same amount, so the order check still holds.
size_t Depth(const std::string& name) { return std::count(name.begin(), name.end(), '/'); }

// "x/z/h.txt" gives "x/z"; a top-level name such as "f.txt" gives the empty string.
std::string Parent(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

struct FindCase {
  unsigned options;
  const char* mask;
  std::set<std::string> expected;  // relative names; "@" stands for the root with '/'
};

// Lets gtest name a failing parameter by its options and mask instead of dumping the raw bytes of
// the struct, which include a std::set.
void PrintTo(const FindCase& c, std::ostream* os) { *os << "options " << c.options << ", mask " << c.mask; }

class FindFilesTable : public FindFilesTest, public ::testing::WithParamInterface<FindCase> {};

TEST_P(FindFilesTable, ReturnsTheRightEntriesBreadthFirst) {
  const FindCase& c = GetParam();
  std::vector<TFindData> found = FindFiles(Root(), c.options, c.mask);
  std::set<std::string> expected;
  // The table stores relative names. Under ffFullPaths each one is prefixed with the root and '/'
  // so it can be compared with what FindFiles returns.
  for (const std::string& e : c.expected)
    expected.insert((c.options & ffFullPaths) ? Root() + "/" + e : e);
  EXPECT_EQ(NamesOf(found), expected);
  EXPECT_EQ(found.size(), expected.size()) << "an entry was listed twice";
  // Breadth-first: depth never decreases, and each folder's entries come
  // together in one run.
  std::set<std::string> finished_parents;
  // A value that no parent can equal, so the first entry always opens a run. Inserting it into
  // finished_parents later does no harm.
  std::string current_parent = "\x01";
  for (size_t i = 0; i < found.size(); ++i) {
    if (i > 0) {
      EXPECT_LE(Depth(found[i - 1].Name), Depth(found[i].Name)) << found[i].Name;
    }
    std::string parent = Parent(found[i].Name);
    // When the parent changes, the new parent must not have had a run already. For example,
    // x/g.txt, then y/k.dat, then x/z fails, because "x" was finished when y began.
    if (parent != current_parent) {
      EXPECT_EQ(finished_parents.count(parent), 0u) << "entries of " << parent << " are split";
      finished_parents.insert(current_parent);
      current_parent = parent;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, FindFilesTable,
    ::testing::Values(
        // Sub-folders of a task folder; the link to a folder counts as one.
        FindCase{ffFolders, "*", {"x", "y", "link"}},
        FindCase{ffFiles, "*", {"f.txt"}},
        FindCase{ffFiles | ffRecurse, "*", {"f.txt", "x/g.txt", "x/z/h.txt", "y/k.dat", "y/w/m.txt"}},
        FindCase{ffFolders | ffRecurse, "*", {"x", "y", "link", "x/z", "y/w"}},
        FindCase{ffFiles | ffFolders | ffRecurse | ffFullPaths,
                 "*",
                 {"f.txt", "x", "y", "link", "x/g.txt", "x/z", "x/z/h.txt", "y/k.dat", "y/w", "y/w/m.txt"}},
        FindCase{ffFiles | ffFullPaths, "*", {"f.txt"}},
        // The mask applies to folders too: none of them matches, so the
        // walk goes no deeper.
        FindCase{ffFiles | ffRecurse, "*.txt", {"f.txt"}},
        FindCase{ffFiles, "F.TXT", {"f.txt"}},
        FindCase{ffFiles | ffFolders, "?", {"x", "y"}}));

TEST_F(FindFilesTest, TrailingSlashOnTheFolderChangesNothing) {
  // Relative names must not depend on the trailing slash. With full paths the slash is not
  // doubled, so the result is ".../f.txt" and not "...//f.txt".
  EXPECT_EQ(NamesOf(FindFiles(Root() + "/", ffFiles | ffRecurse)), NamesOf(FindFiles(Root(), ffFiles | ffRecurse)));
  EXPECT_EQ(NamesOf(FindFiles(Root() + "/", ffFiles | ffFullPaths)),
            std::set<std::string>{Root() + "/f.txt"});
}

TEST_F(FindFilesTest, RecordsCarrySizeAndAttributes) {
  // Removing every write bit is what must turn into faReadOnly. f.txt keeps its write bits and so
  // reports faNormal.
  ASSERT_EQ(::chmod((dir_ / "x/g.txt").c_str(), 0444), 0);
  std::vector<TFindData> found = FindFiles(Root(), ffFiles | ffFolders | ffRecurse);
  // A missing name is reported once and replaced by a default record. The checks after it then
  // fail instead of reading past the end.
  auto find = [&](const std::string& name) {
    auto it = std::find_if(found.begin(), found.end(), [&](const TFindData& d) { return d.Name == name; });
    EXPECT_NE(it, found.end()) << name;
    return it == found.end() ? TFindData{} : *it;
  };
  EXPECT_EQ(find("f.txt").Size, 5);
  EXPECT_EQ(find("f.txt").Attr, faNormal);
  EXPECT_EQ(find("x").Attr, faDirectory);
  EXPECT_TRUE(find("x").IsFolder());
  EXPECT_EQ(find("x/g.txt").Attr, faReadOnly);
  // The link is listed with its target's folder attribute plus faReparsePoint, which marks it as a
  // link.
  EXPECT_EQ(find("link").Attr, faDirectory | faReparsePoint);
}

TEST_F(FindFilesTest, TimesAreLocalDateTimes) {
  const char* old_tz = std::getenv("TZ");
  // The old value is copied now, because getenv's pointer may not stay valid after setenv.
  std::string saved = old_tz ? old_tz : "";
  ::setenv("TZ", "XYZ-7", 1);  // seven hours east of UTC, no daylight saving
  ::tzset();
  // 2019-08-17 03:30:00 UTC is 10:30 local: day 43694 after 1899-12-30,
  // plus 10.5 hours.
  const struct timespec times[2] = {{1566012600, 0}, {1566012600, 500000000}};
  // Sets the access time to exactly 03:30:00 UTC and the modification time half a second later.
  // With flags 0 the path is followed if it is a link.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "f.txt").c_str(), times, 0), 0);
  std::vector<TFindData> found = FindFiles(Root(), ffFiles);
  // TZ is restored before any ASSERT can return early, so a failure here cannot leave the process
  // in the wrong zone.
  if (old_tz) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
  ASSERT_EQ(found.size(), 1u);
  // One millisecond as a fraction of a day (86,400,000 ms). A tenth of that is the tolerance, so
  // half a second must survive the conversion.
  const double kMillisecond = 1.0 / 86400000;
  EXPECT_NEAR(found[0].LastAccessTime, 43694.0 + 10.5 / 24, kMillisecond / 10);
  // The extra 0.5 s is 0.5/3600 of an hour, added to the 10.5 hours before dividing by 24.
  EXPECT_NEAR(found[0].LastWriteTime, 43694.0 + (10.5 + 0.5 / 3600) / 24, kMillisecond / 10);
  // Creation time is not set by utimensat, so it can only be checked to be later than the day set
  // above.
  EXPECT_GT(found[0].CreationTime, 43694.0);  // written just now, long after
}

TEST_F(FindFilesTest, NeverDescendsThroughLinks) {
  for (const TFindData& d : FindFiles(Root(), ffFiles | ffFolders | ffRecurse))
    EXPECT_NE(d.Name.rfind("link/", 0), 0u) << d.Name;
}

TEST(FindFilesBadInput, GivesEmptyLists) {
  TempDir dir;
  WriteFile(dir / "file", "x");
  // An empty folder name, a missing folder, a plain file and an empty option set all yield an
  // empty list, never an error.
  EXPECT_TRUE(FindFiles("", ffFiles | ffFolders).empty()) << "an empty folder name must not list /";
  EXPECT_TRUE(FindFiles(dir / "missing", ffFiles | ffFolders | ffRecurse).empty());
  EXPECT_TRUE(FindFiles(dir / "file", ffFiles | ffFolders | ffRecurse).empty());
  EXPECT_TRUE(FindFiles(dir.path().string(), 0).empty());
}

TEST(FindFilesBadInput, UnreadableSubFolderContributesNothing) {
  // Mode 0 does not stop root, so the case means nothing there.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
  TempDir dir;
  WriteFile(dir / "open/a", "a");
  WriteFile(dir / "closed/b", "b");
  ASSERT_EQ(::chmod((dir / "closed").c_str(), 0), 0);
  // ffFolders is not set, so "closed" itself is not listed, and its file cannot be read.
  EXPECT_EQ(NamesOf(FindFiles(dir.path().string(), ffFiles | ffRecurse)), std::set<std::string>{"open/a"});
}

// ---------------------------------------------------------------- PathExists

TEST(PathExists, SeesEveryKindOfEntry) {
  TempDir dir;
  WriteFile(dir / "f", "");
  ASSERT_EQ(::symlink("nowhere", (dir / "dangling").c_str()), 0);
  // Entries are tested for themselves: a dangling link exists even though its target does not.
  // "f/below" fails because f is a file.
  EXPECT_TRUE(PathExists(dir / "f"));
  EXPECT_TRUE(PathExists(dir.path().string()));
  EXPECT_TRUE(PathExists(dir / "dangling"));
  EXPECT_FALSE(PathExists(dir / "missing"));
  EXPECT_FALSE(PathExists(dir / "f/below"));
  EXPECT_FALSE(PathExists(""));
}

TEST(ForceDirectories, CreatesMissingParents) {
  TempDir dir;
  // Doubled and trailing slashes are accepted, and every missing level is created.
  EXPECT_TRUE(ForceDirectories(dir / "a/b//c/"));
  EXPECT_TRUE(PathExists(dir / "a/b/c"));
  EXPECT_TRUE(ForceDirectories(dir / "a/b"));  // already there
  WriteFile(dir / "file", "");
  // A file already in the way fails, whether it is the target itself or one of its parents.
  EXPECT_FALSE(ForceDirectories(dir / "file"));
  EXPECT_FALSE(ForceDirectories(dir / "file/sub"));
  EXPECT_FALSE(ForceDirectories(""));
}

// ---------------------------------------------------------------- attributes

TEST(SetAttributesDeep, MakesATreeReadOnlyAndNormalAgain) {
  TempDir dir;
  WriteFile(dir / "t/a", "a");
  WriteFile(dir / "t/sub/b", "b");
  WriteFile(dir / "outside", "o");
  ASSERT_EQ(::chmod((dir / "outside").c_str(), 0644), 0);
  // The link is inside the tree but points outside it with an absolute path, so the walk must
  // change the link and not the file it reaches.
  ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "t/sub/link").c_str()), 0);

  EXPECT_TRUE(SetAttributesDeep(dir / "t", faReadOnly));
  for (const char* p : {"t", "t/a", "t/sub", "t/sub/b"})
    EXPECT_EQ(ModeOf(dir / p) & 0222, 0u) << p;
  EXPECT_EQ(ModeOf(dir / "outside"), 0644u) << "a link's target must not change";

  EXPECT_TRUE(SetAttributesDeep(dir / "t", faNormal));
  for (const char* p : {"t", "t/a", "t/sub", "t/sub/b"})
    EXPECT_NE(ModeOf(dir / p) & S_IWUSR, 0u) << p;
  // faNormal gives folders full owner rights. A folder left without read or execute bits could not
  // be listed or entered on a later walk.
  EXPECT_EQ(ModeOf(dir / "t/sub") & S_IRWXU, unsigned{S_IRWXU});
}

// Both folders start at mode 0, so the walk must open up each folder before it can read it.
// Afterwards the read-only file inside becomes 0644.
TEST(SetAttributesDeep, NormalReachesIntoClosedFolders) {
  TempDir dir;
  WriteFile(dir / "t/closed/inner/f", "f");
  ASSERT_EQ(::chmod((dir / "t/closed/inner/f").c_str(), 0444), 0);
  ASSERT_EQ(::chmod((dir / "t/closed/inner").c_str(), 0), 0);
  ASSERT_EQ(::chmod((dir / "t/closed").c_str(), 0), 0);
  EXPECT_TRUE(SetAttributesDeep(dir / "t", faNormal));
  EXPECT_EQ(ModeOf(dir / "t/closed") & S_IRWXU, unsigned{S_IRWXU});
  EXPECT_EQ(ModeOf(dir / "t/closed/inner") & S_IRWXU, unsigned{S_IRWXU});
  EXPECT_EQ(ModeOf(dir / "t/closed/inner/f"), 0644u);
}

TEST(SetAttributesDeep, SingleFileAndMissingPath) {
  TempDir dir;
  WriteFile(dir / "f", "");
  EXPECT_TRUE(SetAttributesDeep(dir / "f", faReadOnly));
  EXPECT_EQ(ModeOf(dir / "f") & 0222, 0u);
  // A missing path and an empty path both fail rather than count as nothing to do.
  EXPECT_FALSE(SetAttributesDeep(dir / "missing", faNormal));
  EXPECT_FALSE(SetAttributesDeep("", faNormal));
}

// ---------------------------------------------------------------- lock probe

TEST(IsFileLocked, FreeAndMissingFiles) {
  TempDir dir;
  WriteFile(dir / "free", "x");
  // A free file, a missing file and an empty name are not locked.
  EXPECT_FALSE(IsFileLocked(dir / "free", false));
  EXPECT_FALSE(IsFileLocked(dir / "missing", false));
  EXPECT_FALSE(IsFileLocked("", false));
  // A folder cannot be opened the way the probe opens files, and that failure is reported as
  // locked.
  EXPECT_TRUE(IsFileLocked(dir.path().string(), false)) << "a folder cannot be opened as a file";
}

TEST(IsFileLocked, SeesAFlockHeldElsewhere) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  // flock belongs to the open file description, so a lock taken through this descriptor conflicts
  // with the probe's own open in the same process.
  int holder = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  EXPECT_TRUE(IsFileLocked(dir / "f", false));
  ::close(holder);
  // Closing the only descriptor drops the flock, so the same file must now read as free.
  EXPECT_FALSE(IsFileLocked(dir / "f", false));
}

TEST(IsFileLocked, SeesARecordLockOfAnotherProcess) {
  TempDir dir;
  WriteFile(dir / "f", "x");
  // ready tells the parent whether the child got its lock. release keeps the child, and so its
  // lock, alive until the parent has probed.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  // fcntl record locks belong to a process and do not conflict with locks of the same process, so
  // the lock must be held by a child.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = ::open((dir / "f").c_str(), O_RDWR);
    // Zero start and zero length lock the whole file, however long it grows.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // 'y' only when both the open and the non-blocking lock succeed; anything else makes the
    // parent's ASSERT fail.
    char c = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(IsFileLocked(dir / "f", false));
  (void)!::write(release[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
  EXPECT_FALSE(IsFileLocked(dir / "f", false));
}

TEST(IsFileLocked, SeesARunningProgram) {
  // This test program is running: its file cannot be opened for writing.
  char self[4096] = {};
  // readlink does not add a terminator. The buffer is zeroed and one byte is held back, so the
  // path stays terminated.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  EXPECT_TRUE(IsFileLocked(self, false));
}

TEST(IsFileLocked, ReadOnlyFileKeepsOrLosesItsAttribute) {
  TempDir dir;
  WriteFile(dir / "ro", "x");
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0444), 0);
  // A read-only file is not counted as locked. keep_normal decides whether the probe puts back the
  // read-only mode or leaves the file writable.
  EXPECT_FALSE(IsFileLocked(dir / "ro", false));
  EXPECT_EQ(ModeOf(dir / "ro"), 0444u) << "restored when keep_normal is false";
  EXPECT_FALSE(IsFileLocked(dir / "ro", true));
  EXPECT_EQ(ModeOf(dir / "ro"), 0644u) << "left writable when keep_normal is true";
}

// ---------------------------------------------------------------- volumes

TEST(VolumeKeepsAcls, LocalFileSystemsDo) {
  TempDir dir;
  // A folder not yet created and an empty path are both answered with true, the same answer as a
  // real local folder.
  EXPECT_TRUE(VolumeKeepsAcls(dir.path().string()));
  EXPECT_TRUE(VolumeKeepsAcls(dir / "not/created/yet"));
  EXPECT_TRUE(VolumeKeepsAcls(""));
  // /dev/shm is only checked where it exists.
  if (PathExists("/dev/shm")) {
    EXPECT_TRUE(VolumeKeepsAcls("/dev/shm"));
  }
}

}  // namespace
}  // namespace zelkor
