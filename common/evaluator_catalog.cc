/*
 * Keeps the one registered evaluator catalog in a file-scope pointer, which InstalledEvaluators
 * reads and SetInstalledEvaluators swaps.
 */
#include "common/evaluator_catalog.h"

namespace zelkor {

namespace {
const IEvaluatorCatalog* g_catalog = nullptr;
}  // namespace

const IEvaluatorCatalog* InstalledEvaluators() { return g_catalog; }

const IEvaluatorCatalog* SetInstalledEvaluators(const IEvaluatorCatalog* Catalog) {
  const IEvaluatorCatalog* previous = g_catalog;
  g_catalog = Catalog;
  return previous;
}

}  // namespace zelkor
