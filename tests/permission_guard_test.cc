// Permissions of the security account: what it may do with a path (checked
// against the kernel by really switching to `nobody`), changing exactly its
// part, and putting every change back exactly.
#include "judge/permission_guard.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <stdexcept>

#include "judge/account_access.h"
#include "judge/posix_acl.h"
#include "platform/error.h"
#include "tests/security_harness.h"
#include "tests/test_support.h"

namespace zelkor {
namespace {

using testing::KernelAccess;
using testing::TempDir;
using testing::Nobody;
using testing::WriteFile;

// Builds an access list as raw attribute bytes here, not through TPosixAcl::Encode: a four-byte
// header, then eight bytes per entry in the order given, with no sorting or check. On a failed
// write its ASSERT ends only this helper, and the calling test goes on.
void SetAcl(const std::string& path, std::initializer_list<TPosixAcl::Entry> entries) {
  std::string bytes("\x02\x00\x00\x00", 4);
  for (const TPosixAcl::Entry& e : entries) {
    // The tag and the permission each take two bytes, the value in the first and a zero in the
    // second, so only their low byte is kept.
    bytes.push_back(static_cast<char>(e.tag));
    bytes.push_back(0);
    bytes.push_back(static_cast<char>(e.perm));
    bytes.push_back(0);
    // The id goes least significant byte first: 65534 gives FE FF 00 00, and kNoId gives four FF
    // bytes.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((e.id >> (8 * i)) & 0xFF));
  }
  ASSERT_EQ(WriteAclAttribute(path, kAccessAclName, bytes), 0) << path;
}

// The id written for the owner, owning-group, mask and other entries, which name no user or group.
constexpr uint32_t kNoId = 0xFFFFFFFFU;

class AccountAccessTest : public ::testing::Test {
 protected:
  // The kernel check runs as the account, which has to pass through this folder to reach each
  // case's folder; without that, every case would read as no access.
  void SetUp() override {
    // The test's own folder must let other users pass, as /tmp does.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  }
  // A folder with the permissions a case sets up.
  std::string Folder(const std::string& name, mode_t mode, uid_t uid, gid_t gid,
                     const std::function<void(const std::string&)>& extra = {}) {
    std::string path = dir_ / name;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value; the path is returned even after a failed step.
    EXPECT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(chown(path.c_str(), uid, gid), 0);
    // The final bits are set after the owner, and extra runs last, so an access list it writes is
    // not altered by this chmod.
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    if (extra) extra(path);
    return path;
  }

  TempDir dir_;
  TSecurityAccount nobody_ = Nobody();
};

// One folder set-up: its mode, whether the account's uid or gid owns it (root's 0 otherwise), and
// an optional writer of a list, given the path and the account.
struct AccessCase {
  std::string name;
  mode_t mode;
  bool owned_by_account;
  bool group_of_account;
  std::function<void(const std::string&, const TSecurityAccount&)> acl;
};

// Each case reaches the account through a different class. open_to_all, closed_to_others and
// search_only use the other bits (r-x, nothing, --x). group_of_the_account uses the group bits
// (r-x). owned_by_the_account uses the owner bits (rwx, though other is r-x). The last three use
// list entries.
std::vector<AccessCase> AccessCases() {
  return {
      {"open_to_all", 0755, false, false, {}},
      {"closed_to_others", 0700, false, false, {}},
      {"search_only", 0711, false, false, {}},
      {"group_of_the_account", 0750, false, true, {}},
      {"owned_by_the_account", 0705, true, false, {}},
      {"named_entry", 0750, false, false,
       [](const std::string& p, const TSecurityAccount& a) {
         // A named user entry of rw- under a full mask: the account gets read and write but no
         // search.
         SetAcl(p, {{TPosixAcl::UserObj, 7, kNoId},
                    {TPosixAcl::User, 6, a.Uid},
                    {TPosixAcl::GroupObj, 5, kNoId},
                    {TPosixAcl::Mask, 7, kNoId},
                    {TPosixAcl::Other, 0, kNoId}});
       }},
      {"named_entry_under_a_narrow_mask", 0750, false, false,
       [](const std::string& p, const TSecurityAccount& a) {
         // The named entry's rwx is cut by the r-- mask to read only. The other entry's --x never
         // applies, since a matching named entry decides alone.
         SetAcl(p, {{TPosixAcl::UserObj, 7, kNoId},
                    {TPosixAcl::User, 7, a.Uid},
                    {TPosixAcl::GroupObj, 4, kNoId},
                    {TPosixAcl::Mask, 4, kNoId},
                    {TPosixAcl::Other, 1, kNoId}});
       }},
      {"named_group_entry", 0700, false, false,
       [](const std::string& p, const TSecurityAccount& a) {
         // The account matches only through its gid in a named group entry: r-x within an r-x mask
         // gives r-x, while the owning group and other give nothing.
         SetAcl(p, {{TPosixAcl::UserObj, 7, kNoId},
                    {TPosixAcl::GroupObj, 0, kNoId},
                    {TPosixAcl::Group, 5, a.Gid},
                    {TPosixAcl::Mask, 5, kNoId},
                    {TPosixAcl::Other, 0, kNoId}});
       }},
  };
}

TEST_F(AccountAccessTest, ComputedAccessMatchesTheKernel) {
  for (const AccessCase& c : AccessCases()) {
    SCOPED_TRACE(c.name);
    std::string path =
        Folder(c.name, c.mode, c.owned_by_account ? nobody_.Uid : 0,
               c.group_of_account ? nobody_.Gid : 0,
               [&](const std::string& p) { if (c.acl) c.acl(p, nobody_); });
    EXPECT_EQ(AccountAccess(path, nobody_), KernelAccess(path, nobody_.Uid, nobody_.Gid));
  }
}

// Setting the account's access gives it exactly that, and changes nothing
// for the owner or for another unprivileged user (unless the account's part
// is the "other" part, which they share).
TEST_F(AccountAccessTest, SettingAccessChangesOnlyTheAccountsPart) {
  // A second unprivileged user, with its number used as both uid and gid, whose access must stay
  // as it was.
  const uid_t stranger = 54321;
  for (const AccessCase& c : AccessCases()) {
    for (unsigned perm : {0U, kPermSearch, kPermRead | kPermSearch, 7U}) {
      SCOPED_TRACE(c.name + " to " + std::to_string(perm));
      std::string path =
          Folder(c.name + std::to_string(perm), c.mode, c.owned_by_account ? nobody_.Uid : 0,
                 c.group_of_account ? nobody_.Gid : 0,
                 [&](const std::string& p) { if (c.acl) c.acl(p, nobody_); });
      struct stat before {};
      ASSERT_EQ(stat(path.c_str(), &before), 0);
      // An account that is neither owner nor in the owning group, and has no list entry, gets its
      // access from the other bits, which the stranger uses too; its access may then change with
      // them and is not checked.
      const bool shares_other = !c.owned_by_account && !c.group_of_account && !c.acl;
      const unsigned stranger_before = KernelAccess(path, stranger, stranger);

      SetAccountAccess(path, nobody_, perm);
      EXPECT_EQ(KernelAccess(path, nobody_.Uid, nobody_.Gid), perm);
      struct stat after {};
      ASSERT_EQ(stat(path.c_str(), &after), 0);
      // When the account owns the folder, its part is the owner bits, so only then may those
      // change.
      if (!c.owned_by_account) {
        EXPECT_EQ(after.st_mode & 0700, before.st_mode & 0700);
      }
      if (!shares_other) {
        EXPECT_EQ(KernelAccess(path, stranger, stranger), stranger_before);
      }
    }
  }
}

TEST_F(AccountAccessTest, SearchIsGrantedToTheAccountAlone) {
  const uid_t stranger = 54321;
  for (const AccessCase& c : AccessCases()) {
    SCOPED_TRACE(c.name);
    std::string path =
        Folder(c.name, c.mode, c.owned_by_account ? nobody_.Uid : 0,
               c.group_of_account ? nobody_.Gid : 0,
               [&](const std::string& p) { if (c.acl) c.acl(p, nobody_); });
    const unsigned before = KernelAccess(path, nobody_.Uid, nobody_.Gid);
    const unsigned stranger_before = KernelAccess(path, stranger, stranger);
    // Reports whether search had to be added. search_only starts with --x, returns false and keeps
    // --x; closed_to_others starts with nothing, returns true and ends with --x alone.
    EXPECT_EQ(GrantAccountSearch(path, nobody_), (before & kPermSearch) == 0);
    EXPECT_EQ(KernelAccess(path, nobody_.Uid, nobody_.Gid), before | kPermSearch);
    // Checked in every case, including those where the account shares the other bits, so search
    // cannot be granted by widening those bits.
    EXPECT_EQ(KernelAccess(path, stranger, stranger), stranger_before);
  }
}

}  // namespace

// Readable failures: the record as mode, owner and list sizes.
void PrintTo(const TPathPermissions& p, std::ostream* os) {
  *os << std::oct << p.Mode << std::dec << " " << p.Uid << ":" << p.Gid << " acl "
      << (p.AccessAcl ? std::to_string(p.AccessAcl->size()) : "-") << " default "
      << (p.DefaultAcl ? std::to_string(p.DefaultAcl->size()) : "-");
}

namespace {

TEST(PosixAclTest, EncodingRoundTripsAndRejectsDamage) {
  TPosixAcl acl = TPosixAcl::FromMode(0750);
  acl.SetUserPerm(65534, kPermSearch);
  std::optional<TPosixAcl> back = TPosixAcl::Decode(acl.Encode());
  ASSERT_TRUE(back);
  // Compared byte for byte, so decoding and encoding again changes nothing, not even the order of
  // entries.
  EXPECT_EQ(back->Encode(), acl.Encode());
  EXPECT_EQ(back->UserPerm(65534), kPermSearch);
  EXPECT_EQ(back->MaskPerm(), 5U);  // group r-x united with the new --x
  // An empty input, three bytes, four bytes unlike the header SetAcl writes, and a valid encoding
  // with one byte added are each refused.
  for (std::string damaged : {std::string(), std::string("\x02\x00\x00", 3),
                              std::string("\x03\x00\x00\x00", 4), acl.Encode() + "x"})
    EXPECT_FALSE(TPosixAcl::Decode(damaged));
}

// Every kind of change is put back exactly, by Restore() and by the
// guard's end on the way out of an error.
class PermissionGuardTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

struct Mutation {
  std::string name;
  std::function<void(const std::string&)> apply;
  bool needs_acl = false;  // only a change on a folder that has an access list
};

// Each change alters one part of the record (mode, owner, special bits, either list), and the last
// alters several at once.
std::vector<Mutation> Mutations() {
  return {
      {"mode", [](const std::string& p) { ASSERT_EQ(chmod(p.c_str(), 0700), 0); }},
      {"owner", [](const std::string& p) { ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0); }},
      {"set-group-id bit", [](const std::string& p) { ASSERT_EQ(chmod(p.c_str(), 02775), 0); }},
      {"new access list",
       [](const std::string& p) {
         TPosixAcl acl = TPosixAcl::FromMode(0755);
         acl.SetUserPerm(4321, kPermSearch);
         ASSERT_EQ(WriteAclAttribute(p, kAccessAclName, acl.Encode()), 0);
       }},
      {"removed access list",
       [](const std::string& p) { ASSERT_EQ(WriteAclAttribute(p, kAccessAclName, {}), 0); },
       true},
      {"new default list",
       [](const std::string& p) {
         ASSERT_EQ(WriteAclAttribute(p, kDefaultAclName, TPosixAcl::FromMode(0750).Encode()), 0);
       }},
      {"everything at once",
       [](const std::string& p) {
         ASSERT_EQ(chown(p.c_str(), 65534, 0), 0);
         SetAccountAccess(p, Nobody(), 0);
         ASSERT_EQ(chmod(p.c_str(), 01777), 0);
       }},
  };
}

TEST_F(PermissionGuardTest, EveryChangeIsPutBackExactly) {
  // Every mutation runs on a plain folder and on one that already has a list, so restoring must
  // both take lists away and put them back.
  for (bool with_acl : {false, true}) {
    for (const Mutation& m : Mutations()) {
      if (m.needs_acl && !with_acl) continue;
      SCOPED_TRACE(m.name + (with_acl ? " (folder with an access list)" : ""));
      std::string path = dir_ / (m.name + (with_acl ? "+acl" : ""));
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      // A named user entry and a mask, so the record holds an access list to save and compare.
      if (with_acl)
        SetAcl(path, {{TPosixAcl::UserObj, 7, kNoId},
                      {TPosixAcl::User, 5, 1234},
                      {TPosixAcl::GroupObj, 5, kNoId},
                      {TPosixAcl::Mask, 5, kNoId},
                      {TPosixAcl::Other, 5, kNoId}});
      const TPathPermissions before = ReadPermissions(path);
      {
        TPermissionGuard guard(path);
        m.apply(path);
        // Makes sure the mutation changed the record; otherwise the equality after Restore would
        // prove nothing.
        EXPECT_NE(ReadPermissions(path), before);
        EXPECT_EQ(guard.Restore(), "");
        EXPECT_EQ(ReadPermissions(path), before);
        m.apply(path);  // a second change after Restore() stays: the guard is spent
        EXPECT_FALSE(guard.holds());
      }
      // The guard's end after Restore left the second change in place.
      EXPECT_NE(ReadPermissions(path), before);
      // Puts the record back by hand, so the second half starts from the same state.
      ASSERT_EQ(WritePermissions(path, before), "");
      // The guard's destructor runs during unwinding from the throw and must restore without
      // Restore() being called.
      try {
        TPermissionGuard guard(path);
        m.apply(path);
        throw Error("the operation failed");
      } catch (const Error&) {
      }
      EXPECT_EQ(ReadPermissions(path), before);
    }
  }
}

TEST_F(PermissionGuardTest, AStackKeepsTheFirstRecordAndRestoresEverything) {
  std::string a = dir_ / "a", b = dir_ / "a/b";
  ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(b.c_str(), 0750), 0);
  const TPathPermissions a_before = ReadPermissions(a), b_before = ReadPermissions(b);
  {
    TPermissionStack stack;
    stack.Hold(a);
    ASSERT_EQ(chmod(a.c_str(), 0700), 0);
    stack.Hold(b);
    ASSERT_EQ(chmod(b.c_str(), 0), 0);
    stack.Hold(a);  // already held: the record of 0755 stays
    ASSERT_EQ(chmod(a.c_str(), 0711), 0);
    // Each folder returns to what it was before its first Hold, and the stack is emptied.
    EXPECT_EQ(stack.RestoreAll(), "");
    EXPECT_TRUE(stack.empty());
    EXPECT_EQ(ReadPermissions(a), a_before);
    EXPECT_EQ(ReadPermissions(b), b_before);
    // The stack can be used again after RestoreAll; its end at the close of the block puts b back.
    stack.Hold(b);
    ASSERT_EQ(chmod(b.c_str(), 0777), 0);
  }
  EXPECT_EQ(ReadPermissions(b), b_before);
}

// A guard on a folder removed afterwards restores nothing and reports no error, while a path that
// never existed cannot be held at all.
TEST_F(PermissionGuardTest, APathGoneNeedsNothingBackAndAMissingOneCannotBeHeld) {
  std::string gone = dir_ / "gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  TPermissionGuard guard(gone);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  EXPECT_EQ(guard.Restore(), "");
  EXPECT_THROW(TPermissionGuard(dir_ / "never"), Error);
}

}  // namespace
}  // namespace zelkor
