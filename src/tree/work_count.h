// Counts of the tree's work, for the tests that hold each operation to its
// promised cost: a cost is checked by counting what was done, never by
// timing it. Only the copy of the tree that the tests link is built with
// FIXEDDUPBST_COUNT_WORK; in every other build each count is nothing at all.
// Internal to the tree's own sources and its tests.
#ifndef FIXEDDUPBST_WORK_COUNT_H
#define FIXEDDUPBST_WORK_COUNT_H

#include <cstdint>

namespace fixedDupBST_work {

struct Counts {
  std::uint64_t visits;            // nodes a single operation, an iterator step or the dump looked at
  std::uint64_t frames;            // frames the iterator's steps wrote, one for each run of pending nodes
  std::uint64_t dumpStackMost;     // the most entries the dump's stack held at once
  std::uint64_t indexed;           // nodes the index's walks over new subtrees looked at
  std::uint64_t checkpoints;       // checkpoints the index made
  std::uint64_t splitComparisons;  // comparisons the range insert's walk made to split its blocks
  std::uint64_t sortPasses;        // passes the range insert's sort made over a block's values
  std::uint64_t setAside;          // values the few-out-of-place way took aside and merged back
  std::uint64_t sortsGivenUp;      // tries of the few-out-of-place way that found too many aside
};

#ifdef FIXEDDUPBST_COUNT_WORK
inline constexpr bool kCounted = true;
// One set for the process: the tests that read it run on one thread.
inline Counts counts{};
inline void add(std::uint64_t Counts::*field, std::uint64_t n = 1) noexcept { counts.*field += n; }
inline void atLeast(std::uint64_t Counts::*field, std::uint64_t n) noexcept {
  counts.*field = counts.*field > n ? counts.*field : n;
}
#else
inline constexpr bool kCounted = false;
inline void add(std::uint64_t Counts::* /*field*/, std::uint64_t /*n*/ = 1) noexcept {}
inline void atLeast(std::uint64_t Counts::* /*field*/, std::uint64_t /*n*/) noexcept {}
#endif

}  // namespace fixedDupBST_work

#endif  // FIXEDDUPBST_WORK_COUNT_H
