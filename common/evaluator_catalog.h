#pragma once
// What the task classes need to know of the installed evaluator plug-ins:
// which names exist and which comes first in name order. A new task takes
// the first evaluator's name, and a stored name that is not installed falls
// back to it.
//
// The program's evaluator set is registered once at start-up, before any
// task is created, and unregistered (nullptr) when it is destroyed. With no
// catalog registered the tasks behave as with an empty evaluator set. Used
// on the user-interface thread only, like the rest of the data model.
#include <string>
#include <string_view>

#include "common/named_obj_set.h"

namespace zelkor {

class IEvaluatorCatalog {
 public:
  virtual ~IEvaluatorCatalog() = default;
  // The name of the first evaluator in name order; empty when none is
  // installed.
  [[nodiscard]] virtual std::string FirstEvaluatorName() const = 0;
  // True when an evaluator of that name (by the name comparison) is
  // installed.
  [[nodiscard]] virtual bool HasEvaluator(std::string_view Name) const = 0;
};

// A catalog over any named set (the program's TNamedObjSet of evaluators).
// It only views the set, which must outlive it.
template <class T>
class TNamedSetCatalog : public IEvaluatorCatalog {
 public:
  explicit TNamedSetCatalog(const TNamedObjSet<T>& Set) : FSet(Set) {}
  std::string FirstEvaluatorName() const override {
    const T* first = FSet.ObjI(0);
    return first != nullptr ? first->Name() : std::string();
  }
  bool HasEvaluator(std::string_view Name) const override { return FSet.Obj(Name) != nullptr; }

 private:
  const TNamedObjSet<T>& FSet;
};

// The registered catalog, or nullptr.
[[nodiscard]] const IEvaluatorCatalog* InstalledEvaluators();
// Registers the catalog (nullptr: none); returns the previous one.
const IEvaluatorCatalog* SetInstalledEvaluators(const IEvaluatorCatalog* Catalog);

}  // namespace zelkor
