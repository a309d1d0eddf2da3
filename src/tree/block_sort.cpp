// The block's values put in key order (block_sort.h).
#include "block_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace fixedDupBST_block {

namespace {

// Orders entries by key, and equal keys by position.
inline bool before(const Entry& a, const Entry& b) noexcept {
  return a.key != b.key ? a.key < b.key : a.pos < b.pos;
}

// A block in reverse order, turned round: its runs of equal values, last
// to first, each in the order it came.
void turnRound(const std::int32_t* values, std::uint32_t count, Entry* entries) {
  std::uint32_t at = 0;
  for (std::uint32_t runEnd = count; runEnd != 0;) {
    std::uint32_t runBegin = runEnd - 1;
    while (runBegin != 0 && values[runBegin - 1] == values[runEnd - 1]) {
      --runBegin;
    }
    for (std::uint32_t i = runBegin; i != runEnd; ++i) {
      entries[at++] = {keyOf(values[i]), i};
    }
    runEnd = runBegin;
  }
}

// A block in order but for a few values out of place, as a nearly sorted
// input gives. One pass keeps a run in order and takes the others aside: an
// entry below the last ones kept takes them aside if they are few (values
// far ahead of their place, one or a few in a row), and else goes aside
// itself (a value far behind its place, or the start of a run that fell
// behind). The ones taken aside are sorted apart, unless they came in
// order, and merged in from the back. False, with the entries to be filled
// again, when more than `most` values go aside.
bool sortFewOutOfPlace(Entry* entries, std::uint32_t count, std::uint32_t most) {
  // Kept entries above a new one that it may take aside.
  constexpr std::uint32_t kTakenBack = 4;
  std::vector<Entry> out;
  out.reserve(most);       // no growth: the workspace counts it at its largest
  std::uint32_t kept = 0;  // entries [0, kept) are in order; entry i is read before it can be overwritten
  for (std::uint32_t i = 0; i < count; ++i) {
    const Entry entry = entries[i];
    if (kept == 0 || entries[kept - 1].key <= entry.key) {
      entries[kept++] = entry;
      continue;
    }
    std::uint32_t above = 1;  // kept entries above this one, counted up to one past kTakenBack
    while (above < kept && above <= kTakenBack && entries[kept - 1 - above].key > entry.key) {
      ++above;
    }
    const bool takeBack = above <= kTakenBack;
    if (out.size() + (takeBack ? above : 1) > most) {
      return false;
    }
    if (takeBack) {
      out.insert(out.end(), entries + (kept - above), entries + kept);
      kept -= above;
      entries[kept++] = entry;
    } else {
      out.push_back(entry);
    }
  }
  if (!std::is_sorted(out.begin(), out.end(), before)) {
    std::sort(out.begin(), out.end(), before);
  }
  for (std::uint32_t at = count, rest = kept; !out.empty();) {
    if (rest > 0 && before(out.back(), entries[rest - 1])) {
      entries[--at] = entries[--rest];
    } else {
      entries[--at] = out.back();
      out.pop_back();
    }
  }
  return true;
}

// A stable LSD radix sort, eleven bits per pass. A pass whose digit is the
// same in every entry is skipped.
constexpr std::size_t kPasses = 3;
constexpr std::uint32_t kDigitBits = 11;
constexpr std::uint32_t kDigitMask = (std::uint32_t{1} << kDigitBits) - 1;
using RadixCounts = std::array<std::array<std::uint32_t, kDigitMask + 1>, kPasses>;
static_assert(sizeof(RadixCounts) <= kSortFixedBytes, "the sort's fixed workspace is as told");

std::unique_ptr<Entry[]> radixSorted(std::unique_ptr<Entry[]> entries, std::uint32_t count) {
  // Counted here, not while the block's order is checked: a block in order
  // would pay for the counts, and a block of one value would count into one
  // place, each count waiting on the last. On the heap: 24 KiB would make
  // the range insert's frame large, where the sort is inlined.
  const std::unique_ptr<RadixCounts> allCounts(new RadixCounts{});
  RadixCounts& counts = *allCounts;
  for (std::uint32_t i = 0; i < count; ++i) {
    for (std::size_t pass = 0; pass < kPasses; ++pass) {
      ++counts[pass][(entries[i].key >> (kDigitBits * pass)) & kDigitMask];
    }
  }
  std::unique_ptr<Entry[]> spare(new Entry[count]);
  Entry* from = entries.get();
  Entry* to = spare.get();
  for (std::size_t pass = 0; pass < kPasses; ++pass) {
    const auto shift = static_cast<std::uint32_t>(kDigitBits * pass);
    auto& next = counts[pass];
    if (next[(from[0].key >> shift) & kDigitMask] == count) {
      continue;  // one digit for all: the pass would change nothing
    }
    std::uint32_t sum = 0;
    for (auto& digit : next) {
      sum += std::exchange(digit, sum);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      to[next[(from[i].key >> shift) & kDigitMask]++] = from[i];
    }
    std::swap(from, to);
  }
  return from == entries.get() ? std::move(entries) : std::move(spare);
}

// Past one descent in this many values, sorting the values out of place
// apart costs more than sorting them all.
constexpr std::uint32_t kFewDescents = 16;
// The values that may go aside, one in this many: the turned ends of short
// segments (5..39 then 0..4) take one in eight.
constexpr std::uint32_t kFewAsideIn = 8;

}  // namespace

Plan planOf(const std::int32_t* values, std::uint32_t count) noexcept {
  std::uint32_t descents = 0;
  std::uint32_t ascents = 0;
  for (std::uint32_t i = 1; i < count; ++i) {
    descents += values[i] < values[i - 1] ? 1 : 0;
    ascents += values[i] > values[i - 1] ? 1 : 0;
  }
  if (descents == 0) {
    return Plan::kInOrder;
  }
  if (ascents == 0) {
    return descents == count - 1 ? Plan::kReversed : Plan::kReversedWithRepeats;
  }
  return descents <= count / kFewDescents ? Plan::kFewOutOfPlace : Plan::kSort;
}

namespace {

// Below this many values a comparison sort beats the radix sort's counts.
constexpr std::uint32_t kRadixFrom = 512;

}  // namespace

// The block's entries in key order, equal values in the order they came,
// for the plans that need entries.
std::unique_ptr<Entry[]> sortedEntries(const std::int32_t* values, std::uint32_t count, Plan plan) {
  std::unique_ptr<Entry[]> entries(new Entry[count]);
  if (plan == Plan::kReversedWithRepeats) {
    turnRound(values, count, entries.get());
    return entries;
  }
  // Filled in one pass in order, before any sort: fresh memory first
  // touched amid the radix sort's scatter costs more.
  const auto fill = [&] {
    for (std::uint32_t i = 0; i < count; ++i) {
      entries[i] = {keyOf(values[i]), i};
    }
  };
  fill();
  if (plan == Plan::kFewOutOfPlace) {
    if (sortFewOutOfPlace(entries.get(), count, count / kFewAsideIn)) {
      return entries;
    }
    fill();
  }
  if (count < kRadixFrom) {
    std::sort(entries.get(), entries.get() + count, before);
    return entries;
  }
  return radixSorted(std::move(entries), count);
}

}  // namespace fixedDupBST_block
