// The block's values put in key order (block_sort.h).
#include "block_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "work_count.h"

namespace fixedDupBST_block {

namespace {

using fixedDupBST_work::add;
using fixedDupBST_work::Counts;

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
// order, and merged in from the back. The entries are made as the values
// are read, so the pass is the only one. False, with the entries left
// part made, when more than `most` values go aside.
bool sortFewOutOfPlace(const std::int32_t* values, Entry* entries, std::uint32_t count, std::uint32_t most) {
  // Kept entries above a new one that it may take aside.
  constexpr std::uint32_t kTakenBack = 4;
  std::vector<Entry> out;
  out.reserve(most);       // no growth: the workspace counts it at its largest
  std::uint32_t kept = 0;  // entries [0, kept) are in order
  for (std::uint32_t i = 0; i < count; ++i) {
    const Entry entry{keyOf(values[i]), i};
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
      add(&Counts::sortsGivenUp);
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
  add(&Counts::sortPasses);
  add(&Counts::setAside, out.size());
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

// A block made of a few monotone runs, side by side (8 runs, each through
// the whole range, one after another) or interleaved value by value (the
// two ends closing in, a few sequences mixed), is merged in one pass: the
// radix sort would take four, each scattering over the whole block.
constexpr std::size_t kMostRuns = 8;

// One run: the positions first, first + step, ... in key order, `length`
// of them. Ascending runs may repeat a value, descending ones may not: read
// from its end a repeat would come in reverse order of position.
struct Run {
  std::uint32_t first;
  std::int64_t step;
  std::uint32_t length;
};
using Runs = std::array<Run, kMostRuns>;

// The runs that the block's positions form side by side, or 0 when there
// are more than kMostRuns; the first run is found either way.
std::size_t runsSideBySide(const std::int32_t* values, std::uint32_t count, Runs& runs) noexcept {
  std::size_t found = 0;
  for (std::uint32_t begin = 0, end = 0; begin < count; begin = end) {
    if (found == kMostRuns) {
      return 0;
    }
    end = begin + 1;
    if (end < count && values[end] < values[begin]) {
      while (end < count && values[end] < values[end - 1]) {
        ++end;
      }
      runs[found++] = {end - 1, -1, end - begin};
    } else {
      while (end < count && values[end] >= values[end - 1]) {
        ++end;
      }
      runs[found++] = {begin, 1, end - begin};
    }
  }
  return found;
}

// The runs of positions `stride` apart, one from each of the first `stride`
// positions, or 0 when one of them is not monotone. Most blocks that are
// not fail within the first few strides' values.
std::size_t runsInterleaved(const std::int32_t* values, std::uint32_t count, std::uint32_t stride,
                            Runs& runs) noexcept {
  std::array<bool, kMostRuns> descends{};
  for (std::uint32_t r = 0; r < stride; ++r) {
    descends[r] = values[r + stride] < values[r];
  }
  for (std::uint32_t i = stride, r = 0; i < count; ++i) {
    if (descends[r] ? values[i] >= values[i - stride] : values[i] < values[i - stride]) {
      return 0;
    }
    r = r + 1 == stride ? 0 : r + 1;
  }
  for (std::uint32_t r = 0; r < stride; ++r) {
    const std::uint32_t length = (count - r + stride - 1) / stride;
    runs[r] = descends[r] ? Run{r + (length - 1) * stride, -std::int64_t{stride}, length}
                          : Run{r, std::int64_t{stride}, length};
  }
  return stride;
}

// Merges the block's runs into its entries in key order, equal keys in the
// order of their positions. Each run's next entry is held as one 64-bit
// word, key above position, so that one comparison orders two of them.
void mergeRuns(const std::int32_t* values, const Runs& runs, std::size_t found, Entry* entries,
               std::uint32_t count) noexcept {
  constexpr std::uint64_t kDone = std::numeric_limits<std::uint64_t>::max();
  std::array<std::uint64_t, kMostRuns> next{};
  std::array<std::int64_t, kMostRuns> at{};
  std::array<std::uint32_t, kMostRuns> left{};
  const auto wordAt = [&](std::int64_t position) {
    const auto pos = static_cast<std::uint32_t>(position);
    return std::uint64_t{keyOf(values[pos])} << 32 | pos;
  };
  for (std::size_t r = 0; r < found; ++r) {
    at[r] = runs[r].first;
    left[r] = runs[r].length;
    next[r] = wordAt(at[r]);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    // The least word kept beside its run, so that each step waits on a
    // comparison, not on a load from the run it chose.
    std::size_t least = 0;
    std::uint64_t word = next[0];
    for (std::size_t r = 1; r < found; ++r) {
      const bool less = next[r] < word;
      least = less ? r : least;
      word = less ? next[r] : word;
    }
    entries[i] = {static_cast<std::uint32_t>(word >> 32), static_cast<std::uint32_t>(word)};
    if (--left[least] == 0) {
      next[least] = kDone;
    } else {
      at[least] += runs[least].step;
      next[least] = wordAt(at[least]);
    }
  }
  add(&Counts::sortPasses);
}

// Whether the block is a few monotone runs, merged then into `entries`.
bool mergeFewRuns(const std::int32_t* values, std::uint32_t count, Entry* entries) noexcept {
  Runs runs{};
  std::size_t found = runsSideBySide(values, count, runs);
  // Interleaved runs turn within a few values; a block whose first run is
  // long (in order up to a point, then not) would be scanned that far for
  // every stride.
  const bool turnsEarly = runs[0].length <= 2 * kMostRuns;
  for (std::uint32_t stride = 2; found == 0 && turnsEarly && stride <= kMostRuns && 2 * stride <= count;
       ++stride) {
    found = runsInterleaved(values, count, stride, runs);
  }
  if (found == 0) {
    return false;
  }
  mergeRuns(values, runs, found, entries, count);
  return true;
}

// A stable LSD radix sort, eleven bits per pass. A pass whose digit is the
// same in every entry is skipped.
constexpr std::size_t kPasses = 3;
constexpr std::uint32_t kDigitBits = 11;
constexpr std::uint32_t kDigitMask = (std::uint32_t{1} << kDigitBits) - 1;
using RadixCounts = std::array<std::array<std::uint32_t, kDigitMask + 1>, kPasses>;
static_assert(sizeof(RadixCounts) <= kSortFixedBytes, "the sort's fixed workspace is as told");

// Makes the block's entries from its values and sorts them. They are
// made in one pass in order, before any scatter (fresh memory first touched
// amid the scatter costs more), and the digits counted in the same pass:
// not while the block's order is checked, which a block in order would pay
// for.
std::unique_ptr<Entry[]> radixSorted(const std::int32_t* values, std::unique_ptr<Entry[]> entries,
                                     std::uint32_t count) {
  // On the heap: 24 KiB would make the range insert's frame large, where
  // the sort is inlined.
  const std::unique_ptr<RadixCounts> allCounts(new RadixCounts{});
  RadixCounts& counts = *allCounts;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t key = keyOf(values[i]);
    entries[i] = {key, i};
    for (std::size_t pass = 0; pass < kPasses; ++pass) {
      ++counts[pass][(key >> (kDigitBits * pass)) & kDigitMask];
    }
  }
  add(&Counts::sortPasses);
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
    add(&Counts::sortPasses);
    std::swap(from, to);
  }
  return from == entries.get() ? std::move(entries) : std::move(spare);
}

// Past one descent in this many values, sorting the values out of place
// apart costs more than sorting them all.
constexpr std::uint32_t kFewDescents = 16;
// The values that may go aside, one in this many: the turned ends of short
// segments (5..39 then 0..4) take one in eight, and a block that cuts
// segments where they fall takes up to one segment's more.
constexpr std::uint32_t kFewAsideIn = 6;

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

// What a comparison sort of `count` entries is counted as: the passes of a
// merge sort, ceil(log2(count)).
std::uint64_t comparisonPasses(std::uint32_t count) noexcept {
  std::uint64_t passes = 0;
  for (std::uint64_t reach = 1; reach < count; reach *= 2) {
    ++passes;
  }
  return passes;
}

}  // namespace

// The block's entries in key order, equal values in the order they came,
// for the plans that need entries.
std::unique_ptr<Entry[]> sortedEntries(const std::int32_t* values, std::uint32_t count, Plan plan) {
  std::unique_ptr<Entry[]> entries(new Entry[count]);
  if (plan == Plan::kReversedWithRepeats) {
    turnRound(values, count, entries.get());
    return entries;
  }
  // The cheapest way first: a few runs are found, or not, within a few
  // values of most blocks that are not made of them.
  if (mergeFewRuns(values, count, entries.get())) {
    return entries;
  }
  if (plan == Plan::kFewOutOfPlace && sortFewOutOfPlace(values, entries.get(), count, count / kFewAsideIn)) {
    return entries;
  }
  // Sorted whole, from the values again: a pass that gave up has moved
  // entries.
  if (count < kRadixFrom) {
    for (std::uint32_t i = 0; i < count; ++i) {
      entries[i] = {keyOf(values[i]), i};
    }
    std::sort(entries.get(), entries.get() + count, before);
    add(&Counts::sortPasses, comparisonPasses(count));
    return entries;
  }
  return radixSorted(values, std::move(entries), count);
}

}  // namespace fixedDupBST_block
