#pragma once
// TTreap: a binary search tree with parent links whose nodes also carry
// random priorities kept in max-heap order, so that it is balanced in
// expectation. It is the base of every list and set of the data model and
// gives them the node-level building blocks: rotations, insertion as a leaf,
// deletion, in-order neighbours, split and join.
//
// The tree alone has no order of its own; the derived containers decide
// where a node goes (by position or by key) and the tree keeps the heap
// order and, through the node's Update, the subtree sizes.
//
// Invariants after every public operation: in-order is the collection
// order; a node's priority is >= its children's; the root is the only node
// without a parent and FRoot is it (or null when empty); list sizes are
// right.
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <utility>

#include "common/treap_node.h"

namespace zelkor {

template <class T, class H = TValueHolding<T>, class N = TTreapNode<H>>
class TTreap {
 public:
  using TNode = N;
  using THolding = H;
  using Stored = typename H::Stored;
  using Ref = typename H::Ref;

  // Forward iterator in collection order, yielding the elements.
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename H::Element;
    using difference_type = std::ptrdiff_t;
    using reference = Ref;
    using pointer = std::remove_reference_t<Ref>*;

    iterator() = default;
    explicit iterator(N* node) : FNode(node) {}
    reference operator*() const { return FNode->data(); }
    pointer operator->() const { return &FNode->data(); }
    iterator& operator++() {
      FNode = NodeSucc(FNode);
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator&) const = default;
    N* node() const { return FNode; }

   private:
    N* FNode = nullptr;
  };
  using const_iterator = iterator;

  // Enumerator in collection order: MoveNext steps (false at the end),
  // Current is the element at the step, Reset goes back before the first.
  class TEnumerator {
   public:
    explicit TEnumerator(const TTreap& treap) : FTreap(&treap) {}
    [[nodiscard]] bool MoveNext() {
      if (FDone) return false;
      FCurrentNode = FCurrentNode ? NodeSucc(FCurrentNode) : NodeLMost(FTreap->FRoot);
      FDone = FCurrentNode == nullptr;
      return !FDone;
    }
    Ref Current() const { return FCurrentNode->data(); }
    void Reset() {
      FCurrentNode = nullptr;
      FDone = false;
    }

   private:
    const TTreap* FTreap;
    N* FCurrentNode = nullptr;
    bool FDone = false;
  };

  TTreap() = default;
  virtual ~TTreap() { FreeTree(std::exchange(FRoot, nullptr)); }
  TTreap(const TTreap&) = delete;
  TTreap& operator=(const TTreap&) = delete;
  // Moving takes the whole tree; the source ends empty.
  TTreap(TTreap&& other) noexcept : FRoot(std::exchange(other.FRoot, nullptr)) {}
  TTreap& operator=(TTreap&& other) noexcept {
    if (this != &other) FreeTree(std::exchange(FRoot, std::exchange(other.FRoot, nullptr)));
    return *this;
  }

  // The root node, null when empty.
  N* Root() const { return FRoot; }
  bool Empty() const { return FRoot == nullptr; }

  iterator begin() const { return iterator(NodeLMost(FRoot)); }
  iterator end() const { return iterator(); }
  [[nodiscard]] TEnumerator GetEnumerator() const { return TEnumerator(*this); }

  // Destroys every node (an owning container destroys its elements). The
  // container is already empty while the elements are destroyed.
  void Clear() { FreeTree(std::exchange(FRoot, nullptr)); }

  // Priority of a node, 0 for none.
  static int32_t GetPriority(const N* x) { return x ? x->pr : 0; }

  // Leftmost / rightmost node of a subtree, null for none.
  static N* NodeLMost(N* Tree) {
    if (Tree == nullptr) return nullptr;
    while (Tree->L != nullptr) Tree = Tree->L;
    return Tree;
  }
  static N* NodeRMost(N* Tree) {
    if (Tree == nullptr) return nullptr;
    while (Tree->R != nullptr) Tree = Tree->R;
    return Tree;
  }

  // In-order predecessor / successor, null at the ends.
  static N* NodePred(N* x) {
    if (x->L != nullptr) return NodeRMost(x->L);
    while (x->P != nullptr && x->P->L == x) x = x->P;
    return x->P;
  }
  static N* NodeSucc(N* x) {
    if (x->R != nullptr) return NodeLMost(x->R);
    while (x->P != nullptr && x->P->R == x) x = x->P;
    return x->P;
  }

  // Moves the nodes up to and including x into LTreap and the rest into
  // RTreap; with no x, LTreap ends empty and RTreap takes everything. Both
  // targets lose what they held before. This container ends empty unless it
  // is one of the targets. x must be a node of this container.
  void Split(N* x, TTreap& LTreap, TTreap& RTreap) {
    if (&LTreap == &RTreap) throw std::invalid_argument("TTreap::Split: both targets are one container");
    N* const root = std::exchange(FRoot, nullptr);
    LTreap.Clear();
    RTreap.Clear();
    if (x == nullptr) {
      RTreap.FRoot = root;
      return;
    }
    MoveToRoot(x);
    N* const right = x->R;
    if (right != nullptr) right->P = nullptr;
    x->R = nullptr;
    x->Update();
    // x is above its left subtree only because of the rotations; sink it.
    while (x->L != nullptr && x->L->pr > x->pr) TreeUp(x->L);
    LTreap.FRoot = Top(x);
    RTreap.FRoot = right;
  }

  // This container becomes LTreap followed by RTreap; both end empty unless
  // one of them is this container. What this container held is destroyed.
  void Join(TTreap& LTreap, TTreap& RTreap) {
    N* const left = std::exchange(LTreap.FRoot, nullptr);
    N* const right = std::exchange(RTreap.FRoot, nullptr);
    Clear();
    if (left == nullptr) {
      FRoot = right;
      return;
    }
    N* const x = NodeRMost(left);
    MoveToRoot(x);
    SetChildR(x, right);
    x->Update();
    // Sink x below every child of higher priority.
    for (;;) {
      N* const c = GetPriority(x->L) > GetPriority(x->R) ? x->L : x->R;
      if (c == nullptr || c->pr <= x->pr) break;
      TreeUp(c);
    }
    FRoot = Top(x);
  }

 protected:
  // A fresh node of this container's kind, not linked.
  static std::unique_ptr<N> NewNode() { return std::make_unique<N>(); }

  // Links child under parent on the left (right); either may be null.
  static void SetChildL(N* parent, N* child) {
    if (child != nullptr) child->P = parent;
    if (parent != nullptr) parent->L = child;
  }
  static void SetChildR(N* parent, N* child) {
    if (child != nullptr) child->P = parent;
    if (parent != nullptr) parent->R = child;
  }
  static void SetChild(N* parent, N* child, bool InRight) {
    if (InRight) {
      SetChildR(parent, child);
    } else {
      SetChildL(parent, child);
    }
  }

  // Rotation lifting x (which has a parent) above its parent. FRoot is not
  // touched.
  static void TreeUp(N* x) {
    N* const p = x->P;
    N* const g = p->P;
    const bool pWasRight = g != nullptr && g->R == p;
    if (p->L == x) {
      SetChildL(p, x->R);
      SetChildR(x, p);
    } else {
      SetChildR(p, x->L);
      SetChildL(x, p);
    }
    p->Update();
    x->Update();
    x->P = g;
    if (g != nullptr) {
      if (pWasRight) {
        g->R = x;
      } else {
        g->L = x;
      }
    }
  }

  // Lifts x's child of higher priority above x (the left one on a tie).
  static void TreeDown(N* x) {
    N* const c = x->L != nullptr && (x->R == nullptr || x->L->pr >= x->R->pr) ? x->L : x->R;
    if (c != nullptr) TreeUp(c);
  }

  // Rotates x up until it has no parent; breaks heap order on purpose.
  static void MoveToRoot(N* x) {
    while (x->P != nullptr) TreeUp(x);
  }

  // The topmost node above x.
  static N* Top(N* x) {
    if (x == nullptr) return nullptr;
    while (x->P != nullptr) x = x->P;
    return x;
  }

  // Calls Update on x and every ancestor of it.
  static void UpdateUp(N* x) {
    for (; x != nullptr; x = x->P) x->Update();
  }

  // Links node as the left or right child of x (whose link must be free;
  // null x only for an empty tree), restores heap order and, if the node
  // ends on top, makes it TreeRoot. Returns the node.
  static N* NodeInsertAsLeaf(N*& TreeRoot, N* x, bool InRight, std::unique_ptr<N> node) {
    N* const z = node.release();
    z->L = z->R = nullptr;
    z->Update();
    if (x != nullptr) {
      SetChild(x, z, InRight);
    } else {
      z->P = nullptr;
    }
    UpdateUp(x);
    while (z->P != nullptr && z->P->pr < z->pr) TreeUp(z);
    if (z->P == nullptr) TreeRoot = z;
    return z;
  }

  // Unlinks x from this container and hands it over, restoring heap order,
  // sizes and the root.
  [[nodiscard]] std::unique_ptr<N> NodeUnlink(N* x) {
    while (x->L != nullptr && x->R != nullptr) TreeDown(x);
    N* const c = x->L != nullptr ? x->L : x->R;
    N* const p = x->P;
    if (p == nullptr) {
      if (c != nullptr) c->P = nullptr;
    } else if (p->L == x) {
      SetChildL(p, c);
    } else {
      SetChildR(p, c);
    }
    UpdateUp(p);
    if (FRoot == x) FRoot = Top(c != nullptr ? c : p);
    x->P = x->L = x->R = nullptr;
    return std::unique_ptr<N>(x);
  }

  // Unlinks and destroys x (an owning node destroys its element after the
  // container is consistent again).
  void NodeDelete(N* x) { (void)NodeUnlink(x); }

  // Destroys every node of the subtree, children before parents, without
  // recursion. The subtree is cut from its parent first.
  static void FreeTree(N* Tree) {
    if (Tree == nullptr) return;
    if (N* const p = Tree->P) {
      if (p->L == Tree) p->L = nullptr;
      if (p->R == Tree) p->R = nullptr;
      Tree->P = nullptr;
    }
    N* t = Tree;
    while (t != nullptr) {
      if (t->L != nullptr) {
        t = t->L;
      } else if (t->R != nullptr) {
        t = t->R;
      } else {
        N* const p = t->P;
        if (p != nullptr) {
          if (p->L == t) {
            p->L = nullptr;
          } else {
            p->R = nullptr;
          }
        }
        std::unique_ptr<N> doomed(t);
        t = p;
      }
    }
  }

  N* FRoot = nullptr;
};

}  // namespace zelkor
