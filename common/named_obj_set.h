#pragma once
// TNamedObjSet: the owning set of named objects that holds the tests of a
// task, the tasks of a contest, the results and the evaluators, looked up
// by name. Names are compared by CompareNames (only a..z match A..Z; the
// shorter name first on a tie).
//
// Besides the set operations it offers the lookups the data model lives on:
// Obj (find), ObjI (by position, none when out of range), ObjF (find or
// create), ObjX (find, or a placeholder that is never in the set), IndexOf
// and DoFilter (keep only the names of a sorted list).
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/name_compare.h"
#include "common/sorted_list.h"

namespace zelkor {

template <class T>
class TNamedObjSet;

// What a named set asks of its elements (T must also be
// default-constructible).
template <class T>
class INamedObj {
 public:
  virtual ~INamedObj() = default;
  virtual const std::string& Name() const = 0;
  virtual void SetName(const std::string& aName) = 0;
  // The set the element belongs to; nullptr = none.
  virtual void SetOwner(TNamedObjSet<T>* aOwner) = 0;
};

template <class T>
class TNamedObjSet : public TObjOrderedSet<T, std::string_view> {
  using Base = TObjOrderedSet<T, std::string_view>;

 public:
  using typename Base::TNode;

  TNamedObjSet()
      : Base([](const T& x) -> std::string_view { return x.Name(); },
             [](const std::string_view& a, const std::string_view& b) { return CompareNames(a, b); }) {
    static_assert(std::is_base_of_v<INamedObj<T>, T>, "elements of a named set implement INamedObj");
    FDummy = CreateObj("", false);
  }
  // Destroys the placeholder first, then every element.
  ~TNamedObjSet() override { FDummy.reset(); }
  // Elements may point back at their set, so a set stays where it is.
  TNamedObjSet(const TNamedObjSet&) = delete;
  TNamedObjSet& operator=(const TNamedObjSet&) = delete;
  TNamedObjSet(TNamedObjSet&&) = delete;
  TNamedObjSet& operator=(TNamedObjSet&&) = delete;

  // The element of that name, or nullptr.
  T* Obj(std::string_view name) const {
    TNode* const x = this->Search(this->FRoot, name);
    return x != nullptr ? &x->data() : nullptr;
  }

  // The element at a position, or nullptr when index < 0 or >= Count().
  T* ObjI(int index) const {
    TNode* const x = this->GetNode(index);
    return x != nullptr ? &x->data() : nullptr;
  }

  // The element of that name; when there is none, a new one (owned by this
  // set, named name) is inserted and returned.
  T& ObjF(std::string_view name) {
    if (TNode* const x = this->Search(this->FRoot, name)) return x->data();
    std::unique_ptr<T> created = CreateObj(name, true);
    // The element's own name decides where it goes; should SetName have
    // turned it into a name already present, that element is the result
    // and the new one is destroyed on return.
    return this->InsertIfNotExists(std::move(created))->data();
  }

  // The element of that name; when there is none, the Dummy renamed to
  // name. Never fails; the Dummy is not in the set.
  T& ObjX(std::string_view name) {
    if (TNode* const x = this->Search(this->FRoot, name)) return x->data();
    FDummy->SetName(std::string(name));
    return *FDummy;
  }

  // Position of the element of that name, or -1.
  int IndexOf(std::string_view name) const { return this->IdxSearch(this->FRoot, name); }

  // Removes and destroys every element whose name is not in sortedNames,
  // which must be sorted ascending by CompareNames. One pass over both.
  void DoFilter(const std::vector<std::string>& sortedNames) {
    size_t cursor = 0;
    TNode* x = Base::NodeLMost(this->FRoot);
    while (x != nullptr) {
      TNode* const next = Base::NodeSucc(x);
      const std::string_view name = x->data().Name();
      while (cursor < sortedNames.size() && CompareNames(sortedNames[cursor], name) < 0) ++cursor;
      const bool keep = cursor < sortedNames.size() && CompareNames(sortedNames[cursor], name) == 0;
      if (!keep) this->NodeDelete(x);
      x = next;
    }
  }

  // A new element made by T's default constructor, its owner set to this
  // set when own is true (none otherwise), then named name. Not inserted.
  [[nodiscard]] std::unique_ptr<T> CreateObj(std::string_view name, bool own) {
    auto obj = std::make_unique<T>();
    obj->SetOwner(own ? this : nullptr);
    obj->SetName(std::string(name));
    return obj;
  }

  // The placeholder ObjX hands out for a missing name: owned by the set,
  // never in it, named by the last ObjX miss.
  T& Dummy() { return *FDummy; }

 private:
  std::unique_ptr<T> FDummy;
};

}  // namespace zelkor
