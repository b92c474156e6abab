#pragma once
// Array sort and search: a randomised quicksort and three binary searches
// over contiguous ranges. The indexable lists sort through it, and the data
// model sorts folder names with it before filtering its sets against them.
//
// The sort is not stable. Pivots come from the process-wide generator, so
// no input order can force the quadratic case on purpose, and recursion goes
// only into the smaller part, so the stack depth stays logarithmic even with
// unlucky pivots.
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <utility>

#include "platform/random.h"

namespace zelkor {

// True when the first element sorts strictly before the second.
template <class T>
using TLessFunc = std::function<bool(const T&, const T&)>;
// A condition on one element.
template <class T>
using TConditionalFunc = std::function<bool(const T&)>;

// Class-level sort and search over arrays of T. Positions are 0-based.
// Every operation accepts a TLessFunc / TConditionalFunc or any callable of
// the same shape (a lambda avoids the indirect call).
template <class T>
class TSortEngine {
 public:
  TSortEngine() = delete;

  // Sorts the range FirstPtr..LastPtr (both included) ascending by Less.
  // If Less throws, the range still holds every element it held before.
  template <class Less = TLessFunc<T>>
  static void Sort(T* FirstPtr, T* LastPtr, const Less& less) {
    if (FirstPtr == nullptr || LastPtr <= FirstPtr) return;
    SortCount(FirstPtr, static_cast<size_t>(LastPtr - FirstPtr) + 1, less);
  }

  // Sorts the Count elements of values that start at position Index;
  // nothing when Count <= 1. The range must lie inside values.
  template <class Less = TLessFunc<T>>
  static void Sort(std::span<T> values, int Index, int Count, const Less& less) {
    if (Count <= 1) return;
    CheckRange(values.size(), Index, Count);
    SortCount(values.data() + Index, static_cast<size_t>(Count), less);
  }

  // The lowest position in the range at which CondFunc holds, or
  // Index + Count when it holds nowhere. CondFunc must be false on a prefix
  // of the range and true on the rest. item is not used.
  template <class Cond = TConditionalFunc<T>>
  static int FindFirst(std::span<const T> values, const T& item, int Index, int Count,
                       const Cond& CondFunc) {
    (void)item;
    CheckRange(values.size(), Index, Count);
    int lo = Index;
    int hi = Index + Count - 1;
    while (hi >= lo) {
      const int mid = Middle(lo, hi);
      if (CondFunc(values[mid])) {
        hi = mid - 1;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }

  // The highest position in the range at which CondFunc holds, or Index - 1.
  // CondFunc must be true on a prefix of the range and false on the rest.
  // item is not used.
  template <class Cond = TConditionalFunc<T>>
  static int FindLast(std::span<const T> values, const T& item, int Index, int Count,
                      const Cond& CondFunc) {
    (void)item;
    CheckRange(values.size(), Index, Count);
    int lo = Index;
    int hi = Index + Count - 1;
    while (hi >= lo) {
      const int mid = Middle(lo, hi);
      if (CondFunc(values[mid])) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    return hi;
  }

  // The first position in the range whose element is equal to item under
  // Less (neither sorts before the other), or -1. The range must be sorted
  // ascending by Less.
  template <class Less = TLessFunc<T>>
  static int FindExact(std::span<const T> values, const T& item, int Index, int Count,
                       const Less& less) {
    const int b = FindFirst(values, item, Index, Count,
                            [&](const T& element) { return !less(element, item); });
    if (b >= Index + Count || less(item, values[b])) return -1;
    return b;
  }

 private:
  // A range outside the array is a caller's fault; refuse it instead of
  // reading or writing past the end.
  static void CheckRange(size_t size, int Index, int Count) {
    if (Index < 0 || Count < 0 ||
        static_cast<int64_t>(Index) + Count > static_cast<int64_t>(size)) {
      throw std::out_of_range("TSortEngine: range outside the array");
    }
  }

  static int Middle(int lo, int hi) {
    return static_cast<int>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
  }

  // Sorts the n elements from first on.
  template <class Less>
  static void SortCount(T* first, size_t n, const Less& less) {
    while (n >= 2) {
      const size_t before = static_cast<size_t>(Partition(first, first + (n - 1), less) - first);
      const size_t after = n - before - 1;
      // Recurse into the smaller part, loop on the larger one.
      if (before < after) {
        SortCount(first, before, less);
        first += before + 1;
        n = after;
      } else {
        SortCount(first + before + 1, after, less);
        n = before;
      }
    }
  }

  // Partitions first..last (at least two elements) around a random pivot
  // with a moving hole and returns the pivot's final slot: every element
  // before it is not greater, every element after it not less.
  template <class Less>
  static T* Partition(T* first, T* last, const Less& less) {
    const auto n = static_cast<uint32_t>(last - first + 1);
    T* const pivotSlot = first + Random(n);
    T pivot = std::move(*pivotSlot);
    if (pivotSlot != first) *pivotSlot = std::move(*first);
    T* l = first;
    T* r = last;
    T* hole = first;
    try {
      while (l < r) {
        while (l < r && less(pivot, *r)) --r;
        if (l < r) {
          *hole = std::move(*r);
          hole = r;
          ++l;
        }
        while (l < r && less(*l, pivot)) ++l;
        if (l < r) {
          *hole = std::move(*l);
          hole = l;
          --r;
        }
      }
    } catch (...) {
      // Put the pivot back so that no element is lost.
      *hole = std::move(pivot);
      throw;
    }
    *hole = std::move(pivot);
    return hole;
  }
};

}  // namespace zelkor
