// ZIP writing and reading under the contest file: complete-or-nothing
// saves, the stored form of entries, and unpacking that never leaves its
// folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/folder_list.h"
#include "common/zip_reader.h"
#include "common/zip_writer.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// What the central directory says about one entry.
struct TRawEntry {
  std::string name;
  // General-purpose flags from the central directory record.
  uint16_t flags = 0;
  uint16_t method = 0;
  // The same flags as read from the entry's local header.
  uint16_t local_flags = 0;
};

uint32_t Le32(const std::string& s, std::size_t p) {
  // Each byte is cast to uint8_t before shifting so that chars above 0x7F do not sign-extend. The
  // top byte is widened to uint32_t so the shift by 24 cannot overflow int. For example, bytes 50
  // 4B 01 02 give 0x02014b50.
  return static_cast<uint8_t>(s[p]) | static_cast<uint8_t>(s[p + 1]) << 8 |
         static_cast<uint8_t>(s[p + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[p + 3])) << 24;
}
uint16_t Le16(const std::string& s, std::size_t p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[p]) | static_cast<uint8_t>(s[p + 1]) << 8);
}

// Reads the central directory of a small archive without libzip, so that
// the test sees the bytes a foreign reader sees.
std::vector<TRawEntry> RawEntries(const std::string& file) {
  const std::string data = ReadFile(file);
  // The end-of-central-directory record sits near the end of the file, so it is searched for from
  // the back. At +10 it holds the total entry count and at +16 the offset where the central
  // directory starts.
  std::size_t end = data.rfind(std::string("PK\x05\x06", 4));
  EXPECT_NE(end, std::string::npos);
  std::vector<TRawEntry> entries;
  std::size_t p = Le32(data, end + 16);
  for (uint16_t i = 0; i < Le16(data, end + 10); ++i) {
    // Each central directory record must start with its own signature, or the offsets read below
    // are meaningless.
    EXPECT_EQ(Le32(data, p), 0x02014b50u);
    TRawEntry e;
    // Fixed record offsets: +8 flags, +10 method, +28/+30/+32 lengths of name, extra field and
    // comment, +42 offset of the local header, and +46 the start of the name.
    e.flags = Le16(data, p + 8);
    e.method = Le16(data, p + 10);
    e.name = data.substr(p + 46, Le16(data, p + 28));
    // The flags in a local header are at +6, so the test sees both copies a reader might consult.
    e.local_flags = Le16(data, Le32(data, p + 42) + 6);
    entries.push_back(e);
    // Step over the 46 fixed bytes and the three variable-length fields to reach the next record.
    p += 46 + Le16(data, p + 28) + Le16(data, p + 30) + Le16(data, p + 32);
  }
  return entries;
}

std::vector<std::string> FolderContents(const fs::path& dir) {
  std::vector<std::string> names;
  // Directory iteration order is unspecified, so the names are sorted to make listings comparable.
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(entry.path(), dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

class ZipArchiveTest : public ::testing::Test {
 protected:
  std::string Archive() const { return dir_ / "c.contest"; }

  void MakeSources() {
    WriteFile(dir_ / "src/a.txt", "alpha");
    // At 100000 bytes, b.txt gives the damaged-archive test a sizeable entry to corrupt.
    WriteFile(dir_ / "src/sub/b.txt", std::string(100000, 'b'));
    WriteFile(dir_ / "src/Nguyễn.cpp", "int main(){}");
  }

  // An archive with three files from disk and one generated entry.
  void WriteArchive() {
    TZipWriter writer(Archive());
    writer.SetComment("Contest created on today");
    writer.AddFile("Tasks/a.txt", dir_ / "src/a.txt");
    writer.AddFile("Tasks/sub/b.txt", dir_ / "src/sub/b.txt");
    writer.AddFile("Contestants/Nguyễn/BAI1.cpp", dir_ / "src/Nguyễn.cpp");
    writer.AddData("Tasks.config", "generated");
    // nullptr means no progress hook is called.
    ASSERT_TRUE(writer.Commit(nullptr));
  }

  void WriteSample() {
    MakeSources();
    WriteArchive();
  }

  TempDir dir_;
};

TEST_F(ZipArchiveTest, RoundTripKeepsOrderBytesTimesAndComment) {
  MakeSources();
  const struct timespec old_times[2] = {{1600000000, 0}, {1600000000, 0}};
  // Backdating a.txt makes the round trip check the stored modification time rather than just a
  // recent one.
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ / "src/a.txt").c_str(), old_times, 0), 0);
  WriteArchive();

  TZipReader reader(Archive());
  EXPECT_EQ(reader.Names(), (std::vector<std::string>{"Tasks/a.txt", "Tasks/sub/b.txt",
                                                      "Contestants/Nguyễn/BAI1.cpp", "Tasks.config"}));
  fs::create_directory(dir_.path() / "out");
  std::vector<std::string> announced;
  // The hook gets each entry's index and name; returning true lets extraction go on.
  ASSERT_TRUE(reader.ExtractAll(dir_ / "out", [&](std::size_t i, const std::string& name) {
    announced.push_back(std::to_string(i) + ":" + name);
    return true;
  }));
  EXPECT_EQ(announced.front(), "0:Tasks/a.txt");
  EXPECT_EQ(announced.back(), "3:Tasks.config");
  EXPECT_EQ(ReadFile(dir_ / "out/Tasks/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(dir_ / "out/Tasks/sub/b.txt"), std::string(100000, 'b'));
  EXPECT_EQ(ReadFile(dir_ / "out/Contestants/Nguyễn/BAI1.cpp"), "int main(){}");
  EXPECT_EQ(ReadFile(dir_ / "out/Tasks.config"), "generated");

  struct stat st;
  ASSERT_EQ(::stat((dir_ / "out/Tasks/a.txt").c_str(), &st), 0);
  // ZIP times have a resolution of two seconds.
  EXPECT_LE(std::abs(st.st_mtime - 1600000000), 2);

  int code = 0;
  // The comment is read with libzip directly, independently of TZipReader.
  zip_t* za = zip_open(Archive().c_str(), ZIP_RDONLY, &code);
  ASSERT_NE(za, nullptr);
  EXPECT_STREQ(zip_get_archive_comment(za, nullptr, 0), "Contest created on today");
  zip_discard(za);
}

TEST_F(ZipArchiveTest, EveryEntryIsDeflatedAndFlaggedUtf8InBothHeaders) {
  WriteFile(dir_ / "empty.txt", "");
  {
    TZipWriter writer(Archive());
    writer.AddFile("Tasks/empty.txt", dir_ / "empty.txt");
    writer.AddData("Tasks.config", "x");
    writer.AddData("Contestants/Trần/a.pas", "begin end.");
    ASSERT_TRUE(writer.Commit(nullptr));
  }
  const std::vector<TRawEntry> entries = RawEntries(Archive());
  ASSERT_EQ(entries.size(), 3u);
  for (const TRawEntry& e : entries) {
    SCOPED_TRACE(e.name);
    // Method 8 is deflate, used even for the empty file. Flag bit 0x0800 marks the name as UTF-8
    // and must be set in both headers.
    EXPECT_EQ(e.method, 8);
    EXPECT_TRUE(e.flags & 0x0800);
    EXPECT_TRUE(e.local_flags & 0x0800);
  }
  EXPECT_EQ(entries[2].name, "Contestants/Trần/a.pas");
}

TEST_F(ZipArchiveTest, ArchiveWithoutEntriesIsStillAnArchive) {
  {
    TZipWriter writer(Archive());
    writer.SetComment("empty");
    ASSERT_TRUE(writer.Commit(nullptr));
  }
  TZipReader reader(Archive());
  // A save with no entries must still produce a file the reader opens, with a count of zero.
  EXPECT_EQ(reader.Count(), 0u);
}

// The three ways a save can end early; in each the old file must survive
// byte for byte and nothing else may be left in its folder.
enum class EndEarly { kCancel, kFileVanishes, kDropWriter };

class InterruptedSaveTest : public ZipArchiveTest, public ::testing::WithParamInterface<EndEarly> {};

// For each parameter, a good archive exists first and a second save to the same path is cut short:
// the hook cancels at entry 1, the hook deletes entry 1's source, or the writer is destroyed
// uncommitted.
TEST_P(InterruptedSaveTest, LeavesOldFileAndNoTemporaryFile) {
  WriteSample();
  const std::string before = ReadFile(Archive());
  const std::vector<std::string> folder_before = FolderContents(dir_.path());

  WriteFile(dir_ / "src/gone.txt", "soon gone");
  {
    TZipWriter writer(Archive());
    writer.AddFile("Tasks/a.txt", dir_ / "src/a.txt");
    writer.AddFile("Tasks/gone.txt", dir_ / "src/gone.txt");
    writer.AddData("Tasks.config", "generated");
    // The kFileVanishes case expects failure after the hook deletes the source at index 1. That
    // holds only if the file is read after its hook call.
    auto hook = [&](std::size_t index, const std::string&) {
      if (index != 1) return true;
      if (GetParam() == EndEarly::kCancel) return false;
      fs::remove(dir_ / "src/gone.txt");
      return true;
    };
    switch (GetParam()) {
      case EndEarly::kCancel:
        EXPECT_FALSE(writer.Commit(hook));
        break;
      case EndEarly::kFileVanishes:
        try {
          (void)writer.Commit(hook);
          ADD_FAILURE() << "a save whose file vanished must fail";
        } catch (const Error& e) {
          // The error must name the vanished file.
          EXPECT_NE(std::string(e.what()).find("gone.txt"), std::string::npos) << e.what();
        }
        break;
      case EndEarly::kDropWriter:
        break;  // the writer goes without Commit
    }
  }
  fs::remove(dir_ / "src/gone.txt");
  EXPECT_EQ(ReadFile(Archive()), before);
  EXPECT_EQ(FolderContents(dir_.path()), folder_before);
}

INSTANTIATE_TEST_SUITE_P(Ways, InterruptedSaveTest,
                         ::testing::Values(EndEarly::kCancel, EndEarly::kFileVanishes,
                                           EndEarly::kDropWriter));

TEST_F(ZipArchiveTest, SaveOverOldFileKeepsItsPermissions) {
  WriteSample();
  // The second save replaces a file whose mode was changed, and the new file must keep 0640; the
  // 07777 mask also catches special bits.
  ASSERT_EQ(::chmod(Archive().c_str(), 0640), 0);
  WriteSample();
  struct stat st;
  ASSERT_EQ(::stat(Archive().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ZipArchiveTest, ForeignMissingAndDamagedFilesAreErrors) {
  WriteFile(dir_ / "foreign.contest", "This is not an archive at all, just text.\n");
  EXPECT_THROW(TZipReader(dir_ / "foreign.contest"), Error);
  EXPECT_THROW(TZipReader(dir_ / "missing.contest"), Error);

  WriteSample();
  const std::string good = ReadFile(Archive());
  // Cut short: the end record is gone.
  WriteFile(dir_ / "short.contest", good.substr(0, good.size() / 2));
  EXPECT_THROW(TZipReader(dir_ / "short.contest"), Error);

  // Damaged data inside the big entry: opening works, extracting fails.
  std::string damaged = good;
  // The name's first occurrence is in the local header, which precedes that entry's data. Flipping
  // bytes just past it damages the entry while the central directory at the end stays readable.
  const std::size_t data_at = damaged.find("Tasks/sub/b.txt") + 20;
  for (std::size_t i = 0; i < 16; ++i) damaged[data_at + i] = static_cast<char>(damaged[data_at + i] ^ 0x5A);
  WriteFile(dir_ / "damaged.contest", damaged);
  TZipReader reader(dir_ / "damaged.contest");
  fs::create_directory(dir_.path() / "out");
  EXPECT_THROW((void)reader.ExtractAll(dir_ / "out", nullptr), Error);
}

TEST_F(ZipArchiveTest, CancelDuringExtractionStopsBeforeTheEntry) {
  WriteSample();
  TZipReader reader(Archive());
  fs::create_directory(dir_.path() / "out");
  // The hook refuses index 2, so entries 0 and 1 are written and "Contestants/…" is not started.
  EXPECT_FALSE(reader.ExtractAll(dir_ / "out", [](std::size_t i, const std::string&) { return i < 2; }));
  EXPECT_TRUE(fs::exists(dir_.path() / "out/Tasks/sub/b.txt"));
  EXPECT_FALSE(fs::exists(dir_.path() / "out/Contestants"));
}

// Entry names that must never be written: each is refused before anything
// at all is unpacked.
class UnsafeEntryTest : public ZipArchiveTest, public ::testing::WithParamInterface<const char*> {};

// A harmless entry comes first, and an empty output folder afterwards shows every name is checked
// before anything is unpacked. The output is two levels deep so that "../" names would land in a
// or a/b, which the listing also checks.
TEST_P(UnsafeEntryTest, IsRefusedAndNothingIsWritten) {
  {
    TZipWriter writer(Archive());
    writer.AddData("Tasks/fine.txt", "fine");
    writer.AddData(GetParam(), "evil");
    ASSERT_TRUE(writer.Commit(nullptr));
  }
  fs::create_directories(dir_.path() / "a/b/out");
  TZipReader reader(Archive());
  EXPECT_THROW((void)reader.ExtractAll(dir_ / "a/b/out", nullptr), TUnsafeEntryError);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "a/b/out"));
  EXPECT_EQ(FolderContents(dir_.path() / "a"), (std::vector<std::string>{"b", "b/out"}));
}

// Backslashes count as separators, and absolute names are refused too.
INSTANTIATE_TEST_SUITE_P(Names, UnsafeEntryTest,
                         ::testing::Values("../evil.txt", "Tasks/../../evil.txt", "/tmp/evil.txt",
                                           "..\\evil.txt", "Tasks\\..\\..\\evil.txt", "a/./../../evil.txt"));

TEST_F(ZipArchiveTest, LinkEntryIsRefused) {
  int code = 0;
  // libzip is used directly to give the entry a Unix file type.
  zip_t* za = zip_open(Archive().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(za, nullptr);
  zip_source_t* src = zip_source_buffer(za, "/etc/passwd", 11, 0);
  const zip_int64_t index = zip_file_add(za, "Tasks/link", src, 0);
  ASSERT_GE(index, 0);
  // The high 16 bits of the external attributes hold the Unix mode; S_IFLNK marks the entry as a
  // symbolic link whose data (11 bytes) is its target.
  ASSERT_EQ(zip_file_set_external_attributes(za, index, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777) << 16), 0);
  ASSERT_EQ(zip_close(za), 0);

  fs::create_directory(dir_.path() / "out");
  TZipReader reader(Archive());
  EXPECT_THROW((void)reader.ExtractAll(dir_ / "out", nullptr), TUnsafeEntryError);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "out"));
}

TEST_F(ZipArchiveTest, LinkAlreadyInTheFolderIsNotFollowed) {
  {
    TZipWriter writer(Archive());
    writer.AddData("Tasks/x.txt", "evil");
    ASSERT_TRUE(writer.Commit(nullptr));
  }
  fs::create_directories(dir_.path() / "out");
  fs::create_directories(dir_.path() / "elsewhere");
  // out/Tasks already exists as a link to another folder. Extraction must fail rather than write
  // through it, and the link's target stays empty.
  fs::create_directory_symlink(dir_.path() / "elsewhere", dir_.path() / "out/Tasks");
  TZipReader reader(Archive());
  EXPECT_THROW((void)reader.ExtractAll(dir_ / "out", nullptr), Error);
  EXPECT_TRUE(fs::is_empty(dir_.path() / "elsewhere"));
}

TEST(SafeRelativeParts, SplitsOnBothSeparatorsAndDropsEmptyParts) {
  EXPECT_EQ(SafeRelativeParts("Tasks/BAI1\\Test01//x.INP"),
            (std::vector<std::string>{"Tasks", "BAI1", "Test01", "x.INP"}));
  EXPECT_EQ(SafeRelativeParts("./a/./b/"), (std::vector<std::string>{"a", "b"}));
  // Only a whole ".." part matters; names that merely contain dots are kept.
  EXPECT_EQ(SafeRelativeParts("a..b/..c"), (std::vector<std::string>{"a..b", "..c"}));
  EXPECT_TRUE(SafeRelativeParts("").empty());
}

TEST(FolderList, StoredFormHasMarkBackslashesAndCrLf) {
  // The stored form starts with the UTF-8 byte order mark, and each path ends with CR LF with '/'
  // turned into '\'.
  EXPECT_EQ(FormatFolderList({}), "\xEF\xBB\xBF");
  EXPECT_EQ(FormatFolderList({"BAI1", "BAI1/Test01", "Trần Văn/x"}),
            "\xEF\xBB\xBF" "BAI1\r\nBAI1\\Test01\r\nTrần Văn\\x\r\n");
}

// The mark is optional, LF or CR LF may end a line, blank lines are dropped, the last line needs
// no ending, and '\' is read back as '/'.
TEST(FolderList, ReadingAcceptsEitherSeparatorLineEndAndMark) {
  struct Case {
    const char* text;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF", {}},
      {"", {}},
      {"\xEF\xBB\xBF" "BAI1\r\nBAI1\\Test01\r\n", {"BAI1", "BAI1/Test01"}},
      {"An\nBinh/sub\n", {"An", "Binh/sub"}},
      {"An\r\n\r\n\nChi", {"An", "Chi"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseFolderList(c.text), c.paths);
  }
}

}  // namespace
}  // namespace zelkor
