// The array sort and the binary searches: results against the standard
// library over tables of inputs, the range arguments, and what is left in
// the array when the comparison throws.
#include "common/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/name_compare.h"
#include "platform/random.h"

namespace zelkor {
namespace {

using IntSort = TSortEngine<int>;

// Plain ascending order on ints, shared by the sort tests and FindExact.
const auto kLess = [](const int& a, const int& b) { return a < b; };

// Inputs of every shape that troubles a quicksort.
std::vector<int> MakeInput(const std::string& shape, int n) {
  // Shapes are exclusive, so each element is set at most once, and an unknown shape leaves zeros.
  // For n = 7, "organ pipe" gives 0 1 2 3 3 2 1 and "descending" gives 7 6 5 4 3 2 1.
  std::vector<int> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<size_t>(i);
    if (shape == "random") v[k] = static_cast<int>(Random(1000000));
    if (shape == "ascending") v[k] = i;
    if (shape == "descending") v[k] = n - i;
    if (shape == "all equal") v[k] = 42;
    if (shape == "few distinct") v[k] = static_cast<int>(Random(3));
    if (shape == "organ pipe") v[k] = std::min(i, n - i);
  }
  return v;
}

TEST(SortEngine, SortsEveryShapeAndSizeLikeStdSort) {
  // A fixed seed makes the random shapes the same on every run.
  RandSeed(2718);
  for (const char* shape : {"random", "ascending", "descending", "all equal", "few distinct", "organ pipe"}) {
    // Counts 0 to 4 reach the smallest ranges, and 5000 gives a long input of each shape.
    for (int n : {0, 1, 2, 3, 4, 7, 16, 100, 5000}) {
      SCOPED_TRACE(::testing::Message() << shape << ", " << n << " elements");
      std::vector<int> values = MakeInput(shape, n);
      std::vector<int> expected = values;
      std::sort(expected.begin(), expected.end());
      IntSort::Sort(values, 0, n, kLess);
      EXPECT_EQ(values, expected);
    }
  }
}

TEST(SortEngine, SortsOnlyTheGivenRange) {
  RandSeed(1);
  const std::vector<int> original = MakeInput("random", 50);
  struct Case {
    int index, count;
  };
  // The cases are the whole array, a middle slice, the last element, the first two, the last two,
  // and a zero count. Elements outside [index, index + count) must keep their places.
  for (const Case c : {Case{0, 50}, Case{10, 20}, Case{49, 1}, Case{0, 2}, Case{48, 2}, Case{25, 0}}) {
    SCOPED_TRACE(::testing::Message() << "Index " << c.index << " Count " << c.count);
    std::vector<int> values = original;
    IntSort::Sort(values, c.index, c.count, kLess);
    std::vector<int> expected = original;
    std::sort(expected.begin() + c.index, expected.begin() + c.index + c.count);
    EXPECT_EQ(values, expected);
  }
}

TEST(SortEngine, PointerFormSortsFirstToLastInclusive) {
  int values[] = {5, 3, 9, 1, 7, 0};
  // The pointer form takes first and last inclusive: 3 9 1 7 become 1 3 7 9, and the 5 and the 0
  // around them stay put.
  IntSort::Sort(&values[1], &values[4], kLess);  // 3 9 1 7
  EXPECT_EQ(std::vector<int>(std::begin(values), std::end(values)), (std::vector<int>{5, 1, 3, 7, 9, 0}));
  IntSort::Sort(&values[2], &values[2], kLess);  // one element
  // Last before first is an empty range, and two null pointers are accepted too. values[2] still
  // being 3 shows both calls changed nothing.
  IntSort::Sort(&values[3], &values[2], kLess);  // empty
  IntSort::Sort(nullptr, nullptr, kLess);
  EXPECT_EQ(values[2], 3);
}

TEST(SortEngine, EqualElementsStayTheSameSetOfElements) {
  // 1000 items with only two keys. Stability is not required: the check is key order plus
  // identities 0 to 999, each appearing exactly once.
  RandSeed(5);
  using Item = std::pair<int, int>;  // key, identity
  std::vector<Item> items;
  for (int i = 0; i < 1000; ++i) items.push_back({static_cast<int>(Random(2)), i});
  TSortEngine<Item>::Sort(items, 0, 1000, [](const Item& a, const Item& b) { return a.first < b.first; });
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                             [](const Item& a, const Item& b) { return a.first < b.first; }));
  std::vector<int> ids;
  for (const Item& x : items) ids.push_back(x.second);
  std::sort(ids.begin(), ids.end());
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(ids[static_cast<size_t>(i)], i);
}

TEST(SortEngine, AcceptsTheSharedFunctionTypeAndMoveOnlyElements) {
  std::vector<std::string> names = {"b_c", "bZc", "ABC", "abd", "\xC4\x91", "a"};
  // The comparison is passed through the shared TLessFunc type. By the expected order,
  // CompareNames puts "a" before "ABC" before "abd", "bZc" before "b_c", and the non-ASCII name
  // last.
  const TLessFunc<std::string> byName = [](const std::string& a, const std::string& b) {
    return CompareNames(a, b) < 0;
  };
  TSortEngine<std::string>::Sort(names, 0, static_cast<int>(names.size()), byName);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "ABC", "abd", "bZc", "b_c", "\xC4\x91"}));

  std::vector<std::unique_ptr<int>> owned;
  for (int v : {3, 1, 2}) owned.push_back(std::make_unique<int>(v));
  // unique_ptr cannot be copied, so this compiles only if the sort moves elements.
  TSortEngine<std::unique_ptr<int>>::Sort(owned, 0, 3, [](const auto& a, const auto& b) { return *a < *b; });
  EXPECT_EQ(*owned[0], 1);
  EXPECT_EQ(*owned[2], 3);
}

// A comparison that fails part-way must not lose or duplicate an element.
TEST(SortEngine, ThrowingComparisonLeavesEveryElementInTheArray) {
  RandSeed(9);
  // The comparison throws on its first call, on its 1000th, or somewhere between. Each element
  // must then still be present exactly once, with no null pointer left by a half-done move.
  for (int failAt : {1, 2, 10, 100, 1000}) {
    SCOPED_TRACE(failAt);
    std::vector<std::unique_ptr<int>> owned;
    for (int i = 0; i < 200; ++i) owned.push_back(std::make_unique<int>(i));
    int calls = 0;
    EXPECT_THROW(TSortEngine<std::unique_ptr<int>>::Sort(owned, 0, 200,
                                                         [&](const auto& a, const auto& b) {
                                                           if (++calls == failAt) throw std::runtime_error("x");
                                                           return *a > *b;
                                                         }),
                 std::runtime_error);
    std::vector<int> seen;
    for (const auto& p : owned) {
      ASSERT_NE(p, nullptr);
      seen.push_back(*p);
    }
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 200; ++i) ASSERT_EQ(seen[static_cast<size_t>(i)], i);
  }
}

TEST(SortEngine, RangeOutsideTheArrayIsRefused) {
  std::vector<int> values = {3, 2, 1};
  // Index 1 with count 3 ends past the three elements, and index -1 starts before them. Both are
  // refused, as is a FindFirst range of 2 + 2. None of them may change the array.
  EXPECT_THROW(IntSort::Sort(values, 1, 3, kLess), std::out_of_range);
  EXPECT_THROW(IntSort::Sort(values, -1, 2, kLess), std::out_of_range);
  EXPECT_THROW((void)IntSort::FindFirst(values, 0, 2, 2, [](const int&) { return true; }), std::out_of_range);
  EXPECT_EQ(values, (std::vector<int>{3, 2, 1}));
}

// ------------------------------------------------------------- searches

TEST(SortEngine, FindFirstAndFindLastOnEveryThreshold) {
  // The values ascend, so `v >= threshold` turns from false to true once. FindFirst gives the
  // first true position, or index + count if none. FindLast with the opposite test must give that
  // position minus 1. For example, index 2, count 3 covers 3 4 5: threshold 4 gives 3 and 2, and
  // threshold 0 gives 2 and 1.
  const std::vector<int> values = {1, 2, 3, 4, 5, 6, 7};
  for (int index : {0, 2}) {
    for (int count : {0, 1, 3, 5}) {
      for (int threshold = 0; threshold <= 8; ++threshold) {
        SCOPED_TRACE(::testing::Message() << "Index " << index << " Count " << count << " threshold " << threshold);
        // First position with value >= threshold; last with value < threshold.
        int first = index + count;
        for (int i = index; i < index + count; ++i) {
          if (values[static_cast<size_t>(i)] >= threshold) {
            first = i;
            break;
          }
        }
        EXPECT_EQ(IntSort::FindFirst(values, 0, index, count, [&](const int& v) { return v >= threshold; }), first);
        EXPECT_EQ(IntSort::FindLast(values, 0, index, count, [&](const int& v) { return v < threshold; }),
                  first - 1);
      }
    }
  }
}

// An empty range at index i gives i from FindFirst and i - 1 from FindLast: 0 and -1 at index 0, 2
// and 1 at index 2. FindExact gives -1.
TEST(SortEngine, EmptyRangesGiveTheirDocumentedAbsence) {
  const std::vector<int> values = {1, 2, 3};
  const auto always = [](const int&) { return true; };
  EXPECT_EQ(IntSort::FindFirst(values, 0, 0, 0, always), 0);
  EXPECT_EQ(IntSort::FindLast(values, 0, 0, 0, always), -1);
  EXPECT_EQ(IntSort::FindFirst(values, 0, 2, 0, always), 2);
  EXPECT_EQ(IntSort::FindLast(values, 0, 2, 0, always), 1);
  EXPECT_EQ(IntSort::FindExact(values, 2, 1, 0, kLess), -1);
  // The predicate is also accepted through the shared TConditionalFunc type.
  const TConditionalFunc<int> shared = always;
  EXPECT_EQ(IntSort::FindFirst(values, 0, 0, 3, shared), 0);
}

TEST(SortEngine, FindExactGivesTheLowestPositionOfTheItemOrMinusOne) {
  // The 3s sit at positions 1 to 3, so the answer is 1. Range limits apply: starting at 2 finds 2;
  // positions 4 to 7 hold no 3; count 7 leaves out the 9 at position 7.
  const std::vector<int> values = {1, 3, 3, 3, 5, 7, 7, 9};
  struct Case {
    int item;
    int index, count;
    int expected;
  };
  const Case cases[] = {
      {3, 0, 8, 1},  {7, 0, 8, 5},  {1, 0, 8, 0},  {9, 0, 8, 7},  {0, 0, 8, -1}, {10, 0, 8, -1},
      {4, 0, 8, -1}, {3, 2, 6, 2},  {3, 4, 4, -1}, {9, 0, 7, -1}, {5, 4, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "item " << c.item << " in " << c.index << "+" << c.count);
    EXPECT_EQ(IntSort::FindExact(values, c.item, c.index, c.count, kLess), c.expected);
  }
}

TEST(SortEngine, FindExactAgreesWithLowerBoundOnRandomData) {
  RandSeed(42);
  std::vector<int> values = MakeInput("few distinct", 0);
  // Random(100) times 2 is always even, so every odd item, and the items below and above the
  // stored values, must give -1. The expected position comes from lower_bound on the sorted array.
  for (int i = 0; i < 300; ++i) values.push_back(static_cast<int>(Random(100)) * 2);
  IntSort::Sort(values, 0, static_cast<int>(values.size()), kLess);
  for (int item = -1; item <= 201; ++item) {
    const auto it = std::lower_bound(values.begin(), values.end(), item);
    const int expected = (it != values.end() && *it == item) ? static_cast<int>(it - values.begin()) : -1;
    ASSERT_EQ(IntSort::FindExact(values, item, 0, static_cast<int>(values.size()), kLess), expected) << item;
  }
}

}  // namespace
}  // namespace zelkor
