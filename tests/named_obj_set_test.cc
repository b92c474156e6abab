// The named-object set: the name order, the lookups (Obj, ObjI, ObjF, ObjX,
// IndexOf), Include's replacement, DoFilter and ownership of every element,
// counted through an element type that tracks its live instances.
#include "common/named_obj_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/name_compare.h"
#include "common/sorting.h"
#include "platform/random.h"
#include "tests/treap_checks.h"

namespace zelkor {
namespace {

using testing::CountedNamed;
using testing::CountedTest;
using testing::MakeNamed;
using testing::TreeIsSound;
using Set = TNamedObjSet<CountedNamed>;

// Walks the set with its iterator and copies each name, so the result shows the stored order:
// ascending by the name comparison, without the Dummy.
std::vector<std::string> Names(const Set& set) {
  std::vector<std::string> names;
  for (const CountedNamed& x : set) names.push_back(x.Name());
  return names;
}

// Includes the names in the order given; a repeated name replaces the earlier element, and the
// resulting order depends only on the names.
void Fill(Set& set, const std::vector<std::string>& names) {
  for (const std::string& n : names) set.Include(MakeNamed(n));
}

using NamedObjSetTest = CountedTest;

// Every lookup on an empty set must fail quietly: no element, index -1, out-of-range positions
// give nullptr, and 0 is the only insertion position. Exclude, Delete and DoFilter must be
// harmless no-ops.
TEST_F(NamedObjSetTest, EmptySetFindsNothing) {
  Set set;
  EXPECT_EQ(set.Count(), 0);
  EXPECT_TRUE(Names(set).empty());
  EXPECT_EQ(set.Obj("bai1"), nullptr);
  EXPECT_EQ(set.Obj(""), nullptr);
  EXPECT_EQ(set.IndexOf("bai1"), -1);
  EXPECT_EQ(set.IdxSearchGE("bai1"), 0);
  EXPECT_EQ(set.ObjI(0), nullptr);
  EXPECT_EQ(set.ObjI(-1), nullptr);
  EXPECT_FALSE(set.Exclude("bai1"));
  set.Delete(0);
  set.DoFilter({"a"});
  EXPECT_EQ(set.Count(), 0);
}

// Pairs of names and whether the set takes them for one name; when they
// differ, the first must sort before the second.
TEST_F(NamedObjSetTest, NamesAreMatchedAndOrderedByTheNameComparison) {
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  const Case cases[] = {
      {"abc", "ABC", true},
      {"Bai1", "bAI1", true},
      {"\xC4\x90\xE1\xBB\x80", "\xC4\x91\xE1\xBB\x81", false},  // "ĐỀ" and "đề" differ
      {"aZb", "a_b", false},                                   // underscore after every letter
      {"a1", "aa", false},                                     // digits before letters
      {"ab", "abc", false},                                    // shorter first
      {"", "a", false},
  };
  // Each case uses a fresh set, so earlier cases cannot affect its count or order.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first << " / " << c.second);
    Set set;
    set.Include(MakeNamed(c.first));
    set.Include(MakeNamed(c.second));
    // Equal pointers mean both spellings reached one element; different pointers mean the set
    // holds two.
    EXPECT_EQ(set.Obj(c.first) == set.Obj(c.second), c.same);
    if (c.same) {
      EXPECT_EQ(set.Count(), 1);
      EXPECT_EQ(set.ObjI(0)->Name(), c.second) << "Include replaces the element of the same name";
    } else {
      // Inserted in either order, the first name comes first.
      EXPECT_EQ(Names(set), (std::vector<std::string>{c.first, c.second}));
      // The second set inserts the names in the other order, so the first-then-second order must
      // come from the comparison, not from insertion.
      Set reversed;
      reversed.Include(MakeNamed(c.second));
      reversed.Include(MakeNamed(c.first));
      EXPECT_EQ(Names(reversed), (std::vector<std::string>{c.first, c.second}));
    }
  }
}

TEST_F(NamedObjSetTest, IncludeOfAPresentNameReplacesAndDestroysTheOldElement) {
  Set set;
  Fill(set, {"a", "b", "c"});
  auto replacement = MakeNamed("B", 7);
  CountedNamed* const raw = replacement.get();
  // Include returns the tree node that holds the element, and its data sits at the address of the
  // pointer handed in, so the set took this object itself.
  auto* node = set.Include(std::move(replacement));
  EXPECT_EQ(&node->data(), raw);
  EXPECT_EQ(set.Obj("b"), raw);
  EXPECT_EQ(set.Count(), 3);
  // The live count includes the set's Dummy, so three stored elements give 3 + 1.
  EXPECT_EQ(CountedNamed::live, 3 + 1) << "the old b is gone; the Dummy is alive";
  EXPECT_TRUE(TreeIsSound(set));
}

TEST_F(NamedObjSetTest, IncludeWithoutReplacementHandsTheElementBack) {
  Set set;
  Fill(set, {"a"});
  // With replacement switched off, Include keeps the stored "a" and leaves the new element in the
  // caller's pointer, still tagged 9.
  set.ReplacedInsertion = false;
  auto late = MakeNamed("A", 9);
  set.Include(std::move(late));
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->tag, 9);
  EXPECT_EQ(set.Obj("a")->tag, 0);
  // Once the rejected element is freed, only the stored "a" and the Dummy remain: 2.
  late.reset();
  EXPECT_EQ(CountedNamed::live, 2);
}

TEST_F(NamedObjSetTest, ObjFFindsOrCreatesOwnedElements) {
  Set set;
  CountedNamed& first = set.ObjF("Bai1");
  EXPECT_EQ(first.Name(), "Bai1");
  EXPECT_EQ(first.owner, &set);
  // Recorded so the second, case-variant ObjF can be shown to leave no extra instance alive.
  const int liveAfterFirst = CountedNamed::live;
  CountedNamed& second = set.ObjF("BAI1");
  EXPECT_EQ(&second, &first);
  EXPECT_EQ(second.Name(), "Bai1") << "the element found keeps its name";
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(CountedNamed::live, liveAfterFirst) << "no temporary element may survive";
  // "bai0" sorts before "Bai1": case is folded, so the names differ first at '0' against '1'.
  set.ObjF("bai0");
  EXPECT_EQ(Names(set), (std::vector<std::string>{"bai0", "Bai1"}));
}

// An element type whose SetName changes the name it is given, so that the
// element ObjF creates gets a name other than the one searched for.
class Trimmed : public INamedObj<Trimmed> {
 public:
  // Trimmed does not derive from CountedNamed, so it counts its own instances; the test resets
  // this count before use.
  static inline int live = 0;
  Trimmed() { ++live; }
  ~Trimmed() override { --live; }
  const std::string& Name() const override { return name_; }
  // Keeps the text before the first space, or the whole name when there is none. For example, "bai
  // extra" becomes "bai".
  void SetName(const std::string& aName) override { name_ = aName.substr(0, aName.find(' ')); }
  void SetOwner(TNamedObjSet<Trimmed>*) override {}

 private:
  std::string name_;
};

TEST(NamedObjSetNormalising, ObjFOfANameItsElementRenamesTakesTheStoredOne) {
  Trimmed::live = 0;
  {
    TNamedObjSet<Trimmed> set;
    Trimmed& a = set.ObjF("bai");
    // No element is named "bai extra", so ObjF builds one. That element renames itself "bai",
    // which is already stored, so ObjF returns the stored element and the new one is destroyed.
    Trimmed& b = set.ObjF("bai extra");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(set.Count(), 1);
    EXPECT_EQ(Trimmed::live, 2) << "the stored element and the Dummy";
  }
  // Destroying the set also destroys its Dummy, so no Trimmed instance remains.
  EXPECT_EQ(Trimmed::live, 0);
}

TEST_F(NamedObjSetTest, ObjXGivesTheDummyNamedForAMissingName) {
  Set set;
  Fill(set, {"a"});
  EXPECT_EQ(&set.ObjX("A"), set.Obj("a"));
  // A miss returns the set's Dummy, renamed to the requested name. It has no owner and is neither
  // inserted nor enumerated.
  CountedNamed& missing = set.ObjX("zz");
  EXPECT_EQ(&missing, &set.Dummy());
  EXPECT_EQ(missing.Name(), "zz");
  EXPECT_EQ(missing.owner, nullptr);
  EXPECT_EQ(set.Count(), 1);
  EXPECT_EQ(Names(set), std::vector<std::string>{"a"}) << "the Dummy is never enumerated";
  EXPECT_EQ(set.Obj("zz"), nullptr);
  EXPECT_EQ(set.ObjX("yy").Name(), "yy");
  // Every miss reuses that one Dummy and renames it, so the reference from the earlier "zz" miss
  // now reads "yy".
  EXPECT_EQ(&set.ObjX("yy"), &missing);
}

TEST_F(NamedObjSetTest, CreateObjMakesAnElementThatIsNotInserted) {
  Set set;
  // The second argument decides whether the new element's owner is this set; in neither case is it
  // inserted.
  auto own = set.CreateObj("x", true);
  auto loose = set.CreateObj("y", false);
  EXPECT_EQ(own->owner, &set);
  EXPECT_EQ(loose->owner, nullptr);
  EXPECT_EQ(own->Name(), "x");
  EXPECT_EQ(set.Count(), 0);
}

TEST_F(NamedObjSetTest, DoFilterKeepsExactlyTheListedNames) {
  struct Case {
    const char* what;
    std::vector<std::string> filter;  // sorted by the name comparison
    std::vector<std::string> kept;
  };
  const std::vector<std::string> all = {"a", "b", "c", "d", "e"};
  // Filter names match case-insensitively: "B" keeps "b" and "A" keeps "a". Names absent from the
  // set are skipped.
  const Case cases[] = {
      {"an empty list empties the set", {}, {}},
      {"all names change nothing", all, all},
      {"names not in the set are ignored", {"0", "B", "bb", "d", "zz"}, {"b", "d"}},
      {"first and last only", {"A", "e"}, {"a", "e"}},
      {"nothing matches", {"aa", "cc"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set set;
    Fill(set, all);
    set.DoFilter(c.filter);
    EXPECT_EQ(Names(set), c.kept);
    // Removed elements must be destroyed, leaving the kept ones plus the Dummy alive.
    EXPECT_EQ(CountedNamed::live, static_cast<int>(c.kept.size()) + 1) << "filtered elements are destroyed";
    EXPECT_TRUE(TreeIsSound(set));
  }
}

// The data model sorts folder names with the array sort before filtering.
TEST_F(NamedObjSetTest, DoFilterWithALargeRandomListSortedByTheArraySort) {
  // A fixed seed makes the random names, and so any failure, reproducible.
  RandSeed(77);
  Set set;
  std::vector<std::string> names;
  std::vector<std::string> keep;
  for (int i = 0; i < 2000; ++i) {
    std::string name = "T" + std::to_string(Random(100000));
    // Random numbers repeat, so ObjF finds the existing element, and the set holds each name once
    // while keep may list it twice.
    set.ObjF(name);
    if (Random(3) == 0) keep.push_back(name);
  }
  keep.push_back("not-there");
  // The list is sorted over [0, size) with the name comparison, the same order the set uses. For
  // example, "T12" comes before "T2", because '1' sorts before '2'.
  TSortEngine<std::string>::Sort(std::span<std::string>(keep), 0, static_cast<int>(keep.size()),
                                 [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
  set.DoFilter(keep);
  ASSERT_TRUE(TreeIsSound(set));
  // Nothing outside the list survives, and every listed name that was present is still found.
  for (const CountedNamed& x : set) {
    EXPECT_TRUE(std::find(keep.begin(), keep.end(), x.Name()) != keep.end());
  }
  for (const std::string& k : keep) {
    if (k != "not-there") {
      EXPECT_NE(set.Obj(k), nullptr) << k;
    }
  }
}

TEST_F(NamedObjSetTest, PositionsAndDeletion) {
  Set set;
  Fill(set, {"d", "b", "a", "c"});
  // The stored order is a, b, c, d, so "C" matches c at position 2 regardless of case.
  EXPECT_EQ(set.IndexOf("C"), 2);
  EXPECT_EQ(set.ObjI(3)->Name(), "d");
  EXPECT_EQ(set.ObjI(4), nullptr);
  EXPECT_EQ(set.Items(1).Name(), "b");
  // Items checks its position and throws, unlike ObjI, which returns nullptr.
  EXPECT_THROW((void)set.Items(4), std::out_of_range);
  // Delete removes by position, so index 1 removes "b".
  set.Delete(1);
  EXPECT_EQ(Names(set), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_TRUE(set.Exclude("D"));
  EXPECT_EQ(CountedNamed::live, 2 + 1);
  set.Clear();
  EXPECT_EQ(CountedNamed::live, 1) << "Clear destroys the elements, not the Dummy";
  // KeyExport of an emptied set is an empty vector.
  EXPECT_EQ(set.KeyExport(), std::vector<std::string>{});
}

TEST_F(NamedObjSetTest, KeyExportCopiesTheNames) {
  Set set;
  Fill(set, {"y", "x"});
  std::vector<std::string> keys = set.KeyExport();
  set.Clear();  // the exported keys outlive the elements
  // Keys come back in set order, x before y, even though y was inserted first.
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "y"}));
}

TEST_F(NamedObjSetTest, RandomObjFAndExcludeKeepTheSetSoundAndSorted) {
  RandSeed(31337);
  Set set;
  for (int step = 0; step < 3000; ++step) {
    // "n" and "N" with the same number are one name, so ObjF and Exclude also meet case variants
    // of stored names.
    const std::string name = (Random(2) ? "n" : "N") + std::to_string(Random(400));
    if (Random(3) != 0) {
      set.ObjF(name);
    } else {
      set.Exclude(name);
    }
  }
  ASSERT_TRUE(TreeIsSound(set));
  const std::vector<std::string> names = Names(set);
  for (size_t i = 1; i < names.size(); ++i) {
    // Strictly increasing neighbours prove both the order and that no two stored names compare
    // equal.
    ASSERT_LT(CompareNames(names[i - 1], names[i]), 0) << names[i - 1] << " before " << names[i];
  }
  // Each remaining element plus the Dummy is alive; every excluded element was destroyed.
  EXPECT_EQ(CountedNamed::live, set.Count() + 1);
}

// The data model derives its classes from the set; destroying one through
// a pointer to the set destroys everything it holds.
class Holder : public INamedObj<Holder>, public TNamedObjSet<CountedNamed> {
 public:
  const std::string& Name() const override { return name_; }
  void SetName(const std::string& aName) override { name_ = aName; }
  void SetOwner(TNamedObjSet<Holder>* aOwner) override { owner_ = aOwner; }

 private:
  std::string name_;
  TNamedObjSet<Holder>* owner_ = nullptr;
};

TEST_F(NamedObjSetTest, NestedSetsDestroyEverythingTheyHold) {
  {
    TNamedObjSet<Holder> outer;
    for (const char* h : {"h1", "h2"}) {
      // Each Holder is an element of the outer set and is itself a set of CountedNamed.
      Holder& holder = outer.ObjF(h);
      holder.ObjF("t1");
      holder.ObjF("t2");
    }
    EXPECT_EQ(outer.Obj("H2")->Count(), 2);
    // Two holders with two elements and a Dummy each, plus the Dummy of the
    // outer set's own Dummy holder.
    EXPECT_EQ(CountedNamed::live, 2 * 3 + 1);
    std::unique_ptr<TNamedObjSet<CountedNamed>> viaBase = std::make_unique<Holder>();
    viaBase->ObjF("x");
  }
  // Zero means the outer set, both holders, their elements, every Dummy and the holder destroyed
  // through its base pointer all released their CountedNamed instances.
  EXPECT_EQ(CountedNamed::live, 0);
}

}  // namespace
}  // namespace zelkor
