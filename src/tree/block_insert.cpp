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
// path does; the block's own copies come in order of position.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "fixedDupBST.h"
#include "rule.h"

namespace {

using fixedDupBST_rule::kLiveLimit;
using fixedDupBST_rule::kMinValue;
using fixedDupBST_rule::newNode;

// A value of the block and its position there. Keys order as values do.
struct Entry {
  std::uint32_t key;
  std::uint32_t pos;
};

// The position of a value that the limit refuses.
constexpr std::uint32_t kRefused = UINT32_MAX;

inline std::uint32_t keyOf(std::int32_t value) noexcept {
  return static_cast<std::uint32_t>(value) ^ std::uint32_t{0x80000000};
}
inline std::int32_t valueOf(std::uint32_t key) noexcept {
  return static_cast<std::int32_t>(key ^ std::uint32_t{0x80000000});
}

// The block in key order, equal values in the order they came: a stable LSD
// radix sort, a byte per pass. A pass whose byte is the same in every value
// is skipped, and a block already in order is not sorted at all.
std::unique_ptr<Entry[]> sortedEntries(const std::int32_t* values, std::uint32_t count) {
  constexpr int kPasses = 4;
  constexpr std::size_t kDigits = 256;
  std::unique_ptr<Entry[]> entries(new Entry[count]);
  std::array<std::array<std::uint32_t, kDigits>, kPasses> counts{};
  bool ordered = true;
  std::uint32_t previous = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t key = keyOf(values[i]);
    entries[i] = {key, i};
    ordered = ordered && key >= previous;
    previous = key;
    for (int pass = 0; pass < kPasses; ++pass) {
      ++counts[pass][(key >> (8 * pass)) & (kDigits - 1)];
    }
  }
  if (ordered) {
    return entries;
  }
  std::unique_ptr<Entry[]> spare(new Entry[count]);
  Entry* from = entries.get();
  Entry* to = spare.get();
  for (int pass = 0; pass < kPasses; ++pass) {
    const int shift = 8 * pass;
    auto& next = counts[pass];
    if (next[(from[0].key >> shift) & (kDigits - 1)] == count) {
      continue;  // one digit for all: the pass would change nothing
    }
    std::uint32_t sum = 0;
    for (auto& digit : next) {
      sum += std::exchange(digit, sum);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      to[next[(from[i].key >> shift) & (kDigits - 1)]++] = from[i];
    }
    std::swap(from, to);
  }
  return from == entries.get() ? std::move(entries) : std::move(spare);
}

// What reaches one empty link of the tree: entries [begin, end), the live
// copies of the lowest of their values that stand above the link, and the
// depth the part's root will have.
struct Part {
  Node** link;
  std::uint32_t begin;
  std::uint32_t end;
  std::int32_t liveAbove;
  std::size_t depth;
};

// Splits the sorted entries down the tree and hands `visit` each part, in
// an order fixed by the tree and the entries alone, so that two walks over
// the same tree meet the same parts. At each node the values below it go
// left, the rest right; each side is found by a binary search.
template <typename Visit>
void forEachPart(Node*& root, const Entry* entries, std::uint32_t count, Visit&& visit) {
  // A range on its way down: the link it descends through, the bound set by
  // its last right turn (no value of it is below lo), and the live copies of
  // lo met on the way, which are the only copies above the link that any of
  // its values can have.
  struct Span {
    Node** link;
    std::uint32_t begin;
    std::uint32_t end;
    std::int32_t lo;
    std::int32_t liveLoAbove;
    std::size_t depth;
  };
  // The larger side of a split waits while the smaller one is walked, so
  // each waiting span holds at most half of the entries of the one below
  // it: with fewer than 2^32 entries, never more than 32 wait, whatever the
  // tree's height. No allocation, so the walk cannot fail.
  std::array<Span, 32> waiting;
  std::size_t waitingCount = 0;
  Span span{&root, 0, count, kMinValue, 0, 0};
  for (;;) {
    Node* const node = *span.link;
    if (node == nullptr) {
      const bool lowestIsLo = valueOf(entries[span.begin].key) == span.lo;
      visit(Part{span.link, span.begin, span.end, lowestIsLo ? span.liveLoAbove : 0, span.depth});
      if (waitingCount == 0) {
        return;
      }
      span = waiting[--waitingCount];
      continue;
    }
    const std::uint32_t key = keyOf(node->value);
    const std::uint32_t split =
        static_cast<std::uint32_t>(std::partition_point(entries + span.begin, entries + span.end,
                                                        [&](const Entry& e) { return e.key < key; }) -
                                   entries);
    const std::int32_t liveRight = (node->value == span.lo ? span.liveLoAbove : 0) + (node->deleted ? 0 : 1);
    const Span left{&node->left, span.begin, split, span.lo, span.liveLoAbove, span.depth + 1};
    const Span right{&node->right, split, span.end, node->value, liveRight, span.depth + 1};
    if (split == span.end) {
      span = left;
    } else if (split == span.begin) {
      span = right;
    } else if (split - span.begin <= span.end - split) {
      waiting[waitingCount++] = right;
      span = left;
    } else {
      waiting[waitingCount++] = left;
      span = right;
    }
  }
}

// Marks the part's values that the limit refuses: copies of its lowest value
// beyond the room that the copies above leave, and of every other value
// beyond the third. Returns how many are kept; sets `dupCountOfLast` when the
// block's last value is among them.
std::uint32_t refuseOverLimit(Entry* entries, const Part& part, std::uint32_t lastPos,
                              std::int32_t& dupCountOfLast) noexcept {
  std::uint32_t kept = 0;
  std::int32_t live = part.liveAbove;
  for (std::uint32_t i = part.begin; i != part.end; ++i) {
    if (i != part.begin && entries[i].key != entries[i - 1].key) {
      live = 0;  // a value that has no copy above the link
    }
    if (entries[i].pos == lastPos) {
      dupCountOfLast = live;
    }
    if (live < kLiveLimit) {
      ++live;
      ++kept;
    } else {
      entries[i].pos = kRefused;
    }
  }
  return kept;
}

// The nodes of every kept entry, allocated before any is linked, so that a
// failed allocation leaves the tree as it was. They come out of the
// allocator in key order, so that the dump and the release later walk
// through memory almost in sequence.
class FreshNodes {
 public:
  FreshNodes(const Entry* entries, std::uint32_t count) : nodes_(new Node*[count]) {
    try {
      for (; made_ < count; ++made_) {
        nodes_[made_] = entries[made_].pos == kRefused ? nullptr : newNode(valueOf(entries[made_].key));
      }
    } catch (...) {
      release();  // no destructor runs for an object not yet made
      throw;
    }
  }
  ~FreshNodes() { release(); }
  FreshNodes(const FreshNodes&) = delete;
  FreshNodes& operator=(const FreshNodes&) = delete;

  Node* operator[](std::uint32_t i) const noexcept { return nodes_[i]; }
  // The nodes now belong to the tree.
  void linked() noexcept { made_ = 0; }

 private:
  void release() noexcept {
    while (made_ > 0) {
      delete nodes_[--made_];
    }
  }

  std::unique_ptr<Node*[]> nodes_;  // indexed like the entries; null where refused
  std::uint32_t made_ = 0;
};

// Builds the part's kept values into their Cartesian tree and hangs it on
// the part's link. In key order, each node takes the place of the spine's
// nodes that came after it, which become its left subtree, and hangs to the
// right of the rest. The spine is kept as entry indices in the keys of the
// part's entries already built: it never holds more than were built, and
// no later step reads those keys.
void buildPart(Entry* entries, const FreshNodes& nodes, const Part& part) noexcept {
  const auto spineAt = [&](std::uint32_t k) -> std::uint32_t& { return entries[part.begin + k].key; };
  std::uint32_t height = 0;
  for (std::uint32_t i = part.begin; i != part.end; ++i) {
    const std::uint32_t pos = entries[i].pos;
    if (pos == kRefused) {
      continue;
    }
    Node* const node = nodes[i];
    Node* below = nullptr;
    for (; height > 0 && entries[spineAt(height - 1)].pos > pos; --height) {
      below = nodes[spineAt(height - 1)];
    }
    node->left = below;
    if (height > 0) {
      nodes[spineAt(height - 1)]->right = node;
    }
    spineAt(height++) = i;
  }
  if (height > 0) {
    *part.link = nodes[spineAt(0)];
  }
}

}  // namespace

void fixedDupBST::insertBlock(const std::int32_t* first, std::size_t count) {
  const auto size = static_cast<std::uint32_t>(count);
  const std::uint32_t lastPos = size - 1;
  const std::unique_ptr<Entry[]> entries = sortedEntries(first, size);

  // First walk: what the limit refuses, and how deep the new nodes reach.
  std::size_t kept = 0;
  std::size_t deepest = 0;
  std::int32_t dupCountOfLast = 0;
  forEachPart(root, entries.get(), size, [&](const Part& part) {
    const std::uint32_t partKept = refuseOverLimit(entries.get(), part, lastPos, dupCountOfLast);
    kept += partKept;
    deepest = std::max(deepest, part.depth + partKept);
  });

  FreshNodes nodes(entries.get(), size);

  // Second walk, over the same parts: link them. Nothing here can fail.
  forEachPart(root, entries.get(), size, [&](const Part& part) { buildPart(entries.get(), nodes, part); });
  nodes.linked();
  nodeCount += kept;
  height = std::max(height, deepest);
  dupCount = dupCountOfLast;
  path.clear();  // its entries may now have children below them that it does not know
}
