#pragma once
// The process-wide pseudo-random generator. It is seeded once at start-up
// and supplies treap priorities, sort pivots, shuffles and the random
// numbers in workspace folder names. Not synchronised: the program's own
// code uses it from one thread.
#include <cstdint>

namespace zelkor {

// Seeds the generator from the system's entropy source. Called at start-up;
// the generator also seeds itself on first use.
void Randomize();
// Seeds the generator with a fixed value (tests that want repeatable runs).
void RandSeed(uint64_t seed);
// A uniform number in 0..n-1; 0 when n is 0.
uint32_t Random(uint32_t n);

}  // namespace zelkor
