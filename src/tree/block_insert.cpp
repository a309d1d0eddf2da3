// The block insert: a block of values is sorted, split down the tree, and
// each part that reaches an empty link is built there in one pass.
//
// Why that builds the tree that inserting the values in turn builds: the
// tree of the block's values below one empty link is the tree that the keys
// (value, position in the block) build when inserted in order of position,
// since equal values go right. That is the Cartesian tree of the keys, with
// the position as the priority, and a pass over the keys in order with a
// stack on its right spine builds it. A value is refused when three live
// copies of it stand on its descent: only the part's lowest value can have
// copies above the link, and the walk down counts them, as the remembered
// single insert's cursor does; the block's own copies come in order of
// position.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "fixedDupBST.h"
#include "rule.h"

namespace {

using fixedDupBST_rule::isFull;
using fixedDupBST_rule::kMinValue;
using fixedDupBST_rule::liveLoBelowRightTurn;
using fixedDupBST_rule::newNode;
using fixedDupBST_rule::Node;
using fixedDupBST_rule::releaseAll;

// A hint that `address` will be read soon; nothing where it is not known.
inline void prefetch(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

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
// input gives: an entry above the next one or below the one before is taken
// out, until what stays is in order (a value out of place can hide another
// one next to it: a few rounds find those too). The few taken out are sorted
// apart and merged in from the back. False, with the entries to be filled
// again, when that takes more than a few rounds or more than `most` values.
bool sortFewOutOfPlace(Entry* entries, std::uint32_t count, std::uint32_t most) {
  constexpr int kRounds = 4;
  const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
  std::vector<Entry> out;
  std::uint32_t kept = count;
  for (int round = 1; !std::is_sorted(entries, entries + kept, byKey); ++round) {
    if (round > kRounds || out.size() > most) {
      return false;
    }
    std::uint32_t stays = 0;
    std::uint32_t previous = entries[0].key;  // before the entries were moved down
    for (std::uint32_t i = 0; i < kept; ++i) {
      const Entry entry = entries[i];
      if ((i + 1 < kept && entry.key > entries[i + 1].key) || entry.key < previous) {
        out.push_back(entry);
      } else {
        entries[stays++] = entry;
      }
      previous = entry.key;
    }
    kept = stays;
  }
  std::sort(out.begin(), out.end(), before);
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

// How a block will be put in key order, from the steps down and up between
// its neighbours: decided here once, acted on by insertBlock's one switch.
enum class Plan {
  kInOrder,              // read as it stands
  kReversed,             // each value once: read from its end
  kReversedWithRepeats,  // turned round, runs of equal values kept in order
  kFewOutOfPlace,        // those few sorted apart and merged in
  kSort,                 // all of it sorted
};

// Past one descent in this many values, sorting the values out of place
// apart costs more than sorting them all.
constexpr std::uint32_t kFewDescents = 32;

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

// Below this many values a comparison sort beats the radix sort's counts.
constexpr std::uint32_t kRadixFrom = 512;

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
    if (sortFewOutOfPlace(entries.get(), count, 2 * (count / kFewDescents))) {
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

// How positions run in key order: when they only rise, or only fall, the
// build takes a short way.
enum class Positions { kAny, kAscend, kDescend };

// Where the walk and the build read a block's keys and positions: its
// sorted entries, or its values when it came in order or, each value once,
// in reverse. A view's positions policy is part of its type; only a view of
// entries, whose positions may run any way, lends the build the entries
// it has read as the store of its spine.
struct SortedKeys {
  static constexpr Positions kPositions = Positions::kAny;
  Entry* entries;
  std::uint32_t key(std::uint32_t i) const noexcept { return entries[i].key; }
  std::uint32_t pos(std::uint32_t i) const noexcept { return entries[i].pos; }
  const void* addressOf(std::uint32_t i) const noexcept { return entries + i; }
  Entry* spineStore(std::uint32_t begin) const noexcept { return entries + begin; }
};
struct KeysInOrder {
  static constexpr Positions kPositions = Positions::kAscend;
  const std::int32_t* values;
  std::uint32_t key(std::uint32_t i) const noexcept { return keyOf(values[i]); }
  std::uint32_t pos(std::uint32_t i) const noexcept { return i; }
  const void* addressOf(std::uint32_t i) const noexcept { return values + i; }
};
struct KeysInReverse {
  static constexpr Positions kPositions = Positions::kDescend;
  const std::int32_t* values;
  std::uint32_t last;  // the block's last position, where its lowest key is
  std::uint32_t key(std::uint32_t i) const noexcept { return keyOf(values[last - i]); }
  std::uint32_t pos(std::uint32_t i) const noexcept { return last - i; }
  const void* addressOf(std::uint32_t i) const noexcept { return values + (last - i); }
};

// The first of keys [begin, end) that goes right at a node holding `key`
// (equal values go right, so: the first at least `key`), or end. Down a
// chain a span passes node after node whole: the ends tell at once.
template <typename Keys>
std::uint32_t firstGoingRight(const Keys& keys, std::uint32_t begin, std::uint32_t end,
                              std::uint32_t key) noexcept {
  if (keys.key(begin) >= key) {
    return begin;
  }
  if (keys.key(end - 1) < key) {
    return end;
  }
  // Now begin < the answer <= end - 1. Each step halves the range it lies
  // in by a choice, not a branch, which would mispredict every other step;
  // meanwhile the keys that either choice reads next are fetched, since on a
  // large block they lie far apart. By index: the keys may be made from the
  // values as they are read.
  std::uint32_t first = begin + 1;
  for (std::uint32_t left = end - 1 - first; left > 1;) {  // answer in [first, first + left]
    const std::uint32_t half = left / 2;
    const std::uint32_t nextHalf = (left - half) / 2;
    prefetch(keys.addressOf(first + nextHalf));
    prefetch(keys.addressOf(first + half + nextHalf));
    first = keys.key(first + half) < key ? first + half : first;
    left -= half;
  }
  return keys.key(first) < key ? first + 1 : first;
}

// What reaches one empty link of the tree: entries [begin, end), the live
// copies of the lowest of their values that stand above the link, and the
// nodes above the link.
struct Part {
  Node** link;
  std::uint32_t begin;
  std::uint32_t end;
  std::int32_t liveAbove;
  std::size_t depth;
};

// A range on its way down: the link it descends through, the bound set by
// its last right turn (no value of it is below lo), the live copies of lo
// met on the way, which are the only copies above the link that any of its
// values can have, and the nodes above the link.
struct Span {
  Node** link;
  std::uint32_t begin;
  std::uint32_t end;
  std::int32_t lo;
  std::int32_t liveLoAbove;
  std::size_t depth;
};

// The right side of a split waits while the left one is walked, so that
// parts come in key order and their nodes are allocated in that order.
// Past kLeftFirst waiting spans (a chain that the block's values leave on
// its right at every level, say), the larger side waits instead: each span
// that then waits holds at most half of the entries of the one below it,
// so with fewer than 2^32 entries at most 32 more wait, whatever the
// tree's height.
constexpr std::size_t kLeftFirst = 1024;
constexpr std::size_t kWaitingMost = kLeftFirst + 32;

// Room for the spans that can wait at once in a block of `count` values:
// never more than there are splits.
std::size_t waitingRoom(std::size_t count) noexcept { return std::min(count, kWaitingMost); }

// Splits the sorted entries down the tree and hands `visit` each part. At
// each node the values that go left go left, the rest right; each side is
// found by a binary search. `waiting` has room for waitingRoom(count)
// spans, made before the walk, so that the walk itself cannot fail. A plain
// array with its count, not a vector: the vector's growth path, though
// never taken, made the compiler keep the span in memory, on the chain of
// loads from node to node.
template <typename Keys, typename Visit>
void forEachPart(Node*& root, const Keys& keys, std::uint32_t count, Span* waiting, Visit&& visit) {
  std::size_t waitingCount = 0;
  Span span{&root, 0, count, kMinValue, 0, 0};
  for (;;) {
    Node* const node = *span.link;
    if (node == nullptr) {
      const bool lowestIsLo = valueOf(keys.key(span.begin)) == span.lo;
      visit(Part{span.link, span.begin, span.end, lowestIsLo ? span.liveLoAbove : 0, span.depth});
      if (waitingCount == 0) {
        return;
      }
      span = waiting[--waitingCount];
      continue;
    }
    // The walk goes on to one child or both; their misses overlap this
    // node's search.
    prefetch(node->left);
    prefetch(node->right);
    const std::uint32_t split = firstGoingRight(keys, span.begin, span.end, keyOf(node->value));
    const std::int32_t liveRight = liveLoBelowRightTurn(*node, span.lo, span.liveLoAbove);
    const Span left{&node->left, span.begin, split, span.lo, span.liveLoAbove, span.depth + 1};
    const Span right{&node->right, split, span.end, node->value, liveRight, span.depth + 1};
    if (split == span.end) {
      span = left;
    } else if (split == span.begin) {
      span = right;
    } else if (waitingCount < kLeftFirst || split - span.begin <= span.end - split) {
      waiting[waitingCount++] = right;
      span = left;
    } else {
      waiting[waitingCount++] = left;
      span = right;
    }
  }
}

// A subtree built from one part.
struct Subtree {
  Node* top = nullptr;
  std::uint32_t nodes = 0;
  std::uint32_t height = 0;
};

// Builds the part's values that the limit keeps into their Cartesian tree.
// The limit keeps the copies of the part's lowest value that the copies
// above leave room for, and the first three of every other value. In key
// order, each node takes the place of the spine's nodes that came after it,
// which become its left subtree, and goes below the rest. While a node is
// on the spine its right link points up the spine, and its position and
// the height of its left subtree are kept in an entry already read (the
// spine never holds more nodes than were built); the right links are set
// for good as nodes leave it. When positions ascend with the keys, every
// node goes below all the others: the tree is a right chain, built as it
// grows, with no spine to unwind; when they descend, every node goes above
// the others, which become its left subtree: a left chain. Sets
// `dupCountOfLast` when the block's last value is in the part. If an
// allocation fails, it frees what it made.
template <typename Keys>
Subtree buildPart(const Keys& keys, const Part& part, std::uint32_t lastPos, std::int32_t& dupCountOfLast) {
  constexpr Positions positions = Keys::kPositions;
  Subtree built;
  Node* top = nullptr;  // the spine's deepest node
  std::uint32_t spineHeight = 0;
  Node** chainEnd = &built.top;
  // Pops the spine down to `keep` nodes; the popped ones become a right chain
  // from its topmost, which is returned with its height.
  const auto popTo = [&](std::uint32_t keep) noexcept {
    Subtree popped;
    for (; spineHeight > keep; --spineHeight) {
      Node* const node = top;
      top = node->right;
      node->right = popped.top;
      popped.top = node;
      if constexpr (positions == Positions::kAny) {
        popped.height = 1 + std::max(popped.height, keys.spineStore(part.begin)[spineHeight - 1].key);
      }
    }
    return popped;
  };
  std::int32_t live = part.liveAbove;
  std::uint32_t previousKey = keys.key(part.begin);
  for (std::uint32_t i = part.begin; i != part.end; ++i) {
    // Read before the spine may take its entry.
    const Entry entry{keys.key(i), keys.pos(i)};
    if (entry.key != previousKey) {
      live = 0;  // a value with no copy above the link
      previousKey = entry.key;
    }
    if (entry.pos == lastPos) {
      dupCountOfLast = live;
    }
    if (isFull(live)) {
      continue;
    }
    ++live;
    Node* node = nullptr;
    try {
      node = newNode(valueOf(entry.key));
    } catch (...) {
      releaseAll(positions == Positions::kAny ? popTo(0).top : built.top);
      throw;
    }
    ++built.nodes;
    if constexpr (positions == Positions::kAscend) {
      *chainEnd = node;
      chainEnd = &node->right;
    } else if constexpr (positions == Positions::kDescend) {
      node->left = built.top;
      built.top = node;
    } else {
      Entry* const spine = keys.spineStore(part.begin);
      std::uint32_t keep = spineHeight;
      while (keep > 0 && spine[keep - 1].pos > entry.pos) {
        --keep;
      }
      const Subtree below = popTo(keep);
      node->left = below.top;
      node->right = top;
      top = node;
      spine[spineHeight++] = {below.height, entry.pos};
    }
  }
  if constexpr (positions == Positions::kAny) {
    const Subtree whole = popTo(0);
    built.top = whole.top;
    built.height = whole.height;
  } else {
    built.height = built.nodes;  // a chain
  }
  return built;
}

// What a block's parts added to the tree.
struct Built {
  std::size_t nodes = 0;
  std::size_t deepest = 0;  // the depth of the deepest new node; the root's is 1
  std::int32_t dupCountOfLast = 0;
};

// Walks the block down the tree and builds each part as it is reached.
// Each part is linked as soon as it is built; if an allocation fails, the
// parts linked so far are taken off again, so the tree is as it was. Room
// for every link and every waiting span is made first, so that noting one
// cannot fail.
template <typename Keys>
Built buildParts(Node*& root, const Keys& keys, std::uint32_t count) {
  std::vector<Node**> linked;
  linked.reserve(count);
  const std::unique_ptr<Span[]> waiting(new Span[waitingRoom(count)]);
  Built built;
  try {
    forEachPart(root, keys, count, waiting.get(), [&](const Part& part) {
      const Subtree subtree = buildPart(keys, part, count - 1, built.dupCountOfLast);
      if (subtree.nodes != 0) {
        *part.link = subtree.top;
        linked.push_back(part.link);
        built.nodes += subtree.nodes;
        built.deepest = std::max(built.deepest, part.depth + subtree.height);
      }
    });
  } catch (...) {
    for (Node** link : linked) {
      releaseAll(*link);
      *link = nullptr;
    }
    throw;
  }
  return built;
}

}  // namespace

std::size_t fixedDupBST::insertWorkspace(std::size_t count) noexcept {
  // At most two arrays of the block's size live at once: the entries and the
  // radix sort's spare while they are sorted (the spare is freed with the
  // sort), then the entries and a link noted for each part while the parts
  // are built. Beside them, the radix sort's counts and the spans that wait
  // in the walk.
  const std::size_t perValue = std::max(2 * sizeof(Entry), sizeof(Entry) + sizeof(Node**));
  return count * perValue + sizeof(RadixCounts) + waitingRoom(count) * sizeof(Span);
}

void fixedDupBST::insertBlock(const std::int32_t* first, std::size_t count) {
  const auto size = static_cast<std::uint32_t>(count);
  const Plan plan = planOf(first, size);
  Built built;
  switch (plan) {
    case Plan::kInOrder:
      built = buildParts(root, KeysInOrder{first}, size);
      break;
    case Plan::kReversed:
      built = buildParts(root, KeysInReverse{first, size - 1}, size);
      break;
    case Plan::kReversedWithRepeats:
    case Plan::kFewOutOfPlace:
    case Plan::kSort: {
      const std::unique_ptr<Entry[]> entries = sortedEntries(first, size, plan);
      built = buildParts(root, SortedKeys{entries.get()}, size);
      break;
    }
  }
  commit(built.nodes, built.deepest, built.dupCountOfLast);
}
