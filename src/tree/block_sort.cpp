// The block's values put in key order (block_sort.h).
#include "block_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>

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

// A block made of monotone runs is put in order from them in one pass: the
// radix sort would take four, each scattering over the whole block. The
// runs lie side by side (one after another) or interleaved value by value
// at a stride (the two ends closing in, sequences mixed in turn). Runs
// whose ranges follow one another are read one after another; up to
// kMostRuns runs that overlap are merged.
constexpr std::size_t kMostRuns = 8;
// The longest stride of interleaved runs: a bit for each run tells which way
// it goes.
constexpr std::uint32_t kMostStride = 4096;

// One run: the positions first, first + step, ... in key order, `length`
// of them. Ascending runs may repeat a value, descending ones may not: read
// from its end a repeat would come in reverse order of position.
struct Run {
  std::uint32_t first;
  std::int64_t step;
  std::uint32_t length;
};
using Runs = std::array<Run, kMostRuns>;

// An entry as one 64-bit word, key above position, so that one comparison
// orders two of them.
inline std::uint64_t wordOf(const Entry& entry) noexcept {
  return std::uint64_t{entry.key} << 32 | entry.pos;
}
inline std::uint64_t wordAt(const std::int32_t* values, std::int64_t position) noexcept {
  const auto pos = static_cast<std::uint32_t>(position);
  return std::uint64_t{keyOf(values[pos])} << 32 | pos;
}
inline Entry entryOf(std::uint64_t word) noexcept {
  return {static_cast<std::uint32_t>(word >> 32), static_cast<std::uint32_t>(word)};
}
inline std::int64_t lastOf(const Run& run) noexcept {
  return run.first + std::int64_t{run.length - 1} * run.step;
}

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

// The runs of positions `stride` apart, one from each of the first
// `stride` positions, each going the way its first step goes. Whether
// they are monotone is checked as they are read, or before they are
// merged.
struct Interleaved {
  std::uint32_t count;
  std::uint32_t stride;
  std::array<std::uint64_t, kMostStride / 64> descends{};

  Interleaved(const std::int32_t* values, std::uint32_t count_, std::uint32_t stride_) noexcept
      : count(count_), stride(stride_) {
    for (std::uint32_t r = 0; r < stride; ++r) {
      descends[r / 64] |= std::uint64_t{values[r + stride] < values[r]} << (r % 64);
    }
  }
  bool descending(std::uint32_t r) const noexcept { return (descends[r / 64] >> (r % 64) & 1) != 0; }
  Run operator[](std::uint32_t r) const noexcept {
    const std::uint32_t length = (count - r + stride - 1) / stride;
    return descending(r) ? Run{r + (length - 1) * stride, -std::int64_t{stride}, length}
                         : Run{r, std::int64_t{stride}, length};
  }
  // Whether each run is monotone, for the merge, which takes that as given.
  bool monotone(const std::int32_t* values) const noexcept {
    for (std::uint32_t i = stride, r = 0; i < count; ++i) {
      const std::int32_t behind = values[i - stride];
      if (descending(r) ? values[i] >= behind : values[i] < behind) {
        return false;
      }
      r = r + 1 == stride ? 0 : r + 1;
    }
    return true;
  }
};

// Runs side by side, found monotone.
struct SideBySide {
  Runs runs;
  Run operator[](std::uint32_t k) const noexcept { return runs[k]; }
  static bool monotone(const std::int32_t* /*values*/) noexcept { return true; }
};

// Runs [begin, end) of a list, one after another, from the least word to
// the most: each run begins above where the one before it ends.
struct Stretch {
  std::uint32_t begin;
  std::uint32_t end;
  std::uint64_t least;
  std::uint64_t most;
};
using Stretches = std::array<Stretch, kMostRuns>;

// The list's runs cut into stretches by their ends, and sorted by their
// least words; 0 when there are more than kMostRuns. Whether the runs
// between their ends are monotone is not looked at.
template <typename List>
std::size_t stretchesOf(const std::int32_t* values, const List& runs, std::uint32_t listed,
                        Stretches& stretches) noexcept {
  std::size_t found = 0;
  for (std::uint32_t k = 0; k < listed; ++k) {
    const Run run = runs[k];
    const std::uint64_t least = wordAt(values, run.first);
    const std::uint64_t most = wordAt(values, lastOf(run));
    if (found != 0 && stretches[found - 1].most < least) {
      stretches[found - 1].end = k + 1;
      stretches[found - 1].most = most;
    } else if (found == kMostRuns) {
      return 0;
    } else {
      stretches[found++] = {k, k + 1, least, most};
    }
  }
  // By insertion: there are a few, most often in order.
  for (std::size_t i = 1; i < found; ++i) {
    const Stretch moved = stretches[i];
    std::size_t j = i;
    for (; j != 0 && stretches[j - 1].least > moved.least; --j) {
      stretches[j] = stretches[j - 1];
    }
    stretches[j] = moved;
  }
  return found;
}

// Whether the sorted stretches' ranges follow one another, so that read
// one after another they are in order.
bool apart(const Stretches& stretches, std::size_t found) noexcept {
  for (std::size_t i = 1; i < found; ++i) {
    if (stretches[i - 1].most >= stretches[i].least) {
      return false;
    }
  }
  return true;
}

// Reads the stretches' runs one after another into `entries`. False as
// soon as a word is not above the one before: a run not monotone after
// all, its ends only having been looked at.
template <typename List>
bool readInTurn(const std::int32_t* values, const List& runs, const Stretches& stretches, std::size_t found,
                Entry* entries) noexcept {
  Entry* to = entries;
  std::uint64_t last = 0;
  for (std::size_t s = 0; s < found; ++s) {
    for (std::uint32_t k = stretches[s].begin; k != stretches[s].end; ++k) {
      const Run run = runs[k];
      std::int64_t at = run.first;
      for (std::uint32_t i = 0; i < run.length; ++i, at += run.step) {
        const std::uint64_t word = wordAt(values, at);
        if (word <= last && to != entries) {
          return false;
        }
        last = word;
        *to++ = entryOf(word);
      }
    }
  }
  return true;
}

// What a merge of runs knows of each of them: its least word left, the
// one after it (read a step ahead, off the path from one choice to the
// next) or kDone, where that one was read, its step, and the words left,
// the least among them.
constexpr std::uint64_t kDone = std::numeric_limits<std::uint64_t>::max();
template <std::size_t kRoom>
struct MergeState {
  std::array<std::uint64_t, kRoom> next{};
  std::array<std::uint64_t, kRoom> after{};
  std::array<std::int64_t, kRoom> at{};
  std::array<std::int64_t, kRoom> step{};
  std::array<std::uint32_t, kRoom> left{};

  template <typename WordAt>
  MergeState(const WordAt& wordOfRun, const Runs& runs, std::size_t found) noexcept {
    for (std::size_t r = 0; r < found; ++r) {
      step[r] = runs[r].step;
      left[r] = runs[r].length;
      at[r] = runs[r].first + (left[r] > 1 ? step[r] : 0);
      next[r] = wordOfRun(runs[r].first);
      after[r] = left[r] > 1 ? wordOfRun(at[r]) : kDone;
    }
  }
  // The run of the least next word among the first `found`.
  std::size_t least(std::size_t found) const noexcept {
    std::size_t chosen = 0;
    std::uint64_t word = next[0];
    for (std::size_t r = 1; r < found; ++r) {
      const bool less = next[r] < word;
      chosen = less ? r : chosen;
      word = less ? next[r] : word;
    }
    return chosen;
  }
};

// Merges kFound runs into `entries` in key order, equal keys in the order
// of their positions, `wordOfRun(position)` the word of a run's entry. The
// state is only ever indexed by constants, so that it stays in registers:
// each step chooses the least word by comparisons, and gathers the chosen
// run's state and puts it back by selects, with no store and load between
// one step and the next. Past kInRegisters runs the state no longer fits
// the registers, and mergeRuns keeps it in memory.
constexpr std::size_t kInRegisters = 4;
template <std::size_t kFound, typename WordAt>
void mergeFewRuns(const WordAt& wordOfRun, const Runs& runs, Entry* entries, std::uint32_t count) noexcept {
  MergeState<kFound> state(wordOfRun, runs, kFound);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t least = state.least(kFound);
    std::uint64_t chosenNext = state.next[0];
    std::uint64_t chosenAfter = state.after[0];
    std::int64_t chosenAt = state.at[0];
    std::int64_t chosenStep = state.step[0];
    std::uint32_t chosenLeft = state.left[0];
    for (std::size_t r = 1; r < kFound; ++r) {
      const bool chosen = least == r;
      chosenNext = chosen ? state.next[r] : chosenNext;
      chosenAfter = chosen ? state.after[r] : chosenAfter;
      chosenAt = chosen ? state.at[r] : chosenAt;
      chosenStep = chosen ? state.step[r] : chosenStep;
      chosenLeft = chosen ? state.left[r] : chosenLeft;
    }
    entries[i] = entryOf(chosenNext);
    // A word after the new next: read ahead. Else the read stays where
    // `after` was, within the run, and kDone is kept.
    const bool more = chosenLeft > 2;
    const std::int64_t ahead = chosenAt + (more ? chosenStep : 0);
    const std::uint64_t read = wordOfRun(ahead);
    for (std::size_t r = 0; r < kFound; ++r) {
      const bool chosen = least == r;
      state.next[r] = chosen ? chosenAfter : state.next[r];
      state.after[r] = chosen ? (more ? read : kDone) : state.after[r];
      state.at[r] = chosen ? ahead : state.at[r];
      state.left[r] = chosen ? chosenLeft - 1 : state.left[r];
    }
  }
}

// Merges `found` runs, 2 to kMostRuns of them: a few as mergeFewRuns does,
// more with their state indexed by the run chosen.
template <typename WordAt>
void mergeRuns(const WordAt& wordOfRun, const Runs& runs, std::size_t found, Entry* entries,
               std::uint32_t count) noexcept {
  add(&Counts::sortPasses);
  switch (found) {
    case 2:
      return mergeFewRuns<2>(wordOfRun, runs, entries, count);
    case 3:
      return mergeFewRuns<3>(wordOfRun, runs, entries, count);
    case kInRegisters:
      return mergeFewRuns<kInRegisters>(wordOfRun, runs, entries, count);
    default:
      break;
  }
  MergeState<kMostRuns> state(wordOfRun, runs, found);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t least = state.least(found);
    entries[i] = entryOf(state.next[least]);
    state.next[least] = state.after[least];
    if (--state.left[least] > 1) {
      state.at[least] += state.step[least];
      state.after[least] = wordOfRun(state.at[least]);
    } else {
      state.after[least] = kDone;
    }
  }
}

// The block's runs put in order in one pass: read in turn where their
// stretches follow one another, else merged if they are few and monotone.
// A stride that most blocks are not interleaved at fails within a few
// strides' values either way.
template <typename List>
bool fromRuns(const std::int32_t* values, std::uint32_t count, const List& runs, std::uint32_t listed,
              Entry* entries) noexcept {
  Stretches stretches{};
  const std::size_t found = stretchesOf(values, runs, listed, stretches);
  if (found != 0 && apart(stretches, found)) {
    if (!readInTurn(values, runs, stretches, found, entries)) {
      return false;
    }
    add(&Counts::sortPasses);
    return true;
  }
  if (listed > kMostRuns || !runs.monotone(values)) {
    return false;
  }
  Runs merged{};
  for (std::uint32_t k = 0; k < listed; ++k) {
    merged[k] = runs[k];
  }
  mergeRuns([values](std::int64_t at) { return wordAt(values, at); }, merged, listed, entries, count);
  return true;
}

// A stride at which interleaved runs may lie: the distance between the
// block's first two steps down (a round of ascending runs steps down once,
// from its last run to its first), or else between its first two steps
// up; 0 when neither is within kMostStride.
std::uint32_t strideOfRounds(const std::int32_t* values, std::uint32_t count) noexcept {
  std::array<std::uint32_t, 2> down{};
  std::array<std::uint32_t, 2> up{};
  std::size_t downs = 0;
  std::size_t ups = 0;
  const std::uint32_t reach = std::min(count, 2 * kMostStride + 2);
  for (std::uint32_t i = 1; i < reach && (downs < 2 || ups < 2); ++i) {
    if (values[i] < values[i - 1] && downs < 2) {
      down[downs++] = i;
    } else if (values[i] > values[i - 1] && ups < 2) {
      up[ups++] = i;
    }
  }
  if (downs == 2 && down[1] - down[0] <= kMostStride) {
    return down[1] - down[0];
  }
  return ups == 2 && up[1] - up[0] <= kMostStride ? up[1] - up[0] : 0;
}

// Whether the block is made of monotone runs that one pass puts in order,
// put then into `entries`.
bool putInOrderFromRuns(const std::int32_t* values, std::uint32_t count, Entry* entries) noexcept {
  SideBySide sideBySide{};
  const std::size_t found = runsSideBySide(values, count, sideBySide.runs);
  if (found != 0) {
    return fromRuns(values, count, sideBySide, static_cast<std::uint32_t>(found), entries);
  }
  const auto interleavedAt = [&](std::uint32_t stride) {
    return fromRuns(values, count, Interleaved(values, count, stride), stride, entries);
  };
  // Interleaved runs turn within a few values; a block whose first run is
  // long (in order up to a point, then not) would be scanned that far for
  // every stride.
  const bool turnsEarly = sideBySide.runs[0].length <= 2 * kMostRuns;
  for (std::uint32_t stride = 2; turnsEarly && stride <= kMostRuns && 2 * stride <= count; ++stride) {
    if (interleavedAt(stride)) {
      return true;
    }
  }
  const std::uint32_t stride = strideOfRounds(values, count);
  return stride > (turnsEarly ? kMostRuns : 1) && 2 * stride <= count && interleavedAt(stride);
}

// A block of more runs side by side than a merge takes: each run laid out
// in its own places, turned round where it descends, the runs cut into
// stretches where one begins below where the one before it ends (the
// block's descending runs, in ascending order of their ranges, make one
// stretch). The stretches as runs of entries, or 0 past kMostRuns of them.
std::size_t layOutSideBySide(const std::int32_t* values, std::uint32_t count, Entry* entries,
                             Runs& stretches) noexcept {
  std::size_t found = 0;
  for (std::uint32_t begin = 0, end = 0; begin < count; begin = end) {
    end = begin + 1;
    if (end < count && values[end] < values[begin]) {
      while (end < count && values[end] < values[end - 1]) {
        ++end;
      }
      for (std::uint32_t at = begin, pos = end; at != end; ++at) {
        --pos;
        entries[at] = {keyOf(values[pos]), pos};
      }
    } else {
      entries[begin] = {keyOf(values[begin]), begin};
      for (; end < count && values[end] >= values[end - 1]; ++end) {
        entries[end] = {keyOf(values[end]), end};
      }
    }
    if (begin != 0 && entries[begin - 1].key <= entries[begin].key) {
      stretches[found - 1].length += end - begin;
    } else if (found == kMostRuns) {
      return 0;
    } else {
      stretches[found++] = {begin, 1, end - begin};
    }
  }
  return found;
}

// A stable LSD radix sort, eleven bits per pass. A pass whose digit is the
// same in every entry is skipped.
constexpr std::size_t kPasses = 3;
constexpr std::uint32_t kDigitBits = 11;
constexpr std::uint32_t kDigitMask = (std::uint32_t{1} << kDigitBits) - 1;
using RadixCounts = std::array<std::array<std::uint32_t, kDigitMask + 1>, kPasses>;
static_assert(sizeof(RadixCounts) <= kSortFixedBytes, "the sort's fixed workspace is as told");

// The radix sort's passes over entries whose digits are counted, from
// `from` to `to` and back: where the entries end up sorted. Adds the
// passes made to `passes`.
Entry* radixPasses(Entry* from, Entry* to, std::uint32_t count, RadixCounts& counts,
                   std::uint64_t& passes) noexcept {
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
    ++passes;
    std::swap(from, to);
  }
  return from;
}

inline void countDigits(std::uint32_t key, RadixCounts& counts) noexcept {
  for (std::size_t pass = 0; pass < kPasses; ++pass) {
    ++counts[pass][(key >> (kDigitBits * pass)) & kDigitMask];
  }
}

// Makes the block's entries from its values and sorts them. They are
// made in one pass in order, before any scatter (fresh memory first touched
// amid the scatter costs more), and the digits counted in the same pass:
// not while the block's order is checked, which a block in order would pay
// for.
std::unique_ptr<Entry[]> radixSorted(const std::int32_t* values, std::unique_ptr<Entry[]> entries,
                                     std::uint32_t count) {
  // On the heap: 24 KiB would make the range insert's frame large, where
  // the sort is inlined.
  const std::unique_ptr<RadixCounts> counts(new RadixCounts{});
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t key = keyOf(values[i]);
    entries[i] = {key, i};
    countDigits(key, *counts);
  }
  std::unique_ptr<Entry[]> spare(new Entry[count]);
  std::uint64_t passes = 1;
  const Entry* const sorted = radixPasses(entries.get(), spare.get(), count, *counts, passes);
  add(&Counts::sortPasses, passes);
  return sorted == entries.get() ? std::move(entries) : std::move(spare);
}

// Below this many values a comparison sort beats the radix sort's counts.
constexpr std::uint32_t kRadixFrom = 512;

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
  // No growth: the workspace counts it at its largest.
  const std::unique_ptr<Entry[]> out(new Entry[most]);
  std::uint32_t aside = 0;
  entries[0] = {keyOf(values[0]), 0};
  std::uint32_t kept = 1;  // entries [0, kept) are in order
  std::uint32_t top = entries[0].key;
  for (std::uint32_t i = 1; i < count; ++i) {
    const std::uint32_t key = keyOf(values[i]);
    if (top <= key) {
      entries[kept++] = {key, i};
      top = key;
      continue;
    }
    // Kept entries above this one, counted up to one past kTakenBack: the
    // kept are in order, so past that many the one that far back is above.
    std::uint32_t above = 1;
    if (kept > kTakenBack && entries[kept - 1 - kTakenBack].key > key) {
      above = kTakenBack + 1;
    }
    while (above < kept && above <= kTakenBack && entries[kept - 1 - above].key > key) {
      ++above;
    }
    const bool takeBack = above <= kTakenBack;
    if (aside + (takeBack ? above : 1) > most) {
      add(&Counts::sortsGivenUp);
      return false;
    }
    if (takeBack) {
      // A few, one by one: a call to copy them costs more than they do.
      for (const Entry* from = entries + (kept - above); from != entries + kept; ++from) {
        out[aside++] = *from;
      }
      kept -= above;
      entries[kept++] = {key, i};
      top = key;
    } else {
      out[aside++] = {key, i};
    }
  }
  add(&Counts::sortPasses);
  add(&Counts::setAside, aside);
  const Entry* sorted = out.get();
  std::unique_ptr<Entry[]> spare;
  if (std::is_sorted(out.get(), out.get() + aside, before)) {
    // merged in as they came
  } else if (aside < kRadixFrom) {
    std::sort(out.get(), out.get() + aside, before);
  } else {
    // As many as a stray pair in ten (random values) take a radix sort of
    // their own: a fifth of the block's scatter.
    const auto counts = std::make_unique<RadixCounts>();
    for (std::uint32_t i = 0; i < aside; ++i) {
      countDigits(out[i].key, *counts);
    }
    // NOLINTNEXTLINE(modernize-make-unique): left unset, as make_unique would not; the sort writes each
    spare.reset(new Entry[aside]);
    std::uint64_t passes = 0;
    Entry* const byKey = radixPasses(out.get(), spare.get(), aside, *counts, passes);
    // The radix sort keeps equal keys in the order they went aside, and the
    // kept ones taken back go aside after later values that went before
    // them: equal keys are put back in the order of their positions.
    for (Entry* from = byKey; from != byKey + aside;) {
      Entry* to = from + 1;
      while (to != byKey + aside && to->key == from->key) {
        ++to;
      }
      if (!std::is_sorted(from, to, before)) {
        std::sort(from, to, before);
      }
      from = to;
    }
    sorted = byKey;
  }
  // From the back, each one aside after the kept ones above it; those below
  // every kept one go before them all, so that the walk back needs no bound.
  Entry* to = entries + count;
  Entry* rest = entries + kept;
  const Entry* next = sorted + aside;
  for (const std::uint64_t least = wordOf(entries[0]); next != sorted && wordOf(next[-1]) > least;) {
    const Entry entry = *--next;
    const auto above = [&entry](const Entry& keptEntry) {
      return keptEntry.key > entry.key || (keptEntry.key == entry.key && keptEntry.pos > entry.pos);
    };
    // The kept ones above it: a few looked at one by one, more found by
    // steps that double, then halve, and moved at once (stray values far
    // off leave long stretches kept between two of them). entries[0] is
    // below it, so it ends each walk.
    constexpr std::ptrdiff_t kOneByOne = 4;
    std::ptrdiff_t moved = 0;
    while (moved != kOneByOne && above(rest[-moved - 1])) {
      ++moved;
    }
    if (moved == kOneByOne) {
      const std::ptrdiff_t span = rest - entries;
      std::ptrdiff_t hi = std::min(2 * moved, span);  // rest[-moved] is above it, rest[-hi] is not
      for (; hi != span && above(rest[-hi]); hi = std::min(2 * hi, span)) {
        moved = hi;
      }
      while (hi - moved > 1) {
        const std::ptrdiff_t mid = moved + (hi - moved) / 2;
        (above(rest[-mid]) ? moved : hi) = mid;
      }
    }
    to = std::copy_backward(rest - moved, rest, to);
    rest -= moved;
    *--to = entry;
  }
  std::copy(sorted, next, std::copy_backward(entries, rest, to) - (next - sorted));
  return true;
}

// Past one descent in this many values, the values out of place are too
// many to sort apart: a stray pair in ten steps down one and a half times.
constexpr std::uint32_t kFewDescents = 4;
// The values that may go aside, one in this many: a stray pair in ten takes
// one in five, the turned ends of short segments (5..39 then 0..4) one in
// eight, and a block that cuts segments where they fall up to one segment's
// more.
constexpr std::uint32_t kFewAsideIn = 4;

}  // namespace

Plan planOf(const std::int32_t* values, std::uint32_t count) noexcept {
  // The run in order, or else in strict reverse order, that the block
  // starts with, found a comparison a value, which a block in order or in
  // reverse always predicts: such a block ends there.
  std::uint32_t i = 1;
  while (i < count && values[i - 1] <= values[i]) {
    ++i;
  }
  if (i >= count) {
    return Plan::kInOrder;
  }
  const bool runRises = values[i - 1] != values[0];
  std::uint32_t descents = 0;
  if (i == 1) {
    while (i < count && values[i - 1] > values[i]) {
      ++i;
    }
    if (i >= count) {
      return Plan::kReversed;
    }
    descents = i - 1;
  }
  // The rest is counted from the sign of each step, not by a branch on it,
  // which a block in no order would mispredict at every other value.
  std::uint32_t ascents = 0;
  for (; i < count; ++i) {
    const std::int64_t step = std::int64_t{values[i]} - values[i - 1];
    descents += static_cast<std::uint32_t>(static_cast<std::uint64_t>(step) >> 63);
    ascents += static_cast<std::uint32_t>(static_cast<std::uint64_t>(-step) >> 63);
  }
  if (!runRises && ascents == 0) {
    return descents == count - 1 ? Plan::kReversed : Plan::kReversedWithRepeats;
  }
  return descents <= count / kFewDescents ? Plan::kFewOutOfPlace : Plan::kSort;
}

namespace {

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
  // The cheapest ways first: runs are found, or not, within a few values
  // of most blocks that are not made of them.
  if (putInOrderFromRuns(values, count, entries.get())) {
    return entries;
  }
  // A block with few out of place is cut into too many stretches by them,
  // or else into a few that the pass taking them aside needs no merge for.
  Runs stretches{};
  const std::size_t laidOut =
      plan == Plan::kSort ? layOutSideBySide(values, count, entries.get(), stretches) : 0;
  if (laidOut != 0) {
    add(&Counts::sortPasses);
    if (laidOut == 1) {
      return entries;
    }
    std::unique_ptr<Entry[]> merged(new Entry[count]);
    const Entry* const laid = entries.get();
    mergeRuns([laid](std::int64_t at) { return wordOf(laid[at]); }, stretches, laidOut, merged.get(), count);
    return merged;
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
