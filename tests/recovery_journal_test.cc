// The recovery journal: what a grader notes before it changes permissions
// or makes a workspace, and how the next start undoes what a dead grader
// left, leaves a running grader's things alone, and never acts on a journal
// it cannot read.
#include "judge/recovery_journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "judge/journal_recovery.h"
#include "judge/posix_acl.h"
#include "judge/workspace.h"
#include "tests/test_support.h"

namespace zelkor {

// Lets gtest print a record as its octal mode, its owner and the size of its access list when an
// equality check on records fails.
void PrintTo(const TPathPermissions& p, std::ostream* os) {
  *os << std::oct << p.Mode << std::dec << " " << p.Uid << ":" << p.Gid << " acl "
      << (p.AccessAcl ? std::to_string(p.AccessAcl->size()) : "-");
}

namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Taken as a boot other than the running machine's, so any process given it counts as ended.
constexpr char kOtherBoot[] = "00000000-0000-4000-8000-000000000000";

// A process of another boot has ended whatever its number.
TProcessIdentity EndedProcess(pid_t pid = 4242) { return {kOtherBoot, pid, 777}; }

// A child that waits until it is killed.
class TChild {
 public:
  // A failed fork leaves pid_ at -1, which Kill then skips; the child waits in pause until the
  // signal comes.
  TChild() {
    pid_ = fork();
    if (pid_ == 0) {
      for (;;) pause();
    }
  }
  // The child is killed on every way out of a test, so none outlives a failed check.
  ~TChild() { Kill(); }
  TProcessIdentity Identity() const {
    std::optional<TProcessIdentity> id = IdentityOf(pid_);
    if (!id) throw std::runtime_error("the child is gone");
    return *id;
  }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    // Reaps the child, so its number no longer names a process; setting pid_ to -1 makes a second
    // Kill do nothing.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// The encoding of a 0755 list with a named entry that gives uid the bits perm.
std::string AclWithUser(uid_t uid, unsigned perm) {
  TPosixAcl acl = TPosixAcl::FromMode(0755);
  acl.SetUserPerm(uid, perm);
  return acl.Encode();
}

class RecoveryJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(journals_.c_str(), 0700), 0);
    // A folder with an access list and a foreign owner, as contest folders
    // may be, and a workspace with a room.
    ASSERT_EQ(mkdir(folder_.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder_.c_str(), 1234, 5678), 0);
    ASSERT_EQ(WriteAclAttribute(folder_, kAccessAclName, AclWithUser(4321, 5)), 0);
    WriteFile(workspace_ + "/ContestRoom1/BAI.INP", "1 2\n");
    // Read last, once owner, list and room are in place, so it is the record recovery must return
    // to.
    before_ = ReadPermissions(folder_);
  }

  // What a grader does to the folder: it changes mode, owner and list.
  void Damage() {
    ASSERT_EQ(chown(folder_.c_str(), 0, 0), 0);
    ASSERT_EQ(WriteAclAttribute(folder_, kAccessAclName, AclWithUser(65534, 0)), 0);
    // Three changes of different kinds, so a recovery that puts back only part of the record still
    // fails the equality check.
    ASSERT_EQ(chmod(folder_.c_str(), 0750), 0);
    ASSERT_NE(ReadPermissions(folder_), before_);
  }

  // The journal a grader would have left: the folder's record and the
  // workspace.
  void Journal(TRecoveryJournal& journal) {
    (void)journal.RecordPermissions(folder_, before_);
    (void)journal.RecordFolder(workspace_);
  }

  // Lists every name in the journal folder, hidden temporary files included.
  std::vector<std::string> JournalFiles() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(journals_))
      names.push_back(e.path().filename().string());
    return names;
  }

  TempDir dir_;
  // These paths use dir_, which works only because dir_ is declared above them and so is built
  // first.
  std::string journals_ = dir_ / "journals";
  std::string folder_ = dir_ / "tasks";
  std::string workspace_ = dir_ / "house/ZelkorWorkSpace";
  TPathPermissions before_;
};

TEST(JournalTextTest, RoundTripsAndRejectsEveryTornOrDamagedText) {
  TJournalContent content{{kOtherBoot, 31337, 123456789}, {}};
  TJournalEntry folder;
  folder.Kind = TJournalEntry::Folder;
  folder.Id = 1;
  folder.Time = 1700000000123456789;
  // A space and a newline in the path must survive the text format.
  folder.Path = "/tmp/a b\nc/ZelkorWorkSpace";
  TJournalEntry permissions;
  permissions.Kind = TJournalEntry::Permissions;
  permissions.Id = 2;
  permissions.Time = 1700000000223456789;
  permissions.Path = "/srv/tasks";
  permissions.Saved = {02755, 1234, 5678, AclWithUser(65534, 1), std::string(), 2049, 987654};
  // The entry above has a default list that is present but empty; here both lists are absent, and
  // the two must decode differently.
  TJournalEntry without_lists = permissions;
  without_lists.Id = 3;
  without_lists.Saved.AccessAcl.reset();
  without_lists.Saved.DefaultAcl.reset();
  content.Entries = {folder, permissions, without_lists};

  const std::string text = EncodeJournal(content);
  std::optional<TJournalContent> back = DecodeJournal(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, content);

  // Every proper prefix is refused, from the empty text at cut 0 to the text without its last
  // byte, so a journal torn mid-write is never acted on.
  for (size_t cut = 0; cut < text.size(); ++cut)
    EXPECT_FALSE(DecodeJournal(text.substr(0, cut))) << "torn after " << cut << " bytes";
  // Flipping bit 0x20 of every third byte must be caught wherever it lands.
  for (size_t at = 0; at < text.size(); at += 3) {
    std::string damaged = text;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x20);
    EXPECT_FALSE(DecodeJournal(damaged)) << "byte " << at << " changed";
  }
  // An empty text, four zero bytes, a valid text with more after it, and a bare two-line text are
  // each refused.
  for (const std::string& garbage :
       {std::string(), std::string("\0\0\0\0", 4), text + "more", std::string("zelkor-journal 1\nend 0\n")})
    EXPECT_FALSE(DecodeJournal(garbage));
}

TEST(JournalTextTest, FileNamesNameTheirOwner) {
  const TProcessIdentity owner{kOtherBoot, 31337, 42};
  const std::string name = JournalFileName(owner);
  bool temporary = true;
  EXPECT_EQ(JournalOwnerOf(name, &temporary), owner);
  EXPECT_FALSE(temporary);
  // The hidden form with a further part and .tmp is an unfinished write by the same owner.
  EXPECT_EQ(JournalOwnerOf("." + name + ".0badf00d.tmp", &temporary), owner);
  EXPECT_TRUE(temporary);
  uint64_t version = 0;
  // A versioned name gives both the owner and its version, 17 here.
  EXPECT_EQ(JournalOwnerOf(JournalFileName(owner, 17), nullptr, &version), owner);
  EXPECT_EQ(version, 17u);
  // Names with extra text, names cut short, another program's file in the same folder, and hidden
  // names without the temporary ending belong to no owner.
  for (const std::string& other : {name + ".broken", std::string("journal-"), std::string("journal-x-1"),
                                   JournalFileName(owner, 1).substr(0, name.size() - 2),
                                   std::string("CompileResult$.out"), "." + name, std::string(".tmp")})
    EXPECT_FALSE(JournalOwnerOf(other)) << other;
}

TEST(ProcessIdentityTest, AProcessIsAliveUntilItEnds) {
  EXPECT_TRUE(IsAlive(ThisProcess()));
  TChild child;
  const TProcessIdentity identity = child.Identity();
  EXPECT_TRUE(IsAlive(identity));
  TProcessIdentity later_start = identity;
  ++later_start.StartTime;  // the same number taken by a later process
  EXPECT_FALSE(IsAlive(later_start));
  // The same number under another boot is not this process.
  EXPECT_FALSE(IsAlive(EndedProcess(identity.Pid)));
  child.Kill();
  EXPECT_FALSE(IsAlive(identity));
}

TEST_F(RecoveryJournalTest, AnEndedGradersChangesAreUndoneExactlyAndSaidOnce) {
  TChild grader;
  {
    TRecoveryJournal journal(journals_, grader.Identity());
    Journal(journal);
  }
  Damage();
  // The journal file outlives its TRecoveryJournal object, since its entries were never forgotten.
  const std::vector<std::string> files = JournalFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string text = ReadFile(journals_ + "/" + files[0]);

  // While the grader lives, recovery does nothing and does not even rewrite its journal.
  TRecoveryReport running = RecoverJournals(journals_);
  EXPECT_EQ(running.Message(), "");
  EXPECT_NE(ReadPermissions(folder_), before_) << "a running grader's changes stay";
  EXPECT_TRUE(fs::exists(workspace_));
  EXPECT_EQ(ReadFile(journals_ + "/" + files[0]), text) << "a running grader's journal is untouched";

  grader.Kill();
  TRecoveryReport ended = RecoverJournals(journals_);
  EXPECT_EQ(ended.Restored, 1);
  EXPECT_EQ(ended.Removed, 1);
  EXPECT_NE(ended.Message(), "");
  EXPECT_EQ(ended.Message().find('\n'), std::string::npos);
  EXPECT_EQ(ReadPermissions(folder_), before_);
  EXPECT_FALSE(fs::exists(workspace_));
  EXPECT_TRUE(JournalFiles().empty());
  EXPECT_EQ(RecoverJournals(journals_).Message(), "") << "said once";
}

TEST_F(RecoveryJournalTest, AJournalThatCannotBeReadIsSetAsideAndNeverActedOn) {
  std::string good;
  {
    TRecoveryJournal journal(journals_, EndedProcess());
    Journal(journal);
    // The good text is kept and its file removed, so each case below is the only journal in the
    // folder.
    good = ReadFile(journal.FilePath());
    fs::remove(journal.FilePath());
  }
  Damage();
  // Every case is written under this ended process's name; the fourth is a valid journal owned by
  // pid 99 and must be refused for that mismatch.
  const std::string name = JournalFileName(EndedProcess());
  TJournalContent foreign = *DecodeJournal(good);
  foreign.Owner.Pid = 99;  // a journal under another process's name
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"torn", good.substr(0, good.size() / 2)},
      {"garbage", std::string(300, '\x7f')},
      {"empty", ""},
      {"another owner's", EncodeJournal(foreign)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(journals_ + "/" + name, c.text);
    // Read in each case, so the check is against the state just before this recovery.
    const TPathPermissions damaged = ReadPermissions(folder_);
    TRecoveryReport report = RecoverJournals(journals_);
    EXPECT_EQ(report.Restored + report.Removed, 0);
    EXPECT_EQ(ReadPermissions(folder_), damaged);
    EXPECT_TRUE(fs::exists(workspace_));
    ASSERT_EQ(report.Broken.size(), 1u);
    EXPECT_EQ(ReadFile(report.Broken[0]), c.text) << "kept as it was, for a person to look at";
    EXPECT_NE(report.Message().find(report.Broken[0]), std::string::npos);
    EXPECT_EQ(RecoverJournals(journals_).Message(), "") << "set aside once";
    // Removed, so the next case begins with no set-aside file.
    fs::remove(report.Broken[0]);
  }
}

TEST_F(RecoveryJournalTest, WhatARunningGraderAlsoHoldsWaitsUntilItEnds) {
  {
    TRecoveryJournal ended(journals_, EndedProcess());
    Journal(ended);
  }
  Damage();
  // This process is alive, so whatever its journal holds counts as held by a running grader.
  auto running = std::make_unique<TRecoveryJournal>(journals_, ThisProcess());
  // RecordPermissions returns an id that Forget later takes.
  const uint64_t held = running->RecordPermissions(folder_, ReadPermissions(folder_));
  // It works in the dead grader's workspace: it holds a room there.
  const uint64_t used = running->RecordPermissions(workspace_ + "/ContestRoom1",
                                                   ReadPermissions(workspace_ + "/ContestRoom1"));

  // Both of the ended journal's entries are kept: restoring the folder would undo this process's
  // change, and removing the workspace would delete the room it holds.
  TRecoveryReport waiting = RecoverJournals(journals_);
  EXPECT_EQ(waiting.Restored + waiting.Removed, 0);
  EXPECT_EQ(waiting.Kept, 2);
  EXPECT_NE(ReadPermissions(folder_), before_);
  EXPECT_TRUE(fs::exists(workspace_));

  // Once the running journal forgets both entries, nothing holds back the ended journal.
  running->Forget({held, used});
  TRecoveryReport done = RecoverJournals(journals_);
  EXPECT_EQ(done.Restored, 1);
  EXPECT_EQ(done.Removed, 1);
  EXPECT_EQ(ReadPermissions(folder_), before_);
  EXPECT_TRUE(JournalFiles().empty());
}

// Two graders held the folder one after the other: the second recorded
// what the first had made of it. The first record is the folder's own.
TEST_F(RecoveryJournalTest, TheFirstRecordWinsWhenTwoEndedGradersHeldAPath) {
  Damage();
  // The second grader's record is what the first grader made of the folder; the chmod then makes
  // the current state differ from both records.
  TPathPermissions seen_by_second = ReadPermissions(folder_);
  ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
  for (auto [pid, time, saved] : {std::tuple{pid_t{1}, int64_t{100}, before_},
                                  std::tuple{pid_t{2}, int64_t{200}, seen_by_second}}) {
    TJournalEntry e;
    e.Kind = TJournalEntry::Permissions;
    // Both entries have id 1, which is allowed because they sit in separate journals.
    e.Id = 1;
    e.Time = time;
    e.Path = folder_;
    e.Saved = saved;
    WriteFile(journals_ + "/" + JournalFileName(EndedProcess(pid)),
              EncodeJournal({EndedProcess(pid), {e}}));
  }
  (void)RecoverJournals(journals_);
  // The first grader's record, with Time 100, is the one applied.
  EXPECT_EQ(ReadPermissions(folder_), before_);
}

// A contestant's program may swap a file of its room for a link to any
// file; putting the room file's permissions back must not reach the target.
TEST_F(RecoveryJournalTest, ALinkPlantedInPlaceOfARecordedFileIsNotFollowed) {
  const std::string secret = dir_ / "shadow";
  WriteFile(secret, "root:secret\n");
  ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
  const std::string room_file = dir_ / "room/output.txt";
  WriteFile(room_file, "");
  ASSERT_EQ(chmod(room_file.c_str(), 0666), 0);
  const TPathPermissions recorded = ReadPermissions(room_file);
  const TPathPermissions secret_before = ReadPermissions(secret);
  auto plant = [&] {
    fs::remove(room_file);
    fs::create_symlink(secret, room_file);
  };

  // Without the check of the object the attack works.
  plant();
  // With device and inode zeroed, the record is written without checking which object the path
  // names, and the chmod follows the link to the secret file.
  TPathPermissions unchecked = recorded;
  unchecked.Dev = unchecked.Ino = 0;
  ASSERT_EQ(WritePermissions(room_file, unchecked), "");
  EXPECT_EQ(ReadPermissions(secret).Mode, 0666u) << "the attack needs the link to be followed";
  ASSERT_EQ(WritePermissions(secret, secret_before), "");

  // With it: neither the guard's way back nor the recovery touches it.
  WriteFile(dir_ / "room/output2.txt", "");
  // A new regular file replaces the link under the same name and gets 0666 again, so the guard
  // below records a regular file.
  fs::remove(room_file);
  fs::rename(dir_ / "room/output2.txt", room_file);
  ASSERT_EQ(chmod(room_file.c_str(), 0666), 0);
  {
    TPermissionGuard guard(room_file, nullptr);
    plant();
    // Restore reports no error, even though it left the planted link and its target alone.
    EXPECT_EQ(guard.Restore(), "");
  }
  EXPECT_EQ(ReadPermissions(secret), secret_before);
  {
    TRecoveryJournal journal(journals_, EndedProcess());
    (void)journal.RecordPermissions(room_file, recorded);
  }
  (void)RecoverJournals(journals_);
  EXPECT_EQ(ReadPermissions(secret), secret_before);
}

// A grader that died between writing its journal's next version and
// removing the previous one: the higher version is the journal.
TEST_F(RecoveryJournalTest, OnlyTheHighestVersionIsTheJournal) {
  TJournalEntry stale;
  stale.Kind = TJournalEntry::Folder;
  stale.Id = 1;
  stale.Path = folder_;  // removed from the journal later: it must stay
  TJournalEntry workspace = stale;
  workspace.Path = workspace_;
  WriteFile(journals_ + "/" + JournalFileName(EndedProcess(), 1),
            EncodeJournal({EndedProcess(), {stale, workspace}}));
  WriteFile(journals_ + "/" + JournalFileName(EndedProcess(), 2),
            EncodeJournal({EndedProcess(), {workspace}}));
  TRecoveryReport report = RecoverJournals(journals_);
  // Only the workspace is removed: folder_, listed only in version 1, stays, and both version
  // files go.
  EXPECT_EQ(report.Removed, 1);
  EXPECT_TRUE(fs::exists(folder_));
  EXPECT_FALSE(fs::exists(workspace_));
  EXPECT_TRUE(JournalFiles().empty());
}

TEST_F(RecoveryJournalTest, UnfinishedWritesOfEndedProcessesAreRemoved) {
  const std::string ended = journals_ + "/." + JournalFileName(EndedProcess()) + ".0badf00d.tmp";
  const std::string running = journals_ + "/." + JournalFileName(ThisProcess()) + ".0badf00d.tmp";
  // Both files hold the cut-off start of a journal text.
  WriteFile(ended, "zelkor-jou");
  WriteFile(running, "zelkor-jou");
  (void)RecoverJournals(journals_);
  EXPECT_FALSE(fs::exists(ended));
  // The running process's unfinished write may still be in progress, so it stays.
  EXPECT_TRUE(fs::exists(running));
}

// While a change is in force the journal names it; once it is undone the
// journal is gone.
TEST_F(RecoveryJournalTest, TheJournalHoldsExactlyWhatIsNotYetUndone) {
  TRecoveryJournal journal(journals_, ThisProcess());
  auto recorded = [&] {
    std::vector<std::string> paths;
    // No file, whether not yet made or already gone, reads as an empty list.
    if (!fs::exists(journal.FilePath())) return paths;
    std::optional<TJournalContent> content = DecodeJournal(ReadFile(journal.FilePath()));
    EXPECT_TRUE(content);
    if (content)
      for (const TJournalEntry& e : content->Entries) paths.push_back(e.Path);
    return paths;
  };
  {
    TPermissionStack stack(&journal);
    stack.Hold(folder_);
    ASSERT_EQ(chmod(folder_.c_str(), 0700), 0);
    EXPECT_EQ(recorded(), std::vector<std::string>{folder_});
    EXPECT_EQ(stack.RestoreAll(), "");
    // RestoreAll takes the entry out of the journal again.
    EXPECT_EQ(recorded(), std::vector<std::string>{});
  }
  {
    TJudgeWorkspace workspace(dir_ / "house2", &journal);
    workspace.PrepareWorkDir(true);
    workspace.PrepareWaitRoom(true);
    // Only the work folder is recorded; preparing the wait room adds no entry.
    EXPECT_EQ(recorded(), std::vector<std::string>{workspace.WorkDir});
  }
  EXPECT_EQ(recorded(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(journal.FilePath()));
}

}  // namespace
}  // namespace zelkor
