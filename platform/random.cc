/*
 * One 64-bit Mersenne Twister, seeded from the entropy source on first use; Randomize reseeds it
 * from two 32-bit draws, RandSeed with a given value.
 */
#include "platform/random.h"

#include <random>

namespace zelkor {
namespace {

std::mt19937_64& Generator() {
  static std::mt19937_64 gen{std::random_device{}()};
  return gen;
}

}  // namespace

void Randomize() {
  std::random_device rd;
  Generator().seed((static_cast<uint64_t>(rd()) << 32) ^ rd());
}

void RandSeed(uint64_t seed) { Generator().seed(seed); }

uint32_t Random(uint32_t n) {
  if (n == 0) return 0;
  return std::uniform_int_distribution<uint32_t>(0, n - 1)(Generator());
}

}  // namespace zelkor
