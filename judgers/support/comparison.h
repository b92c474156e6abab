#pragma once
// What a comparator says about one output file against its answer.
#include <string>

namespace zelkor::judgers {

struct Comparison {
  bool same = true;
  std::string text;  // where they first differ; empty when they match
};

}  // namespace zelkor::judgers
