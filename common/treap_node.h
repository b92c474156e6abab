#pragma once
// Nodes of the treap containers and the two ways a container holds its
// elements.
//
// A node keeps one element, a random priority drawn once at creation and
// links to its parent and children. List nodes also keep the size of their
// subtree, which gives access by position in logarithmic time.
//
// Ownership is a property of the element type the node stores: a plain
// container stores values (numbers, texts, pointers it does not own); an
// owning container stores std::unique_ptr, so replacing or destroying a node
// destroys its element and nothing else has to remember to.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/random.h"

namespace zelkor {

// Elements held by value; the container never destroys anything it was not
// given a copy of.
template <class T>
struct TValueHolding {
  static constexpr bool kOwning = false;
  using Element = T;
  using Stored = T;        // what a node keeps
  using Ref = const T&;    // what readers get
  using View = T;          // what DataExport hands out
  static Ref Deref(const Stored& s) { return s; }
  static View ViewOf(const Stored& s) { return s; }
  static bool Same(const Stored&, const Stored&) { return false; }
  static void Check(const Stored&) {}
};

// Elements owned by the container through std::unique_ptr.
template <class T>
struct TOwnedHolding {
  static constexpr bool kOwning = true;
  using Element = T;
  using Stored = std::unique_ptr<T>;
  using Ref = T&;
  using View = T*;
  static Ref Deref(const Stored& s) { return *s; }
  static View ViewOf(const Stored& s) { return s.get(); }
  static bool Same(const Stored& a, const Stored& b) { return a && a.get() == b.get(); }
  // An owning container's readers hand out references; a null element
  // would make every one of them a null dereference.
  static void Check(const Stored& s) {
    if (!s) throw std::invalid_argument("an owning collection cannot hold a null element");
  }
};

// A priority uniformly from 1..2147483646; 0 stands for a missing node.
inline int32_t DrawTreapPriority() { return 1 + static_cast<int32_t>(Random(2147483646u)); }

// Fields and data access shared by every node kind. Self is the node kind,
// so that the links have the node's own type.
template <class H, class Self>
struct TTreapNodeBase {
  using Stored = typename H::Stored;

  TTreapNodeBase() = default;
  TTreapNodeBase(const TTreapNodeBase&) = delete;
  TTreapNodeBase& operator=(const TTreapNodeBase&) = delete;

  // The element held by the node.
  typename H::Ref data() const { return H::Deref(FData); }

  // Stores value and returns the element held so far, so that the caller
  // destroys it once the container is consistent again. Storing the very
  // element already held changes nothing (and takes no second ownership).
  [[nodiscard]] Stored SetData(Stored value) {
    if (H::Same(FData, value)) {
      if constexpr (H::kOwning) (void)value.release();
      return Stored{};
    }
    return std::exchange(FData, std::move(value));
  }

  // Links first and the priority last, so that a list node's size fits in
  // the padding after it.
  Self* P = nullptr;
  Self* L = nullptr;
  Self* R = nullptr;
  Stored FData{};
  const int32_t pr = DrawTreapPriority();
};

// Node of the plain tree: children changes need no bookkeeping.
template <class H>
struct TTreapNode : TTreapNodeBase<H, TTreapNode<H>> {
  void Update() {}
};

// Node of the indexable lists: keeps the size of its subtree.
template <class H>
struct TTreapListNode : TTreapNodeBase<H, TTreapListNode<H>> {
  // Number of nodes in the subtree rooted here, itself included.
  int32_t size = 1;
  void Update() {
    size = 1 + (this->L ? this->L->size : 0) + (this->R ? this->R->size : 0);
  }
};

// Size of a list subtree; 0 for a missing one.
template <class N>
int32_t SizeOf(const N* x) {
  return x ? x->size : 0;
}

}  // namespace zelkor
