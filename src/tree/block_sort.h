// The block insert's first step: a block of values put in key order, each
// value with its position in the block, by the cheapest way its order
// allows. Internal to the tree's own sources.
#ifndef FIXEDDUPBST_BLOCK_SORT_H
#define FIXEDDUPBST_BLOCK_SORT_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fixedDupBST_block {

// A value of the block and its position there. Keys order as values do.
struct Entry {
  std::uint32_t key;
  std::uint32_t pos;
};

inline std::uint32_t keyOf(std::int32_t value) noexcept {
  return static_cast<std::uint32_t>(value) ^ std::uint32_t{0x80000000};
}
inline std::int32_t valueOf(std::uint32_t key) noexcept {
  return static_cast<std::int32_t>(key ^ std::uint32_t{0x80000000});
}

// How a block will be put in key order, from the steps down and up between
// its neighbours: decided by planOf once, acted on by insertBlock's one
// switch.
enum class Plan {
  kInOrder,              // read as it stands
  kReversed,             // each value once: read from its end
  kReversedWithRepeats,  // turned round, runs of equal values kept in order
  kFewOutOfPlace,        // those few sorted apart and merged in
  kSort,                 // all of it sorted
};
// A block of kFewOutOfPlace or kSort that is made of monotone runs, side by
// side or interleaved, is put in order from them instead.

Plan planOf(const std::int32_t* values, std::uint32_t count) noexcept;

// The block's entries in key order, equal values in the order they came,
// for the plans that need entries (all but kInOrder and kReversed).
std::unique_ptr<Entry[]> sortedEntries(const std::int32_t* values, std::uint32_t count, Plan plan);

// The most bytes that sortedEntries holds at once for `count` values, the
// entries it returns included: the entries and a spare array of them (or
// the values taken aside and a spare array of those, a quarter of the
// block each at most), and the radix sort's counts.
constexpr std::size_t kSortBytesPerValue = 2 * sizeof(Entry);
constexpr std::size_t kSortFixedBytes = std::size_t{3} << 13;  // 3 passes of 2^11 32-bit counts

}  // namespace fixedDupBST_block

#endif  // FIXEDDUPBST_BLOCK_SORT_H
