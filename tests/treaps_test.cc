// Lists, sorted lists and ordered sets on the treap: structure after random
// operation sequences, positional and sorted insertion, the searches, the
// bulk operations and ownership of elements.
#include "common/treaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/random.h"
#include "tests/treap_checks.h"

namespace zelkor {
namespace {

using testing::Counted;
using testing::CountedTest;
using testing::Elements;
using testing::TreeHeight;
using testing::TreeIsSound;

// Three-way comparison that returns -1, 0 or 1, as the sorted containers expect. For example,
// CmpInt(3, 5) is -1 and CmpInt(5, 5) is 0.
int CmpInt(const int& a, const int& b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Each element is its own key, because the key function returns the int unchanged. The list is
// returned by value, so callers depend on its move construction, which MovedFromListStaysUsable
// checks separately.
TSortedList<int, int> IntSortedList() {
  return TSortedList<int, int>([](const int& x) { return x; }, CmpInt);
}

// The first n integers in order, e.g. Iota(3) is {0, 1, 2}. Tests use it both as import data and
// as the expected order after imports, splits and joins.
std::vector<int> Iota(int n) {
  std::vector<int> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 0);
  return v;
}

// ------------------------------------------------------------ plain tree

// A binary search tree over the plain nodes, built only from the node-level
// operations the containers use (no sizes to maintain).
class PlainTree : public TTreap<int> {
 public:
  // Walks down from the root as in a plain binary search tree. Equal keys go right (key >=
  // x->data()), so a duplicate lands after the copies already on its path. The new node is then
  // handed to NodeInsertAsLeaf under the last node visited.
  void Add(int key) {
    TNode* parent = nullptr;
    bool right = false;
    // The step uses the side chosen in the loop body for the current node. For example, with root
    // 5 and key 5, right becomes true and the walk continues into R.
    for (TNode* x = FRoot; x != nullptr; x = right ? x->R : x->L) {
      parent = x;
      right = key >= x->data();
    }
    auto node = NewNode();
    node->FData = key;
    // On an empty tree parent is still null, so the new node is attached as FRoot.
    NodeInsertAsLeaf(FRoot, parent, right, std::move(node));
  }
  // Descends left only when key is smaller, which is the same rule Add uses. At a node whose key
  // differs, every copy of key lies on the same side, so the search cannot pass one by. It removes
  // the first copy it meets and returns false if the path ends without one.
  bool Erase(int key) {
    for (TNode* x = FRoot; x != nullptr; x = key < x->data() ? x->L : x->R) {
      if (x->data() == key) {
        NodeDelete(x);
        return true;
      }
    }
    return false;
  }
};

TEST(PlainTreap, RandomAddsAndErasesKeepKeyOrderHeapOrderAndLinks) {
  RandSeed(555);
  PlainTree tree;
  // A multiset because Add keeps duplicates; each Erase must remove exactly one copy.
  std::multiset<int> model;
  for (int step = 0; step < 3000; ++step) {
    const int key = static_cast<int>(Random(150));
    if (Random(3) != 0) {
      tree.Add(key);
      model.insert(key);
    } else {
      const auto it = model.find(key);
      // Erase must report success exactly when the model still held the key.
      ASSERT_EQ(tree.Erase(key), it != model.end());
      if (it != model.end()) model.erase(it);
    }
    if (step % 89 == 0) {
      ASSERT_TRUE(TreeIsSound(tree)) << "after step " << step;
    }
  }
  ASSERT_TRUE(TreeIsSound(tree));
  // TreeIsSound checks links and heap order but not key order. The in-order enumeration is
  // compared with the sorted multiset to cover that.
  EXPECT_EQ(Elements(tree), std::vector<int>(model.begin(), model.end()));
}

// Split at a node sends that node and everything before it to the left tree and leaves the source
// empty. Here left holds 0..20 (Iota(21)) and right starts at 21. Join concatenates left then
// right.
TEST(PlainTreap, SplitAtANodeAndJoinBack) {
  PlainTree tree, left, right;
  for (int k = 0; k < 64; ++k) tree.Add(k);
  TTreap<int>::TNode* at = tree.Root();
  while (at->data() != 20) at = 20 < at->data() ? at->L : at->R;
  tree.Split(at, left, right);
  EXPECT_TRUE(tree.Empty());
  ASSERT_TRUE(TreeIsSound(left));
  ASSERT_TRUE(TreeIsSound(right));
  EXPECT_EQ(Elements(left), Iota(21));
  EXPECT_EQ(Elements(right).front(), 21);
  tree.Join(left, right);
  ASSERT_TRUE(TreeIsSound(tree));
  EXPECT_EQ(Elements(tree), Iota(64));
  // Split with no node: everything goes right.
  tree.Split(nullptr, left, right);
  EXPECT_TRUE(left.Empty());
  EXPECT_EQ(Elements(right), Iota(64));
}

// ---------------------------------------------------------------- lists

TEST(TreapList, EmptyListHasNothing) {
  // Out-of-range reads give a null node from GetNode, but Items throws std::out_of_range. Delete
  // with a bad index does nothing.
  TTreapList<int> list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Root(), nullptr);
  EXPECT_EQ(list.GetNode(0), nullptr);
  EXPECT_EQ(list.GetNode(-1), nullptr);
  EXPECT_TRUE(Elements(list).empty());
  EXPECT_TRUE(list.DataExport().empty());
  EXPECT_THROW((void)list.Items(0), std::out_of_range);
  list.Delete(0);  // out of range: nothing
  auto e = list.GetEnumerator();
  EXPECT_FALSE(e.MoveNext());
}

// Each case states an index either as a plain value or relative to Count(), which is 3 here. For
// example, relative -1 gives index 2, so 99 goes before 12 and the list becomes {10, 11, 99, 12}.
// Negative indexes and indexes at or past Count() append.
TEST(TreapList, InsertOutsideTheRangeAppendsAndInsertAtZeroPrepends) {
  struct Case {
    const char* what;
    int index;  // relative to Count() when relative is true
    bool relative;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"Insert(-1) appends", -1, false, {10, 11, 12, 99}},
      {"Insert(Count) appends", 0, true, {10, 11, 12, 99}},
      {"Insert(Count + 5) appends", 5, true, {10, 11, 12, 99}},
      {"Insert(0) prepends", 0, false, {99, 10, 11, 12}},
      {"Insert(1) goes before the second", 1, false, {10, 99, 11, 12}},
      {"Insert(Count - 1) goes before the last", -1, true, {10, 11, 99, 12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TTreapList<int> list;
    for (int v : {10, 11, 12}) list.Add(v);
    const int index = c.relative ? list.Count() + c.index : c.index;
    auto* node = list.Insert(index, 99);
    EXPECT_EQ(node->data(), 99);
    EXPECT_EQ(Elements(list), c.expected);
    // GetIndex of the returned node must equal the position of 99 in the expected sequence.
    EXPECT_EQ(list.GetIndex(node), static_cast<int>(std::find(c.expected.begin(), c.expected.end(), 99) -
                                                    c.expected.begin()));
    EXPECT_TRUE(TreeIsSound(list));
  }
}

TEST(TreapList, InsertIntoAnEmptyListAtAnyIndexMakesTheRoot) {
  // Whatever the index, the first element of an empty list becomes the root.
  for (int index : {-1, 0, 3}) {
    TTreapList<int> list;
    auto* node = list.Insert(index, 7);
    EXPECT_EQ(list.Root(), node);
    EXPECT_EQ(Elements(list), std::vector<int>{7});
  }
}

// Random positional inserts, deletes and stores against a std::vector.
TEST(TreapList, RandomOperationsMatchAVectorAndKeepTheTreeSound) {
  RandSeed(1234);
  TTreapList<int> list;
  std::vector<int> model;
  for (int step = 0; step < 4000; ++step) {
    const int n = static_cast<int>(model.size());
    const int op = static_cast<int>(Random(10));
    // op values below 6 insert, 6 to 8 delete, and the remaining value stores. The shifted index
    // lets the list see positions on both sides of the valid range.
    const int index = static_cast<int>(Random(static_cast<uint32_t>(n + 6))) - 3;  // some out of range
    if (op < 6) {
      // The step number is the value, so every inserted element is distinct and any misplaced
      // element shows up in the export. The model mirrors the list's rule: an index in 0..n-1
      // inserts before that position, anything else appends.
      list.Insert(index, step);
      if (index >= 0 && index < n) {
        model.insert(model.begin() + index, step);
      } else {
        model.push_back(step);
      }
    } else if (op < 9) {
      list.Delete(index);
      if (index >= 0 && index < n) model.erase(model.begin() + index);
    } else if (index >= 0 && index < n) {
      // Stored values are negative, which keeps them apart from inserted ones. Out-of-range stores
      // are simply not attempted.
      list.SetItems(index, -step);
      model[static_cast<size_t>(index)] = -step;
    }
    if (step % 97 == 0) {
      ASSERT_TRUE(TreeIsSound(list)) << "after step " << step;
      ASSERT_EQ(list.DataExport(), model) << "after step " << step;
    }
  }
  ASSERT_TRUE(TreeIsSound(list));
  ASSERT_EQ(list.DataExport(), model);
  // Checks positional reads at every index and that GetIndex(GetNode(i)) gives i back.
  for (int i = 0; i < list.Count(); ++i) {
    ASSERT_EQ(list.Items(i), model[static_cast<size_t>(i)]);
    ASSERT_EQ(list.GetIndex(list.GetNode(i)), i);
  }
}

TEST(TreapList, NeighboursWalkTheWholeListBothWays) {
  TTreapList<int> list;
  list.DataImport(Iota(50));
  using Tree = TTreapList<int>;
  std::vector<int> forward;
  // The static neighbour walks need only a node, not the list. Starting from the leftmost or
  // rightmost node, they must visit all 50 elements in order.
  for (auto* x = Tree::NodeLMost(list.Root()); x != nullptr; x = Tree::NodeSucc(x)) forward.push_back(x->data());
  std::vector<int> backward;
  for (auto* x = Tree::NodeRMost(list.Root()); x != nullptr; x = Tree::NodePred(x)) backward.push_back(x->data());
  EXPECT_EQ(forward, Iota(50));
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, Iota(50));
  EXPECT_EQ(Tree::NodeLMost(nullptr), nullptr);
  // The null priority is 0, below the 1..2147483646 range that TreeIsSound requires of real nodes.
  EXPECT_EQ(Tree::GetPriority(nullptr), 0);
}

TEST(TreapList, EnumeratorStepsInOrderStopsAtTheEndAndResets) {
  TTreapList<std::string> list;
  for (const char* s : {"x", "y", "z"}) list.Add(s);
  // Current() is read only after a MoveNext that returned true.
  auto e = list.GetEnumerator();
  std::vector<std::string> seen;
  while (e.MoveNext()) seen.push_back(e.Current());
  EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "z"}));
  // Once it has reported the end, the enumerator keeps returning false until Reset.
  EXPECT_FALSE(e.MoveNext()) << "a finished enumerator must not start over";
  e.Reset();
  ASSERT_TRUE(e.MoveNext());
  EXPECT_EQ(e.Current(), "x");
}

// DataImport(source, index, count) replaces the contents with source[index .. index+count-1]; the
// -1 added beforehand must disappear. Index 10 with count 0 is accepted as an empty range at the
// end.
TEST(TreapList, DataImportTakesTheRequestedRangeAndReplacesTheContents) {
  const std::vector<int> source = Iota(10);
  struct Case {
    int index, count;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {0, 10, Iota(10)}, {3, 4, {3, 4, 5, 6}}, {9, 1, {9}}, {5, 0, {}}, {10, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Index " << c.index << " Count " << c.count);
    TTreapList<int> list;
    list.Add(-1);
    list.DataImport(source, c.index, c.count);
    EXPECT_EQ(list.DataExport(), c.expected);
    EXPECT_TRUE(TreeIsSound(list));
  }
  TTreapList<int> list;
  // 5 + 6 = 11 exceeds the 10 source elements, and a negative index is refused too, both with
  // std::out_of_range.
  EXPECT_THROW(list.DataImport(source, 5, 6), std::out_of_range);
  EXPECT_THROW(list.DataImport(source, -1, 2), std::out_of_range);
}

// The bulk build must give a balanced tree, not a chain along the spine.
TEST(TreapList, BulkBuildOfManyElementsIsSoundAndShallow) {
  // A fixed seed makes the priorities, and so the measured height, the same on every run.
  RandSeed(99);
  TTreapList<int> list;
  list.DataImport(Iota(100000));
  ASSERT_TRUE(TreeIsSound(list));
  EXPECT_EQ(list.Count(), 100000);
  EXPECT_EQ(list.Items(54321), 54321);
  // The expected height is about 3 ln n (about 35 here); a chain would be
  // 100000 deep.
  EXPECT_LT(TreeHeight(list.Root()), 100);
}

TEST(TreapList, SortOrdersTheElementsAndLeavesSmallListsAlone) {
  RandSeed(7);
  for (int n : {0, 1, 2, 3, 17, 500}) {
    SCOPED_TRACE(n);
    std::vector<int> values;
    for (int i = 0; i < n; ++i) values.push_back(static_cast<int>(Random(20)));
    TTreapList<int> list;
    list.DataImport(values);
    // Sort takes a less-than function. The sizes include 0 to 3, and values are drawn from a small
    // range so there are many duplicates.
    list.Sort([](const int& a, const int& b) { return a < b; });
    std::sort(values.begin(), values.end());
    EXPECT_EQ(list.DataExport(), values);
    EXPECT_TRUE(TreeIsSound(list));
  }
  TTreapList<int> list;
  // An explicitly wrapped TLessFunc with reversed order, applied to an empty list, must leave it
  // empty.
  list.Sort(TLessFunc<int>([](const int& a, const int& b) { return a > b; }));  // empty: nothing
  EXPECT_EQ(list.Count(), 0);
}

// The seed is fixed, so the inequality check is deterministic. Sorting the shuffled export proves
// that no element was lost or duplicated.
TEST(TreapList, ShuffleKeepsTheElementsAndTheStructure) {
  RandSeed(3);
  TTreapList<int> list;
  list.DataImport(Iota(300));
  list.Shuffle();
  ASSERT_TRUE(TreeIsSound(list));
  std::vector<int> after = list.DataExport();
  EXPECT_NE(after, Iota(300)) << "300 coin flips left the order as it was";
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, Iota(300));
}

// ---------------------------------------------------------- split, join

TEST(TreapList, SplitAtEveryKindOfIndexAndJoinRestoresTheOrder) {
  // Split(index, l1, l2) puts elements 0..index into l1, so index 19 gives 20 elements. Any
  // negative index gives an empty l1, and any index of n-1 or more puts all 40 there. Whatever the
  // targets held before is discarded.
  RandSeed(11);
  struct Case {
    int index;
    int leftCount;
  };
  const int n = 40;
  const Case cases[] = {{-1, 0}, {-7, 0}, {0, 1}, {19, 20}, {38, 39}, {39, 40}, {40, 40}, {1000, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "Split at " << c.index);
    TTreapList<int> list, l1, l2;
    list.DataImport(Iota(n));
    l1.Add(-1);  // old contents of the targets are dropped
    l2.Add(-2);
    list.Split(c.index, l1, l2);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Root(), nullptr);
    ASSERT_TRUE(TreeIsSound(l1));
    ASSERT_TRUE(TreeIsSound(l2));
    EXPECT_EQ(l1.Count(), c.leftCount);
    EXPECT_EQ(l2.Count(), n - c.leftCount);
    const std::vector<int> all = Iota(n);
    EXPECT_EQ(l1.DataExport(), std::vector<int>(all.begin(), all.begin() + c.leftCount));
    EXPECT_EQ(l2.DataExport(), std::vector<int>(all.begin() + c.leftCount, all.end()));

    // Join must also replace the -3 already in joined and leave both sources empty.
    TTreapList<int> joined;
    joined.Add(-3);
    joined.Join(l1, l2);
    EXPECT_EQ(l1.Count(), 0);
    EXPECT_EQ(l2.Count(), 0);
    ASSERT_TRUE(TreeIsSound(joined));
    EXPECT_EQ(joined.DataExport(), all);
  }
}

TEST(TreapList, SplitAndJoinWorkWhenTheListIsItselfATarget) {
  TTreapList<int> list, rest;
  list.DataImport(Iota(10));
  // The source can also be the left target. Index 3 keeps {0, 1, 2, 3} in list.
  list.Split(3, list, rest);
  EXPECT_EQ(list.DataExport(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(rest.DataExport(), (std::vector<int>{4, 5, 6, 7, 8, 9}));
  list.Join(list, rest);
  EXPECT_EQ(list.DataExport(), Iota(10));
  EXPECT_TRUE(TreeIsSound(list));
  // Naming the same list as both targets is refused with std::invalid_argument, and list keeps all
  // ten elements.
  EXPECT_THROW(list.Split(2, rest, rest), std::invalid_argument);
  EXPECT_EQ(list.Count(), 10) << "a refused split must not lose the list";
}

TEST(TreapList, RepeatedRandomSplitsAndJoinsStaySound) {
  RandSeed(5);
  TTreapList<int> list;
  list.DataImport(Iota(1000));
  for (int round = 0; round < 200; ++round) {
    TTreapList<int> a, b;
    list.Split(static_cast<int>(Random(1000)), a, b);
    // Joining the right part before the left rotates the sequence. For example, splitting 0..9 at
    // 3 gives a = 0..3 and b = 4..9, and the join yields 4..9, 0..3.
    list.Join(b, a);  // rotate the sequence
    ASSERT_TRUE(TreeIsSound(list)) << "round " << round;
  }
  std::vector<int> values = list.DataExport();
  // A rotation of 0..999 stays a rotation.
  const auto start = std::find(values.begin(), values.end(), 0);
  // Rotating back so that 0 comes first must give 0..999 if every round was a clean rotation. The
  // height bound checks that 200 joins did not degrade the tree into a chain.
  std::rotate(values.begin(), start, values.end());
  EXPECT_EQ(values, Iota(1000));
  EXPECT_LT(TreeHeight(list.Root()), 80);
}

// ----------------------------------------------------------- owning lists

using ObjListTest = CountedTest;

TEST_F(ObjListTest, DestroysElementsOnDeleteStoreClearAndDestruction) {
  {
    TObjList<Counted> list;
    for (int i = 0; i < 5; ++i) list.Add(std::make_unique<Counted>(i));
    // After this insert the list is -1, 0, 1, 2, 3, 4, so Delete(2) removes the element holding 1.
    list.Insert(0, std::make_unique<Counted>(-1));
    EXPECT_EQ(Counted::live, 6);
    list.Delete(2);
    EXPECT_EQ(Counted::live, 5);
    list.Delete(99);
    EXPECT_EQ(Counted::live, 5);
    // Storing over index 0 destroys the old -1 and adds 42, so the live count stays at 5.
    list.SetItems(0, std::make_unique<Counted>(42));
    EXPECT_EQ(Counted::live, 5);
    EXPECT_EQ(list.Items(0).value, 42);
    std::vector<int> values;
    for (Counted& c : list) values.push_back(c.value);
    EXPECT_EQ(values, (std::vector<int>{42, 0, 2, 3, 4}));
    list.Clear();
    EXPECT_EQ(Counted::live, 0);
    // These three elements are destroyed by the list's destructor at the closing brace.
    for (int i = 0; i < 3; ++i) list.Add(std::make_unique<Counted>(i));
  }
  EXPECT_EQ(Counted::live, 0);
}

TEST_F(ObjListTest, ExtractHandsTheElementBackAlive) {
  TObjList<Counted> list;
  for (int i = 0; i < 4; ++i) list.Add(std::make_unique<Counted>(i));
  // Extract unlinks the element and gives ownership back without destroying it. The live count
  // stays at 4, and the fixture's final check depends on taken destroying it when the test ends.
  std::unique_ptr<Counted> taken = list.Extract(1);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->value, 1);
  EXPECT_EQ(Counted::live, 4);
  EXPECT_EQ(list.Count(), 3);
  // After one extraction only indexes 0..2 exist, so index 3 and -1 return null.
  EXPECT_EQ(list.Extract(3), nullptr);
  EXPECT_EQ(list.Extract(-1), nullptr);
  EXPECT_TRUE(TreeIsSound(list));
}

TEST_F(ObjListTest, SortAndShuffleDestroyNoElement) {
  RandSeed(21);
  TObjList<Counted> list;
  for (int i = 0; i < 200; ++i) list.Add(std::make_unique<Counted>(static_cast<int>(Random(50))));
  list.Shuffle();
  list.Sort([](const Counted& a, const Counted& b) { return a.value < b.value; });
  EXPECT_EQ(Counted::live, 200);
  std::vector<int> values;
  for (Counted* c : list.DataExport()) values.push_back(c->value);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_TRUE(TreeIsSound(list));
}

// The comparison throws on call number failAt. Afterwards all 100 elements must still be in the
// list: no null slot, no duplicate, and none destroyed. Their order is left unchecked.
TEST_F(ObjListTest, SortThatThrowsKeepsEveryElementInTheList) {
  RandSeed(8);
  for (int failAt : {1, 5, 40, 300}) {
    SCOPED_TRACE(failAt);
    TObjList<Counted> list;
    for (int i = 0; i < 100; ++i) list.Add(std::make_unique<Counted>(i));
    int calls = 0;
    EXPECT_THROW(list.Sort([&](const Counted& a, const Counted& b) {
      if (++calls == failAt) throw std::runtime_error("comparison failed");
      return a.value > b.value;
    }),
                 std::runtime_error);
    EXPECT_EQ(Counted::live, 100);
    std::vector<int> values;
    for (Counted* c : list.DataExport()) {
      ASSERT_NE(c, nullptr);
      values.push_back(c->value);
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, Iota(100));
  }
}

TEST_F(ObjListTest, DataImportMovesTheRangeAndDropsTheOldElements) {
  TObjList<Counted> list;
  list.Add(std::make_unique<Counted>(-1));
  std::vector<std::unique_ptr<Counted>> source;
  for (int i = 0; i < 6; ++i) source.push_back(std::make_unique<Counted>(i));
  // Moves source[2..4] into the list, which leaves those slots null, and destroys the old -1. That
  // gives 7 created minus 1 destroyed = 6 live.
  list.DataImport(source, 2, 3);
  EXPECT_EQ(Counted::live, 6) << "the old element is destroyed, the imported ones moved";
  std::vector<int> values;
  for (Counted& c : list) values.push_back(c.value);
  EXPECT_EQ(values, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(source[2], nullptr);
  EXPECT_NE(source[0], nullptr);
  // Clearing the source destroys the three elements it still owns (0, 1 and 5), leaving the three
  // in the list.
  source.clear();
  EXPECT_EQ(Counted::live, 3);
}

TEST_F(ObjListTest, SplitAndJoinMoveElementsWithoutLossOrLeak) {
  TObjList<Counted> list, l1, l2;
  for (int i = 0; i < 30; ++i) list.Add(std::make_unique<Counted>(i));
  l1.Add(std::make_unique<Counted>(100));
  // The 100 already in l1 is destroyed and 10 elements (0..9) move in, so the live count stays at
  // 30.
  list.Split(9, l1, l2);
  EXPECT_EQ(Counted::live, 30);
  EXPECT_EQ(l1.Count(), 10);
  list.Join(l1, l2);
  EXPECT_EQ(list.Count(), 30);
  EXPECT_EQ(list.Items(29).value, 29);
}

TEST_F(ObjListTest, NullElementsAreRefused) {
  TObjList<Counted> list;
  // Null elements are refused with std::invalid_argument on add, store and import. A refused store
  // keeps the old element.
  EXPECT_THROW(list.Add(nullptr), std::invalid_argument);
  list.Add(std::make_unique<Counted>(1));
  EXPECT_THROW(list.SetItems(0, nullptr), std::invalid_argument);
  EXPECT_EQ(list.Items(0).value, 1);
  std::vector<std::unique_ptr<Counted>> withHole(2);
  withHole[0] = std::make_unique<Counted>(2);
  // Because one slot is null the whole import is refused, so not even withHole[0] is taken.
  EXPECT_THROW(list.DataImport(withHole), std::invalid_argument);
  EXPECT_EQ(list.Count(), 1) << "a refused import leaves the list as it was";
}

TEST_F(ObjListTest, MovingAListTakesItsElements) {
  TObjList<Counted> a;
  a.Add(std::make_unique<Counted>(1));
  // The moved-from list is left empty and usable.
  TObjList<Counted> b(std::move(a));
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(b.Count(), 1);
  a.Add(std::make_unique<Counted>(2));
  // Move assignment destroys the element b held (1), so only the element holding 2 remains live.
  b = std::move(a);
  EXPECT_EQ(Counted::live, 1);
  EXPECT_EQ(b.Items(0).value, 2);
}

// ----------------------------------------------------------- sorted lists

// Random inserts (with duplicates) and removals against a std::multiset,
// with every search compared to the standard bounds for every key.
TEST(SortedList, RandomOperationsMatchAMultisetAndEverySearchIsRight) {
  RandSeed(4321);
  auto list = IntSortedList();
  std::multiset<int> model;
  for (int step = 0; step < 3000; ++step) {
    const int key = static_cast<int>(Random(200));
    if (Random(3) != 0) {
      list.Insert(key);
      model.insert(key);
    } else {
      const bool removed = list.Remove(key);
      const auto it = model.find(key);
      EXPECT_EQ(removed, it != model.end());
      if (it != model.end()) model.erase(it);
    }
    if (step % 101 == 0) {
      ASSERT_TRUE(TreeIsSound(list)) << "after step " << step;
    }
  }
  ASSERT_TRUE(TreeIsSound(list));
  const std::vector<int> sorted(model.begin(), model.end());
  ASSERT_EQ(list.DataExport(), sorted);
  // With the key function returning the element, the key export equals the data export.
  ASSERT_EQ(list.KeyExport(), sorted);
  const int n = static_cast<int>(sorted.size());
  // Keys -1 and 201 lie outside every value Random(200) can give, so the checks also cover
  // searches below and above all keys.
  for (int key = -1; key <= 201; ++key) {
    SCOPED_TRACE(key);
    const int ge = static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
    const int g = static_cast<int>(std::upper_bound(sorted.begin(), sorted.end(), key) - sorted.begin());
    // The bound searches match the standard bounds: GE is lower_bound, G is upper_bound, LE is G -
    // 1 and L is GE - 1. For example, in {3, 5, 5, 7} the key 5 gives GE 1, G 3, LE 2 and L 0.
    EXPECT_EQ(list.IdxSearchGE(key), ge);
    EXPECT_EQ(list.IdxSearchG(key), g);
    EXPECT_EQ(list.IdxSearchLE(key), g - 1);
    EXPECT_EQ(list.IdxSearchL(key), ge - 1);
    // With duplicates, IdxSearch may return any of the equal positions, i.e. any index from ge up
    // to but not including g.
    const int found = list.IdxSearch(key);
    if (ge < n && sorted[static_cast<size_t>(ge)] == key) {
      ASSERT_GE(found, ge);
      ASSERT_LT(found, g);
    } else {
      EXPECT_EQ(found, -1);
      EXPECT_EQ(list.Search(key), nullptr);
    }
    auto* geNode = list.SearchGE(key);
    // SearchGE returns null exactly when no key is greater than or equal, i.e. when ge equals
    // Count.
    EXPECT_EQ(geNode == nullptr, ge == n);
    if (geNode != nullptr) {
      EXPECT_EQ(geNode->data(), sorted[static_cast<size_t>(ge)]);
    }
  }
}

TEST(SortedList, BoundSearchesAtTheEnds) {
  auto list = IntSortedList();
  struct Case {
    const char* what;
    int key;
    int ge, g, le, l;
  };
  // Keys 10, 20, 30.
  const Case cases[] = {
      {"below every key", 5, 0, 0, -1, -1},   {"the smallest key", 10, 0, 1, 0, -1},
      {"between keys", 25, 2, 2, 1, 1},       {"the greatest key", 30, 2, 3, 2, 1},
      {"above every key", 35, 3, 3, 2, 2},
  };
  // On an empty list the lower-bound search gives 0 and the less-than search gives -1.
  EXPECT_EQ(list.IdxSearchGE(1), 0) << "empty list";
  EXPECT_EQ(list.IdxSearchL(1), -1) << "empty list";
  // Inserted out of order, the keys still end up as 10, 20, 30. Index 3 (past the end) and -1
  // (before the start) mean that no node exists.
  for (int k : {30, 10, 20}) list.Insert(k);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(list.IdxSearchGE(c.key), c.ge);
    EXPECT_EQ(list.IdxSearchG(c.key), c.g);
    EXPECT_EQ(list.IdxSearchLE(c.key), c.le);
    EXPECT_EQ(list.IdxSearchL(c.key), c.l);
    EXPECT_EQ(list.SearchGE(c.key) == nullptr, c.ge == 3);
    EXPECT_EQ(list.SearchL(c.key) == nullptr, c.l == -1);
  }
}

// Elements with equal keys stay in the order they were inserted.
TEST(SortedList, InsertPutsADuplicateAfterAllEqualKeys) {
  using Item = std::pair<int, int>;  // key, arrival
  // The pair is (key, arrival). Only the key is compared, so the arrival order shows where
  // duplicates were placed.
  TSortedList<Item, int> list([](const Item& x) { return x.first; }, CmpInt);
  RandSeed(17);
  std::vector<Item> expected;
  for (int i = 0; i < 300; ++i) {
    const Item item{static_cast<int>(Random(5)), i};
    list.Insert(item);
    expected.push_back(item);
  }
  // A stable sort by key keeps arrival order among equal keys, which is the order Insert must
  // produce.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Item& a, const Item& b) { return a.first < b.first; });
  EXPECT_EQ(list.DataExport(), expected);
}

TEST(SortedList, InsertReplaceAndInsertIfNotExistsActOnTheEqualKey) {
  using Item = std::pair<std::string, int>;
  TSortedList<Item, std::string> list([](const Item& x) { return x.first; },
                                      [](const std::string& a, const std::string& b) { return a.compare(b); });
  list.Insert({"b", 1});
  list.Insert({"d", 1});
  // InsertReplace overwrites the element with the equal key in place, so the count stays at 2.
  auto* replaced = list.InsertReplace({"b", 2});
  EXPECT_EQ(replaced->data(), (Item{"b", 2}));
  EXPECT_EQ(list.Count(), 2);
  // With "d" present, the existing node comes back unchanged and the new element is dropped.
  auto* kept = list.InsertIfNotExists({"d", 3});
  EXPECT_EQ(kept->data(), (Item{"d", 1}));
  auto* added = list.InsertIfNotExists({"c", 3});
  // "c" sorts between "b" and "d", so it lands at index 1.
  EXPECT_EQ(list.GetIndex(added), 1);
  // With no equal key present, InsertReplace inserts; "a" goes first.
  list.InsertReplace({"a", 0});
  EXPECT_EQ(list.KeyExport(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(SortedList, MovedFromListStaysUsable) {
  // Moving a sorted list must leave the source's key function and comparison in place so that it
  // can still insert.
  auto a = IntSortedList();
  a.Insert(3);
  auto b = std::move(a);
  a.Insert(1);  // keeps its key function and comparison
  EXPECT_EQ(a.DataExport(), std::vector<int>{1});
  EXPECT_EQ(b.DataExport(), std::vector<int>{3});
}

TEST(SortedList, ConstructionNeedsBothFunctions) {
  // A null key function or a null comparison is refused when the list is constructed.
  EXPECT_THROW((TSortedList<int, int>(nullptr, CmpInt)), std::invalid_argument);
  EXPECT_THROW((TSortedList<int, int>([](const int& x) { return x; }, nullptr)), std::invalid_argument);
}

// ---------------------------------------------------------- ordered sets

TEST(OrderedSet, IncludeReplacesOrKeepsAsReplacedInsertionSays) {
  using Item = std::pair<int, char>;
  TOrderedSet<Item, int> set([](const Item& x) { return x.first; }, CmpInt);
  // Include replaces the data of an equal key while ReplacedInsertion is true and keeps the stored
  // element when it is false. Either way it returns the node that holds the key.
  EXPECT_TRUE(set.ReplacedInsertion);
  set.Include({1, 'a'});
  auto* node = set.Include({1, 'b'});
  EXPECT_EQ(node->data(), (Item{1, 'b'}));
  set.ReplacedInsertion = false;
  node = set.Include({1, 'c'});
  EXPECT_EQ(node->data(), (Item{1, 'b'}));
  EXPECT_EQ(set.Count(), 1);
  // Exclude reports whether a key was removed, so a second call returns false.
  EXPECT_TRUE(set.Exclude(1));
  EXPECT_FALSE(set.Exclude(1));
  EXPECT_EQ(set.Count(), 0);
}

TEST(OrderedSet, RandomIncludesAndExcludesMatchAStdSet) {
  RandSeed(2024);
  TOrderedSet<int, int> set([](const int& x) { return x; }, CmpInt);
  std::set<int> model;
  for (int step = 0; step < 3000; ++step) {
    const int key = static_cast<int>(Random(300));
    if (Random(2) == 0) {
      auto* node = set.Include(key);
      EXPECT_EQ(node->data(), key);
      model.insert(key);
    } else {
      // std::set::erase returns 1 when the key was present, matching Exclude's result.
      EXPECT_EQ(set.Exclude(key), model.erase(key) == 1);
    }
  }
  ASSERT_TRUE(TreeIsSound(set));
  EXPECT_EQ(set.DataExport(), std::vector<int>(model.begin(), model.end()));
}

using ObjOrderedSetTest = CountedTest;

TEST_F(ObjOrderedSetTest, OwnershipOfReplacedKeptAndRefusedElements) {
  TObjOrderedSet<Counted, int> set([](const Counted& c) { return c.value; }, CmpInt);
  set.Include(std::make_unique<Counted>(1));
  set.Include(std::make_unique<Counted>(2));
  // Replacement destroys the old element with value 1, so two elements are live.
  set.Include(std::make_unique<Counted>(1));  // replaces and destroys the old 1
  EXPECT_EQ(Counted::live, 2);

  set.ReplacedInsertion = false;
  auto spare = std::make_unique<Counted>(2);
  Counted* const spareRaw = spare.get();
  // With ReplacedInsertion false and key 2 present, the set does not move from spare, so the
  // caller keeps ownership.
  set.Include(std::move(spare));
  ASSERT_NE(spare, nullptr) << "an element not stored stays the caller's";
  EXPECT_EQ(spare.get(), spareRaw);
  EXPECT_NE(&set.Items(1), spareRaw);
  spare.reset();
  EXPECT_EQ(Counted::live, 2);

  auto other = std::make_unique<Counted>(2);
  set.InsertIfNotExists(std::move(other));
  EXPECT_NE(other, nullptr);
  // This temporary is destroyed at the end of the statement. That leaves the set's two elements
  // plus other = 3 live.
  set.InsertIfNotExists(std::make_unique<Counted>(2));  // temporary destroyed by the caller's statement
  EXPECT_EQ(Counted::live, 3);
  other.reset();
  // other.reset brought the count down to 2, and the new key 3 brings it back to 3.
  auto* added = set.InsertIfNotExists(std::make_unique<Counted>(3));
  EXPECT_EQ(added->data().value, 3);
  EXPECT_EQ(Counted::live, 3);

  set.InsertReplace(std::make_unique<Counted>(3));
  // InsertReplace swaps out the old 3, leaving the count unchanged. Insert adds a second element
  // with key 3, so four are live.
  set.Insert(std::make_unique<Counted>(3));  // duplicate key allowed by Insert
  EXPECT_EQ(Counted::live, 4);
  // Exclude removes and destroys the element with key 2.
  EXPECT_TRUE(set.Exclude(2));
  EXPECT_EQ(Counted::live, 3);
  EXPECT_TRUE(TreeIsSound(set));
}

TEST_F(ObjOrderedSetTest, IncludingTheElementAlreadyStoredChangesNothing) {
  // Both replacement modes are tried.
  for (bool replacing : {true, false}) {
    SCOPED_TRACE(replacing);
    TObjOrderedSet<Counted, int> set([](const Counted& c) { return c.value; }, CmpInt);
    set.ReplacedInsertion = replacing;
    auto* node = set.Include(std::make_unique<Counted>(5));
    Counted* const stored = &node->data();
    // A second owner of the same element, as a careless caller might make.
    std::unique_ptr<Counted> again(stored);
    // Including the very element that is already stored returns its node. The set takes the
    // pointer out of again without destroying the element. If again kept it, leaving scope would
    // destroy the stored element a second time, which the fixture would report.
    EXPECT_EQ(set.Include(std::move(again)), node);
    EXPECT_EQ(again, nullptr) << "the second ownership must be given up";
    EXPECT_EQ(&set.Items(0), stored);
    EXPECT_EQ(Counted::live, 1);
    std::unique_ptr<Counted> third(stored);
    // InsertIfNotExists follows the same rule for the same pointer.
    EXPECT_EQ(set.InsertIfNotExists(std::move(third)), node);
    EXPECT_EQ(third, nullptr);
  }
}

}  // namespace
}  // namespace zelkor
