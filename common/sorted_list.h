#pragma once
// Sorted lists and ordered sets on the treap.
//
// TSortedList     elements kept in key order; the key of an element is
//                 GetKey(element), keys are compared by Cmp (negative, zero,
//                 positive). Equal keys are allowed.
// TOrderedSet     a sorted list with at most one element per key through
//                 Include/Exclude.
// TObjOrderedSet  an ordered set that owns its elements.
//
// Every comparison applies Cmp to the searched key first and the node's key
// second; a walk goes left when the result is negative, right otherwise, so
// an element inserted next to equal keys goes after all of them.
//
// Keys must not change while their element is in a container: the tree
// would no longer be in key order. The positional operations inherited from
// the lists (SetItems, DataImport, Sort, Shuffle, Join) store elements
// where they are told; on a sorted container the caller keeps the key order
// (for example by importing sorted data or sorting by the key).
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/treap_list.h"

namespace zelkor {

// Function types the sorted containers hold (closures are welcome).
template <class T, class K>
using TGetKeyFunc = std::function<K(const T&)>;
template <class K>
using TCmpFunc = std::function<int(const K&, const K&)>;

// The type KeyExport hands out: a key that only views text is copied into
// a text of its own, so that the exported keys outlive the elements.
template <class K>
struct TKeyValue {
  using type = K;
};
template <>
struct TKeyValue<std::string_view> {
  using type = std::string;
};

template <class T, class K, class H = TValueHolding<T>>
class TSortedList : public TCustomTreapList<T, H> {
  using Base = TCustomTreapList<T, H>;

 public:
  using typename Base::Ref;
  using typename Base::Stored;
  using typename Base::TNode;
  using GetKeyFunc = TGetKeyFunc<T, K>;
  using CmpFunc = TCmpFunc<K>;
  using KeyValue = typename TKeyValue<K>::type;

  TSortedList(GetKeyFunc GetKey, CmpFunc Cmp) : FGetKey(std::move(GetKey)), FCmp(std::move(Cmp)) {
    if (!FGetKey || !FCmp) throw std::invalid_argument("TSortedList needs a key function and a comparison");
  }
  // Moving takes the elements; the source keeps its functions and stays
  // usable (empty).
  TSortedList(TSortedList&& other)
      : Base(std::move(other)), FGetKey(other.FGetKey), FCmp(other.FCmp) {}
  TSortedList& operator=(TSortedList&& other) {
    Base::operator=(std::move(other));
    FGetKey = other.FGetKey;
    FCmp = other.FCmp;
    return *this;
  }

  // Adds Value even when an equal key exists (after all of them). Returns
  // the new node.
  TNode* Insert(Stored Value) {
    H::Check(Value);
    const TWalk walk = Walk(KeyOfValue(Value), false);
    return LinkNew(walk, std::move(Value));
  }

  // Stores Value in the node of an equal key met on the walk (an owning
  // list destroys the element held there) and returns that node; otherwise
  // as Insert.
  TNode* InsertReplace(Stored Value) {
    H::Check(Value);
    const TWalk walk = Walk(KeyOfValue(Value), true);
    if (walk.equal != nullptr) {
      (void)walk.equal->SetData(std::move(Value));  // the old element dies here
      return walk.equal;
    }
    return LinkNew(walk, std::move(Value));
  }

  // When a node of an equal key is met, returns it and changes nothing;
  // otherwise inserts Value as Insert does.
  //
  // Owning form: Value is moved from only when it is stored. On a hit it is
  // left untouched and stays the caller's (a temporary passed in is then
  // destroyed at the end of the caller's statement). Passing the element
  // that node already holds is a hit, and the caller's pointer gives up the
  // second ownership.
  TNode* InsertIfNotExists(Stored&& Value) requires H::kOwning {
    H::Check(Value);
    const TWalk walk = Walk(KeyOfValue(Value), true);
    if (walk.equal != nullptr) {
      if (H::Same(walk.equal->FData, Value)) (void)Value.release();
      return walk.equal;
    }
    return LinkNew(walk, std::move(Value));
  }
  TNode* InsertIfNotExists(const T& Value) requires(!H::kOwning) {
    const TWalk walk = Walk(KeyOfValue(Value), true);
    if (walk.equal != nullptr) return walk.equal;
    return LinkNew(walk, Value);
  }

  // Removes and destroys the node Search finds; false when there is none.
  bool Remove(const K& key) {
    TNode* const x = Search(this->FRoot, key);
    if (x == nullptr) return false;
    this->NodeDelete(x);
    return true;
  }

  // The first node on the search path from Tree whose key equals key, or
  // null. Callers pass Root() as Tree, or use the one-argument forms.
  TNode* Search(TNode* Tree, const K& key) const {
    for (TNode* x = Tree; x != nullptr;) {
      const int c = CompareAt(key, x);
      if (c == 0) return x;
      x = c < 0 ? x->L : x->R;
    }
    return nullptr;
  }
  // The node with the smallest key >= key, or null.
  TNode* SearchGE(TNode* Tree, const K& key) const {
    return Bound(Tree, key, [](int c) { return c <= 0; }, false);
  }
  // The node with the smallest key > key, or null.
  TNode* SearchG(TNode* Tree, const K& key) const {
    return Bound(Tree, key, [](int c) { return c < 0; }, false);
  }
  // The node with the greatest key <= key, or null.
  TNode* SearchLE(TNode* Tree, const K& key) const {
    return Bound(Tree, key, [](int c) { return c >= 0; }, true);
  }
  // The node with the greatest key < key, or null.
  TNode* SearchL(TNode* Tree, const K& key) const {
    return Bound(Tree, key, [](int c) { return c > 0; }, true);
  }

  // Positions of the nodes found: -1 when Search, SearchLE or SearchL find
  // none, Count() when SearchGE or SearchG find none.
  int IdxSearch(TNode* Tree, const K& key) const { return IndexOr(Search(Tree, key), -1); }
  int IdxSearchGE(TNode* Tree, const K& key) const { return IndexOr(SearchGE(Tree, key), this->Count()); }
  int IdxSearchG(TNode* Tree, const K& key) const { return IndexOr(SearchG(Tree, key), this->Count()); }
  int IdxSearchLE(TNode* Tree, const K& key) const { return IndexOr(SearchLE(Tree, key), -1); }
  int IdxSearchL(TNode* Tree, const K& key) const { return IndexOr(SearchL(Tree, key), -1); }

  // The same searches over the whole container.
  TNode* Search(const K& key) const { return Search(this->FRoot, key); }
  TNode* SearchGE(const K& key) const { return SearchGE(this->FRoot, key); }
  TNode* SearchG(const K& key) const { return SearchG(this->FRoot, key); }
  TNode* SearchLE(const K& key) const { return SearchLE(this->FRoot, key); }
  TNode* SearchL(const K& key) const { return SearchL(this->FRoot, key); }
  int IdxSearch(const K& key) const { return IdxSearch(this->FRoot, key); }
  int IdxSearchGE(const K& key) const { return IdxSearchGE(this->FRoot, key); }
  int IdxSearchG(const K& key) const { return IdxSearchG(this->FRoot, key); }
  int IdxSearchLE(const K& key) const { return IdxSearchLE(this->FRoot, key); }
  int IdxSearchL(const K& key) const { return IdxSearchL(this->FRoot, key); }

  // The keys of all elements in order.
  [[nodiscard]] std::vector<KeyValue> KeyExport() const {
    std::vector<KeyValue> keys;
    keys.reserve(static_cast<size_t>(this->Count()));
    for (TNode* x = Base::NodeLMost(this->FRoot); x != nullptr; x = Base::NodeSucc(x)) {
      keys.emplace_back(FGetKey(x->data()));
    }
    return keys;
  }

  // The key of a node's element, and the comparison of a searched key with
  // it.
  K KeyOf(const TNode* x) const { return FGetKey(x->data()); }
  int CompareAt(const K& key, const TNode* x) const { return FCmp(key, FGetKey(x->data())); }
  const CmpFunc& Cmp() const { return FCmp; }

 protected:
  // Where a walk from the root ended: the last node visited and the side
  // it would have moved to, or the node whose key compared equal.
  struct TWalk {
    TNode* last = nullptr;
    bool inRight = false;
    TNode* equal = nullptr;
  };

  K KeyOfValue(const Stored& Value) const { return FGetKey(H::Deref(Value)); }

  // Walks from the root as an insertion does; stops on an equal key only
  // when stopOnEqual.
  TWalk Walk(const K& key, bool stopOnEqual) const {
    TWalk walk;
    for (TNode* x = this->FRoot; x != nullptr;) {
      const int c = CompareAt(key, x);
      if (c == 0 && stopOnEqual) {
        walk.equal = x;
        return walk;
      }
      walk.last = x;
      walk.inRight = c >= 0;
      x = walk.inRight ? x->R : x->L;
    }
    return walk;
  }

  // Links a new node holding Value where the walk ran off the tree.
  TNode* LinkNew(const TWalk& walk, Stored Value) {
    return Base::NodeInsertAsLeaf(this->FRoot, walk.last, walk.inRight, Base::NewNodeWith(std::move(Value)));
  }

 private:
  // A bound search: at each node, when take(comparison) holds, remember the
  // node and go to the side given by takeGoesRight, else to the other side.
  template <class Take>
  TNode* Bound(TNode* Tree, const K& key, Take take, bool takeGoesRight) const {
    TNode* found = nullptr;
    for (TNode* x = Tree; x != nullptr;) {
      const bool taken = take(CompareAt(key, x));
      if (taken) found = x;
      x = (taken == takeGoesRight) ? x->R : x->L;
    }
    return found;
  }

  static int IndexOr(const TNode* x, int none) { return x != nullptr ? Base::GetIndex(x) : none; }

  GetKeyFunc FGetKey;
  CmpFunc FCmp;
};

// A sorted list with one element per key through Include and Exclude.
template <class T, class K, class H = TValueHolding<T>>
class TOrderedSet : public TSortedList<T, K, H> {
  using Base = TSortedList<T, K, H>;

 public:
  using typename Base::Stored;
  using typename Base::TNode;

  using Base::Base;

  // Whether Include of a key already present replaces the element (true
  // after construction) or leaves the set as it is.
  bool ReplacedInsertion = true;

  // Puts Value into the set and returns the node holding its key.
  //
  // Owning form: when the key is present and ReplacedInsertion is true, the
  // old element is destroyed and Value stored in its node. When Value is not
  // stored (key present, ReplacedInsertion false) it is not moved from and
  // stays the caller's; a temporary passed in is destroyed at the end of the
  // caller's statement. Including the very element already stored changes
  // nothing, and the caller's pointer gives up the second ownership.
  TNode* Include(Stored&& Value) requires H::kOwning {
    H::Check(Value);
    const typename Base::TWalk walk = this->Walk(this->KeyOfValue(Value), true);
    if (walk.equal == nullptr) return this->LinkNew(walk, std::move(Value));
    if (H::Same(walk.equal->FData, Value)) {
      (void)Value.release();
    } else if (ReplacedInsertion) {
      (void)walk.equal->SetData(std::move(Value));  // the old element dies here
    }
    return walk.equal;
  }
  TNode* Include(const T& Value) requires(!H::kOwning) {
    const typename Base::TWalk walk = this->Walk(this->KeyOfValue(Value), true);
    if (walk.equal == nullptr) return this->LinkNew(walk, Value);
    if (ReplacedInsertion) (void)walk.equal->SetData(Value);
    return walk.equal;
  }

  // Removes and destroys the element of that key; false when absent.
  bool Exclude(const K& key) { return this->Remove(key); }
};

// An ordered set that owns its elements: Include, Insert, InsertReplace,
// InsertIfNotExists and SetItems take std::unique_ptr; replacing, Exclude,
// Delete, Clear and destruction destroy elements.
template <class T, class K>
class TObjOrderedSet : public TOrderedSet<T, K, TOwnedHolding<T>> {
  using Base = TOrderedSet<T, K, TOwnedHolding<T>>;

 public:
  using Base::Base;
};

}  // namespace zelkor
