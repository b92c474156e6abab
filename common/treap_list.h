#pragma once
// Indexable lists on the treap: every node keeps its subtree size, so the
// element at a position and the position of a node are found in expected
// logarithmic time.
//
// TCustomTreapList  what every list and set shares: Count, Items, Delete,
//                   bulk export/import, Sort, Shuffle, Split, Join.
// TTreapList        a list in the caller's order (positional insertion).
// TObjList          a TTreapList that owns its elements.
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/sorting.h"
#include "common/treap.h"

namespace zelkor {

template <class T, class H = TValueHolding<T>>
class TCustomTreapList : public TTreap<T, H, TTreapListNode<H>> {
  using Base = TTreap<T, H, TTreapListNode<H>>;

 public:
  using typename Base::Ref;
  using typename Base::Stored;
  using typename Base::TNode;
  using View = typename H::View;

  TCustomTreapList() = default;
  TCustomTreapList(TCustomTreapList&&) noexcept = default;
  TCustomTreapList& operator=(TCustomTreapList&&) noexcept = default;

  // Number of elements.
  int Count() const { return SizeOf(this->FRoot); }

  // Node at a position; null when Index < 0 or Index >= Count().
  TNode* GetNode(int Index) const {
    if (Index < 0 || Index >= Count()) return nullptr;
    TNode* t = this->FRoot;
    for (;;) {
      const int s = SizeOf(t->L);
      if (Index == s) return t;
      if (Index < s) {
        t = t->L;
      } else {
        Index -= s + 1;
        t = t->R;
      }
    }
  }

  // Position of a node of this list.
  static int GetIndex(const TNode* x) {
    int index = SizeOf(x->L);
    for (; x->P != nullptr; x = x->P) {
      if (x->P->R == x) index += SizeOf(x->P->L) + 1;
    }
    return index;
  }

  // Element at a position, 0 <= Index < Count(); out of range throws
  // std::out_of_range (callers that cannot guarantee the range check first).
  Ref Items(int Index) const { return ExistingNode(Index)->data(); }

  // Stores Value at a position, 0 <= Index < Count(); an owning list
  // destroys the element it held there.
  void SetItems(int Index, Stored Value) {
    H::Check(Value);
    // The element held before is destroyed at the end of the statement,
    // once the new one is in place.
    (void)ExistingNode(Index)->SetData(std::move(Value));
  }

  // Removes and destroys the element at a position; nothing when out of
  // range.
  void Delete(int Index) {
    if (TNode* const x = GetNode(Index)) this->NodeDelete(x);
  }

  // Removes the element at a position and hands it to the caller (an owning
  // list does not destroy it). Out of range gives an empty result.
  [[nodiscard]] Stored Extract(int Index) requires H::kOwning {
    TNode* const x = GetNode(Index);
    if (x == nullptr) return Stored{};
    Stored value = std::move(x->FData);
    this->NodeDelete(x);
    return value;
  }

  // All elements in order (an owning list hands out non-owning pointers).
  [[nodiscard]] std::vector<View> DataExport() const {
    std::vector<View> result;
    result.reserve(static_cast<size_t>(Count()));
    for (TNode* x = Base::NodeLMost(this->FRoot); x != nullptr; x = Base::NodeSucc(x)) {
      result.push_back(H::ViewOf(x->FData));
    }
    return result;
  }

  // Clears the list, then fills it with the aCount elements of a that start
  // at Index, in that order. Linear. The range must lie inside a.
  void DataImport(std::span<const T> a, int Index, int aCount) requires(!H::kOwning) {
    CheckImportRange(a.size(), Index, aCount);
    BulkBuild(aCount, [&](int i) { return a[static_cast<size_t>(Index + i)]; });
  }
  void DataImport(std::span<const T> a) requires(!H::kOwning) {
    DataImport(a, 0, static_cast<int>(a.size()));
  }
  // Owning form: the elements are moved out of a (their slots end empty).
  void DataImport(std::span<Stored> a, int Index, int aCount) requires H::kOwning {
    CheckImportRange(a.size(), Index, aCount);
    for (int i = 0; i < aCount; ++i) H::Check(a[static_cast<size_t>(Index + i)]);
    BulkBuild(aCount, [&](int i) { return std::move(a[static_cast<size_t>(Index + i)]); });
  }
  void DataImport(std::span<Stored> a) requires H::kOwning {
    DataImport(a, 0, static_cast<int>(a.size()));
  }

  // Reorders the elements ascending by Cmp (a TLessFunc<T> or any callable
  // of that shape). No element is destroyed, also when Cmp throws.
  template <class Less = TLessFunc<T>>
  void Sort(const Less& Cmp) {
    const int n = Count();
    if (n <= 1) return;
    std::vector<Stored> values;
    values.reserve(static_cast<size_t>(n));
    for (TNode* x = Base::NodeLMost(this->FRoot); x != nullptr; x = Base::NodeSucc(x)) {
      values.push_back(std::move(x->FData));
    }
    // The tree keeps its shape (sizes and priorities do not depend on the
    // elements); the sorted elements go back into its nodes in order.
    const auto writeBack = [&] {
      TNode* x = Base::NodeLMost(this->FRoot);
      for (Stored& v : values) {
        x->FData = std::move(v);
        x = Base::NodeSucc(x);
      }
    };
    try {
      TSortEngine<Stored>::Sort(std::span<Stored>(values), 0, n, [&](const Stored& a, const Stored& b) {
        return Cmp(H::Deref(a), H::Deref(b));
      });
    } catch (...) {
      writeBack();
      throw;
    }
    writeBack();
  }

  // Random reordering of a subtree (normally Root()): top-down, each node's
  // children are exchanged on a coin flip. Heap order and sizes stay valid.
  void Shuffle(TNode* x) {
    std::vector<TNode*> pending;
    if (x != nullptr) pending.push_back(x);
    while (!pending.empty()) {
      TNode* const n = pending.back();
      pending.pop_back();
      if (Random(2) == 0) std::swap(n->L, n->R);
      if (n->R != nullptr) pending.push_back(n->R);
      if (n->L != nullptr) pending.push_back(n->L);
    }
  }
  void Shuffle() { Shuffle(this->FRoot); }

  // The node forms stay available: Split at a node, Join of two trees.
  using Base::Join;
  using Base::Split;

  // Positions 0..Index go to L1, the rest to L2; this list ends empty
  // unless it is one of them. Index >= Count() moves everything to L1,
  // Index < 0 everything to L2.
  void Split(int Index, TCustomTreapList& L1, TCustomTreapList& L2) {
    const int n = Count();
    TNode* const x = (n == 0 || Index < 0) ? nullptr : GetNode(Index >= n ? n - 1 : Index);
    Base::Split(x, L1, L2);
  }

  // This list becomes L1 followed by L2.
  void Join(TCustomTreapList& L1, TCustomTreapList& L2) { Base::Join(L1, L2); }

 protected:
  TNode* ExistingNode(int Index) const {
    TNode* const x = GetNode(Index);
    if (x == nullptr) throw std::out_of_range("list index out of range");
    return x;
  }

  // A fresh list node holding Value.
  static std::unique_ptr<TNode> NewNodeWith(Stored Value) {
    std::unique_ptr<TNode> node = Base::NewNode();
    node->FData = std::move(Value);
    return node;
  }

 private:
  static void CheckImportRange(size_t size, int Index, int aCount) {
    if (Index < 0 || aCount < 0 || static_cast<int64_t>(Index) + aCount > static_cast<int64_t>(size)) {
      throw std::out_of_range("DataImport: range outside the array");
    }
  }

  // Clears the list and builds it from n elements (element(i) gives the
  // i-th) in linear time: the nodes are linked along the right spine, and
  // every new node is lifted above the spine nodes of lower priority. A
  // node's subtree is final when it leaves the spine, so its size is set
  // then.
  template <class Source>
  void BulkBuild(int n, Source&& element) {
    this->Clear();
    std::vector<TNode*> spine;
    const auto closeSpineTo = [&](size_t keep) {
      while (spine.size() > keep) {
        spine.back()->Update();
        spine.pop_back();
      }
    };
    try {
      for (int i = 0; i < n; ++i) {
        TNode* const z = NewNodeWith(element(i)).release();
        TNode* lifted = nullptr;
        while (!spine.empty() && spine.back()->pr < z->pr) {
          lifted = spine.back();
          lifted->Update();
          spine.pop_back();
        }
        Base::SetChildL(z, lifted);
        if (!spine.empty()) {
          Base::SetChildR(spine.back(), z);
        } else {
          z->P = nullptr;
        }
        spine.push_back(z);
        if (z->P == nullptr) this->FRoot = z;
      }
    } catch (...) {
      closeSpineTo(0);
      this->Clear();
      throw;
    }
    closeSpineTo(0);
  }
};

// A list in the caller's order.
template <class T, class H = TValueHolding<T>>
class TTreapList : public TCustomTreapList<T, H> {
  using Base = TCustomTreapList<T, H>;

 public:
  using typename Base::Stored;
  using typename Base::TNode;

  // Puts Value at position Index (the element there and all after it move
  // up by one); an Index outside 0..Count()-1 appends. Returns the new node.
  TNode* Insert(int Index, Stored Value) {
    H::Check(Value);
    std::unique_ptr<TNode> node = Base::NewNodeWith(std::move(Value));
    TNode* parent = nullptr;
    bool inRight = true;
    if (TNode* const at = this->GetNode(Index)) {
      if (at->L != nullptr) {
        parent = Base::NodeRMost(at->L);
      } else {
        parent = at;
        inRight = false;
      }
    } else {
      parent = Base::NodeRMost(this->FRoot);
    }
    return Base::NodeInsertAsLeaf(this->FRoot, parent, inRight, std::move(node));
  }

  // Appends Value. Returns the new node.
  TNode* Add(Stored Value) { return Insert(this->Count(), std::move(Value)); }
};

// A list in the caller's order that owns its elements: every insertion takes
// a std::unique_ptr, and Delete, Clear, SetItems and destruction destroy
// elements; Extract hands one back instead.
template <class T>
class TObjList : public TTreapList<T, TOwnedHolding<T>> {};

}  // namespace zelkor
