#pragma once
// Helpers for the collection tests: a structural check of any treap
// container and element types that count their live instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "common/treaps.h"

namespace zelkor::testing {

// Checks every invariant of the tree under c.Root(): the root has no
// parent, every child points back at its parent, priorities lie in
// 1..2147483646 and are in max-heap order, and (for list nodes) every size
// is 1 + the sizes of the children. For lists it also checks that Count()
// is the number of nodes.
template <class Container>
::testing::AssertionResult TreeIsSound(const Container& c) {
  using Node = typename Container::TNode;
  Node* const root = c.Root();
  if (root == nullptr) return ::testing::AssertionSuccess();
  if (root->P != nullptr) return ::testing::AssertionFailure() << "root has a parent";
  std::vector<Node*> pending{root};
  int nodes = 0;
  while (!pending.empty()) {
    Node* const n = pending.back();
    pending.pop_back();
    ++nodes;
    if (n->pr < 1 || n->pr > 2147483646) {
      return ::testing::AssertionFailure() << "priority out of range: " << n->pr;
    }
    for (Node* child : {n->L, n->R}) {
      if (child == nullptr) continue;
      if (child->P != n) return ::testing::AssertionFailure() << "child with a wrong parent link";
      if (child->pr > n->pr) return ::testing::AssertionFailure() << "heap order broken";
      pending.push_back(child);
    }
    if constexpr (requires(Node* m) { m->size; }) {
      const int expected = 1 + SizeOf(n->L) + SizeOf(n->R);
      if (n->size != expected) {
        return ::testing::AssertionFailure() << "size " << n->size << " where " << expected;
      }
    }
  }
  if constexpr (requires(const Container& m) { m.Count(); }) {
    if (c.Count() != nodes) {
      return ::testing::AssertionFailure() << "Count() " << c.Count() << " but " << nodes << " nodes";
    }
  }
  return ::testing::AssertionSuccess();
}

// Height of the tree (0 when empty).
template <class Node>
int TreeHeight(const Node* x) {
  if (x == nullptr) return 0;
  return 1 + std::max(TreeHeight(x->L), TreeHeight(x->R));
}

// The elements in enumeration order, through range-for.
template <class Container>
auto Elements(const Container& c) {
  std::vector<std::remove_cvref_t<decltype(*c.begin())>> out;
  for (const auto& x : c) out.push_back(x);
  return out;
}

// An element that counts its live instances, so that tests see every
// destruction an owning container does (or fails to do).
struct Counted {
  static inline int live = 0;
  explicit Counted(int v = 0) : value(v) { ++live; }
  ~Counted() { --live; }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
  int value;
};

// A named element that counts its live instances and remembers its owner.
class CountedNamed : public INamedObj<CountedNamed> {
 public:
  static inline int live = 0;
  CountedNamed() { ++live; }
  ~CountedNamed() override { --live; }
  CountedNamed(const CountedNamed&) = delete;
  CountedNamed& operator=(const CountedNamed&) = delete;

  const std::string& Name() const override { return name_; }
  void SetName(const std::string& aName) override { name_ = aName; }
  void SetOwner(TNamedObjSet<CountedNamed>* aOwner) override { owner = aOwner; }

  TNamedObjSet<CountedNamed>* owner = nullptr;
  int tag = 0;

 private:
  std::string name_;
};

// A named element made outside any set.
inline std::unique_ptr<CountedNamed> MakeNamed(const std::string& name, int tag = 0) {
  auto x = std::make_unique<CountedNamed>();
  x->SetName(name);
  x->tag = tag;
  return x;
}

// Fixture that makes sure every counted element made in a test is gone at
// its end.
class CountedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Counted::live = 0;
    CountedNamed::live = 0;
  }
  void TearDown() override {
    EXPECT_EQ(Counted::live, 0) << "Counted elements leaked or destroyed twice";
    EXPECT_EQ(CountedNamed::live, 0) << "CountedNamed elements leaked or destroyed twice";
  }
};

}  // namespace zelkor::testing
