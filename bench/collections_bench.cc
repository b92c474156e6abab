// Time per operation of the named set and the lists against the standard
// containers on the same data in the same run, at 10^3..10^6 elements:
//
//   insert        TNamedObjSet::Include          std::map::emplace
//   find by name  TNamedObjSet::Obj              std::map::find
//   by position   TNamedObjSet::ObjI             std::vector::operator[]
//   list insert   TTreapList::Insert (random)    std::vector::insert (up to 10^5)
//   bulk build    TTreapList::DataImport         std::vector copy
//
// Both sides compare names with CompareNames. The last columns show the
// treap's time divided by log2(n), which stays roughly flat when the growth
// is logarithmic, and its ratio to the standard container. Prints figures
// only; nothing is asserted.
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/name_compare.h"
#include "common/treaps.h"
#include "platform/random.h"

namespace {

using zelkor::Random;

class Element : public zelkor::INamedObj<Element> {
 public:
  const std::string& Name() const override { return name_; }
  void SetName(const std::string& aName) override { name_ = aName; }
  void SetOwner(zelkor::TNamedObjSet<Element>*) override {}
  int value = 0;

 private:
  std::string name_;
};

struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const { return zelkor::CompareNames(a, b) < 0; }
};

// CPU time of this thread in nanoseconds. The machine is shared, so wall
// time would mostly measure the other processes.
double ThreadCpuNs() {
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) != 0) {
    std::perror("clock_gettime(CLOCK_THREAD_CPUTIME_ID)");
    std::exit(1);
  }
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// Nanoseconds (thread CPU time) per operation of ops calls of body.
template <class Body>
double NsPerOp(size_t ops, Body&& body) {
  const double start = ThreadCpuNs();
  body();
  return (ThreadCpuNs() - start) / static_cast<double>(ops);
}

// Distinct names like contestants' folder names, in random order.
std::vector<std::string> MakeNames(size_t n) {
  std::vector<std::string> names;
  names.reserve(n);
  for (size_t i = 0; i < n; ++i) names.push_back("ThiSinh_" + std::to_string(i * 7919 % 1000003) + "_x");
  for (size_t i = n; i > 1; --i) std::swap(names[i - 1], names[Random(static_cast<uint32_t>(i))]);
  return names;
}

long long sink = 0;  // keeps results alive

bool printing = true;  // off during the warm-up round

void Row(const char* op, size_t n, double treap, double standard, const char* standardName) {
  if (!printing) return;
  std::printf("%9zu  %-13s %10.1f  %-16s %10.1f  %8.2f  %6.2f\n", n, op, treap, standardName, standard,
              treap / std::log2(static_cast<double>(n)), treap / standard);
}

void Measure(size_t n) {
  const std::vector<std::string> names = MakeNames(n);
  std::vector<std::string> probes = names;
  for (size_t i = probes.size(); i > 1; --i) std::swap(probes[i - 1], probes[Random(static_cast<uint32_t>(i))]);
  std::vector<int> positions(n);
  for (int& p : positions) p = static_cast<int>(Random(static_cast<uint32_t>(n)));

  zelkor::TNamedObjSet<Element> set;
  std::map<std::string, std::unique_ptr<Element>, NameLess> map;

  const double setInsert = NsPerOp(n, [&] {
    for (const std::string& name : names) {
      auto e = std::make_unique<Element>();
      e->SetName(name);
      set.Include(std::move(e));
    }
  });
  const double mapInsert = NsPerOp(n, [&] {
    for (const std::string& name : names) {
      auto e = std::make_unique<Element>();
      e->SetName(name);
      map.emplace(name, std::move(e));
    }
  });
  Row("insert", n, setInsert, mapInsert, "std::map");

  const double setFind = NsPerOp(n, [&] {
    for (const std::string& name : probes) sink += set.Obj(name)->value;
  });
  const double mapFind = NsPerOp(n, [&] {
    for (const std::string& name : probes) sink += map.find(name)->second->value;
  });
  Row("find by name", n, setFind, mapFind, "std::map");

  std::vector<Element*> vec;
  vec.reserve(n);
  for (auto& [name, e] : map) vec.push_back(e.get());
  const double setAt = NsPerOp(n, [&] {
    for (int p : positions) sink += set.ObjI(p)->value;
  });
  const double vecAt = NsPerOp(n, [&] {
    for (int p : positions) sink += vec[static_cast<size_t>(p)]->value;
  });
  Row("by position", n, setAt, vecAt, "std::vector");

  // Positional insertion in the middle: the vector moves its tail, so it is
  // measured up to 10^5 only.
  if (n <= 100000) {
    zelkor::TTreapList<int> list;
    std::vector<int> plain;
    const double listInsert = NsPerOp(n, [&] {
      for (size_t i = 0; i < n; ++i) list.Insert(static_cast<int>(Random(static_cast<uint32_t>(i + 1))), static_cast<int>(i));
    });
    const double vecInsert = NsPerOp(n, [&] {
      for (size_t i = 0; i < n; ++i) {
        plain.insert(plain.begin() + Random(static_cast<uint32_t>(i + 1)), static_cast<int>(i));
      }
    });
    Row("list insert", n, listInsert, vecInsert, "std::vector");
  }

  std::vector<int> values(n);
  for (size_t i = 0; i < n; ++i) values[i] = static_cast<int>(i);
  zelkor::TTreapList<int> built;
  const double bulk = NsPerOp(n, [&] { built.DataImport(values); });
  std::vector<int> copy;
  const double vecCopy = NsPerOp(n, [&] { copy = values; });
  sink += built.Count() + static_cast<long long>(copy.size());
  Row("bulk build", n, bulk, vecCopy, "std::vector copy");
}

}  // namespace

int main() {
  zelkor::Randomize();
  std::printf("Collections: CPU nanoseconds per operation (treap vs standard container)\n\n");
  std::printf("%9s  %-13s %10s  %-16s %10s  %8s  %6s\n", "n", "operation", "treap", "standard", "std ns",
              "ns/log2n", "ratio");
  // A silent round first, so that the first figures do not include the
  // allocator and the caches warming up.
  printing = false;
  Measure(1000);
  printing = true;
  for (size_t n : {1000u, 10000u, 100000u, 1000000u}) {
    Measure(n);
    std::printf("\n");
  }
  std::printf("(checksum %lld)\n", sink);
  return 0;
}
