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
// copies above the link, and the walk down counts them, as a single
// insert's descent does; the block's own copies come in order of position.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "block_sort.h"
#include "descent.h"
#include "fixedDupBST.h"
#include "rule.h"
#include "work_count.h"

namespace {

using fixedDupBST_block::Entry;
using fixedDupBST_block::keyOf;
using fixedDupBST_block::Plan;
using fixedDupBST_block::valueOf;
using fixedDupBST_rule::isFull;
using fixedDupBST_rule::Node;

// A hint that `address` will be read soon; nothing where it is not known.
inline void prefetch(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// The spine's nodes were made in key order, the higher ones first, so a
// pop that goes far up it reaches nodes made long before, at lower
// addresses, one after another: those some way below `above` (the node
// above the spine's deepest) are fetched for the links a pop writes. Only a
// hint: the address is never read.
inline void prefetchSpineAbove(const Node* above) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  constexpr std::uintptr_t kBehind = 48 * sizeof(Node);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a hint; the address may lie outside any object
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(above) - kBehind), 1);
#else
  (void)above;
#endif
}

// The walk stays a function of its own: inlined into insertBlock, it left
// the build of a part, which it calls, some 5% more instructions.
#if defined(__GNUC__) || defined(__clang__)
#define BLOCK_WALK_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define BLOCK_WALK_NOINLINE __declspec(noinline)
#else
#define BLOCK_WALK_NOINLINE
#endif

// How positions run in key order: when they only rise, or only fall, the
// build takes a short way.
enum class Positions { kAny, kAscend, kDescend };

// One level of the spine while a part is built: its node's position, and
// the height of the subtree left of it.
struct SpineLevel {
  std::uint32_t pos;
  std::uint32_t leftHeight;
};

// The spine's levels, kept in the entries that the build has already read:
// the spine never holds more nodes than that. Each level is copied in and
// out whole, so that the entries' memory is never read as another type.
class Spine {
 public:
  explicit Spine(Entry* store) noexcept : levels(store) {}
  SpineLevel operator[](std::uint32_t at) const noexcept {
    SpineLevel level{};
    std::memcpy(&level, levels + at, sizeof level);
    return level;
  }
  void put(std::uint32_t at, SpineLevel level) noexcept { std::memcpy(levels + at, &level, sizeof level); }

 private:
  static_assert(sizeof(SpineLevel) == sizeof(Entry) && std::is_trivially_copyable_v<Entry>,
                "a level takes an entry's place");
  Entry* levels;
};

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
  Spine spineFrom(std::uint32_t begin) const noexcept { return Spine(entries + begin); }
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

// Whether the view gives the keys in order and equal ones in the order of
// their positions, as every plan must: the walk and the build rely on it.
template <typename Keys>
[[maybe_unused]] bool inKeyOrder(const Keys& keys, std::uint32_t count) noexcept {
  for (std::uint32_t i = 1; i < count; ++i) {
    if (keys.key(i - 1) > keys.key(i) || (keys.key(i - 1) == keys.key(i) && keys.pos(i - 1) > keys.pos(i))) {
      return false;
    }
  }
  return true;
}

// The first of keys [begin, end) that goes right at a node holding `key`
// (equal values go right, so: the first at least `key`), or end. It costs
// about three times the logarithm of the smaller side, not of the span:
// probes from both ends at distances 1, 3, 7, ... until one crosses the
// answer, then a search between that probe and the last one before it.
// Down a chain most spans pass a node whole, or leave one value behind,
// and then a split costs a comparison or three, which is what makes a
// block's walk cost about a merge of the block into the tree.
template <typename Keys>
std::uint32_t firstGoingRight(const Keys& keys, std::uint32_t begin, std::uint32_t end,
                              std::uint32_t key) noexcept {
  using fixedDupBST_work::add;
  using fixedDupBST_work::Counts;
  add(&Counts::splitComparisons);
  if (keys.key(begin) >= key) {
    return begin;
  }
  add(&Counts::splitComparisons);
  if (keys.key(end - 1) < key) {
    return end;
  }
  // Below `lo` goes left, from `hi` on goes right: the answer is in (lo, hi].
  std::uint32_t lo = begin;
  std::uint32_t hi = end - 1;
  for (std::uint32_t reach = 1; reach < hi - lo; reach *= 2) {
    add(&Counts::splitComparisons);
    if (keys.key(lo + reach) >= key) {
      hi = lo + reach;
      break;
    }
    lo += reach;
    if (reach >= hi - lo) {
      break;
    }
    add(&Counts::splitComparisons);
    if (keys.key(hi - reach) < key) {
      lo = hi - reach;
      break;
    }
    hi -= reach;
  }
  // Each step halves the range by a choice, not a branch, which would
  // mispredict every other step; meanwhile the keys that either choice reads
  // next are fetched, since on a large block they lie far apart. By index:
  // the keys may be made from the values as they are read.
  std::uint32_t first = lo + 1;
  for (std::uint32_t left = hi - first; left > 0;) {  // answer in [first, first + left]
    const std::uint32_t half = (left + 1) / 2;
    const std::uint32_t nextHalf = (left - half + 1) / 2;
    prefetch(keys.addressOf(first + nextHalf - 1));
    prefetch(keys.addressOf(first + half + nextHalf - 1));
    add(&Counts::splitComparisons);
    first = keys.key(first + half - 1) < key ? first + half : first;
    left -= half;
  }
  return first;
}

// What reaches one empty link of the tree: entries [begin, end), the live
// copies of the lowest of their values that stand above the link, the
// nodes above the link, and the depth of the deepest checkpoint above it
// (0 for none: the root's).
struct Part {
  Node** link;
  std::uint32_t begin;
  std::uint32_t end;
  std::int32_t liveAbove;
  std::size_t depth;
  std::size_t checkpointDepth;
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
// on the spine its right link points up the spine, and its level (its
// position and the height of its left subtree) is kept in the Spine; the
// right links are set for good as nodes leave it. When positions ascend with the keys, every
// node goes below all the others: the tree is a right chain, built as it
// grows, with no spine to unwind; when they descend, every node goes above
// the others, which become its left subtree: a left chain. Sets
// `dupCountOfLast` when the block's last value is in the part. If an
// allocation fails, the nodes it made are left unlinked, and taken back
// with the block's.
template <Positions positions, typename Keys, typename Make>
Subtree buildPartAs(const Keys& keys, const Part& part, std::uint32_t lastPos, std::int32_t& dupCountOfLast,
                    Make&& make) {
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
        popped.height = 1 + std::max(popped.height, keys.spineFrom(part.begin)[spineHeight - 1].leftHeight);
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
    // A node is made with its left child, which it lies just after on a
    // chain made in order. A throw leaves the nodes made so far unlinked,
    // to be taken back with the block's.
    if constexpr (positions == Positions::kAscend) {
      Node* const node = make(valueOf(entry.key), nullptr);
      *chainEnd = node;
      chainEnd = &node->right;
    } else if constexpr (positions == Positions::kDescend) {
      built.top = make(valueOf(entry.key), built.top);
    } else {
      Spine spine = keys.spineFrom(part.begin);
      std::uint32_t keep = spineHeight;
      while (keep > 0 && spine[keep - 1].pos > entry.pos) {
        --keep;
      }
      const Subtree below = popTo(keep);
      Node* const node = make(valueOf(entry.key), below.top);
      node->right = top;
      prefetchSpineAbove(top);
      top = node;
      spine.put(spineHeight++, {entry.pos, below.height});
    }
    ++built.nodes;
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

// How the part's positions run, when its view does not say: a part whose
// positions only rise (a sequence of an interleaved block, say) is built
// as a chain, with no spine to unwind at its end. One read of the
// positions that the build reads next anyway: the first step tells which
// of the two they can run, and the scan looks for that one alone.
template <typename Keys>
Positions positionsOf(const Keys& keys, const Part& part) noexcept {
  if (part.end - part.begin < 2) {
    return Positions::kAscend;
  }
  std::uint32_t i = part.begin + 1;
  if (keys.pos(part.begin) < keys.pos(i)) {
    while (++i < part.end && keys.pos(i - 1) < keys.pos(i)) {
    }
    return i == part.end ? Positions::kAscend : Positions::kAny;
  }
  while (++i < part.end && keys.pos(i - 1) > keys.pos(i)) {
  }
  return i == part.end ? Positions::kDescend : Positions::kAny;
}

template <typename Keys, typename Make>
Subtree buildPart(const Keys& keys, const Part& part, std::uint32_t lastPos, std::int32_t& dupCountOfLast,
                  Make&& make) {
  if constexpr (Keys::kPositions != Positions::kAny) {
    return buildPartAs<Keys::kPositions>(keys, part, lastPos, dupCountOfLast, make);
  } else {
    switch (positionsOf(keys, part)) {
      case Positions::kAscend:
        return buildPartAs<Positions::kAscend>(keys, part, lastPos, dupCountOfLast, make);
      case Positions::kDescend:
        return buildPartAs<Positions::kDescend>(keys, part, lastPos, dupCountOfLast, make);
      case Positions::kAny:
        break;
    }
    return buildPartAs<Positions::kAny>(keys, part, lastPos, dupCountOfLast, make);
  }
}

// What a block's parts added to the tree.
struct Built {
  std::size_t nodes = 0;
  std::size_t deepest = 0;  // the depth of the deepest new node; the root's is 1
  std::int32_t dupCountOfLast = 0;
};

}  // namespace

struct fixedDupBST::BlockWalk {
  // A range on its way down: the link it descends through, what the
  // descent knows there, and the depth of the deepest checkpoint it passed,
  // which the nodes tell (Node::checkpoint): so a part learns how far below
  // a checkpoint it lies with no look in the index.
  struct Span {
    Node** link;
    std::uint32_t begin;
    std::uint32_t end;
    Descent at;
    std::size_t checkpointDepth;
  };

  // What insertWorkspace tells: at most two arrays of the block's size live at
  // once, the entries and the sort's spare while they are sorted (the spare
  // is freed with the sort), then the entries and a link noted for each part
  // while the parts are built. Beside them, the sort's counts and the spans
  // that wait in the walk.
  static_assert(fixedDupBST_block::kSortBytesPerValue <= kWorkspacePerValue &&
                    sizeof(Entry) + sizeof(Node**) <= kWorkspacePerValue,
                "insertWorkspace counts every array of the block's size");
  static_assert(fixedDupBST_block::kSortFixedBytes + kWaitingMost * sizeof(Span) <= kWorkspaceFixed,
                "insertWorkspace counts the sort's counts and the waiting spans");

  // The nodes a span passes whole, since it last parted, before a
  // checkpoint it reaches makes it look for one to skip to.
  static constexpr std::size_t kPassedBeforeSkip = 8;

  // Moves the span to the deepest checkpoint below its node that holds all
  // of its values, if there is one: they all pass it on their way, and it
  // keeps what the descent knows there. So a span skips the levels of a
  // chain that none of its values stop in: a look in the index at a
  // checkpoint, once kPassedBeforeSkip nodes have gone by whole, not a step
  // for each node.
  template <typename Keys>
  static bool skipDown(Span& span, const Keys& keys, const Index& index) noexcept {
    const std::int32_t lowest = valueOf(keys.key(span.begin));
    const Checkpoint* const deeper =
        index.deepestHoldingAll(lowest, valueOf(keys.key(span.end - 1)), span.at.depth + 1);
    if (deeper == nullptr) {
      return false;
    }
    // Never written through: a checkpoint's node is never an empty link.
    span.link = const_cast<Node**>(&deeper->node);
    span.at = deeper->descentFrom(lowest);
    span.checkpointDepth = deeper->depth;
    return true;
  }

  // Splits the sorted entries down the tree from its root and hands `visit`
  // each part. At the start and at each checkpoint it reaches, a span skips
  // down as far as it can (skipDown); at each node it walks, the values
  // that go left go left, the rest right, the two told apart by
  // firstGoingRight. `waiting` has room for waitingRoom(count)
  // spans, made before the walk, so that the walk itself cannot fail. A
  // plain array with its count, not a vector: the vector's growth path,
  // though never taken, made the compiler keep the span in memory, on the
  // chain of loads from node to node.
  template <typename Keys, typename Visit>
  BLOCK_WALK_NOINLINE static void forEachPart(Node** root, const Index* index, const Keys& keys,
                                              std::uint32_t count, Span* waiting, Visit&& visit) {
    std::size_t waitingCount = 0;
    Span span{root, 0, count, Descent::fromRoot(), 0};
    if (index != nullptr) {
      skipDown(span, keys, *index);
    }
    // Nodes the span has passed whole since it last parted. A span that
    // parts every few nodes (values that fill the gaps of a chain) would
    // skip a few levels at most, for the price of a look in the index.
    std::size_t passedWhole = 0;
    for (;;) {
      Node* const node = *span.link;
      if (node == nullptr) {
        visit(Part{span.link, span.begin, span.end, span.at.liveAbove(valueOf(keys.key(span.begin))),
                   span.at.depth, span.checkpointDepth});
        if (waitingCount == 0) {
          return;
        }
        span = waiting[--waitingCount];
        passedWhole = 0;
        continue;
      }
      if (node->checkpoint) {
        span.checkpointDepth = span.at.depth;
        if (index != nullptr && passedWhole >= kPassedBeforeSkip && skipDown(span, keys, *index)) {
          passedWhole = 0;
          continue;
        }
      }
      // The walk goes on to one child or both; their misses overlap this
      // node's search.
      prefetch(node->left);
      prefetch(node->right);
      const std::uint32_t split = firstGoingRight(keys, span.begin, span.end, keyOf(node->value));
      // A side is made only when a value takes it: turnLeft needs one.
      const auto left = [&] {
        return Span{&node->left, span.begin, split, span.at.turnLeft(*node), span.checkpointDepth};
      };
      const auto right = [&] {
        return Span{&node->right, split, span.end, span.at.turnRight(*node), span.checkpointDepth};
      };
      if (split == span.end) {
        span = left();
        ++passedWhole;
      } else if (split == span.begin) {
        span = right();
        ++passedWhole;
      } else {
        passedWhole = 0;
        if (waitingCount < kLeftFirst || split - span.begin <= span.end - split) {
          waiting[waitingCount++] = right();
          span = left();
        } else {
          waiting[waitingCount++] = left();
          span = right();
        }
      }
    }
  }

  // Walks the block down the tree and builds each part as it is reached.
  // Each part is linked as soon as it is built, and its link noted in
  // `linked`; if an allocation fails, the parts linked so far are taken off
  // again (insertBlock takes their nodes back), so the tree is as it was.
  // Room for every link and every waiting span is made first, so that
  // noting one cannot fail. A part that reaches kReach levels below the
  // nearest checkpoint above it, as far as its walk tells, calls for
  // checkpoints of its own: its link is noted with its low bit set (links
  // are pointers to pointers, so that bit is free).
  static Node** noted(Node** link, const Part& part, const Subtree& subtree, const Index* index) noexcept {
    if (index == nullptr) {
      return link;
    }
    const std::size_t reach = part.depth - part.checkpointDepth;
    if (reach + subtree.height - 1 < Index::kReach) {
      return link;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the same pointer, its free low bit set
    return reinterpret_cast<Node**>(reinterpret_cast<std::uintptr_t>(link) | 1U);
  }
  static Node** linkOf(Node** noted) noexcept {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the pointer noted, its low bit cleared
    return reinterpret_cast<Node**>(reinterpret_cast<std::uintptr_t>(noted) & ~std::uintptr_t{1});
  }

  template <typename Keys>
  static Built buildParts(fixedDupBST& tree, const Keys& keys, std::uint32_t count,
                          std::vector<Node**>& linked) {
    const Index* const index = tree.state.index;
    assert(inKeyOrder(keys, count) && "the block's plan puts its keys in order");
    linked.reserve(count);
    const std::unique_ptr<Span[]> waiting(new Span[waitingRoom(count)]);
    Built built;
    try {
      forEachPart(&tree.state.root, index, keys, count, waiting.get(), [&](const Part& part) {
        const Subtree subtree =
            buildPart(keys, part, count - 1, built.dupCountOfLast,
                      [&](std::int32_t value, Node* left) { return tree.newNode(value, left); });
        if (subtree.nodes != 0) {
          *part.link = subtree.top;
          linked.push_back(noted(part.link, part, subtree, index));
          built.nodes += subtree.nodes;
          built.deepest = std::max(built.deepest, part.depth + subtree.height);
        }
      });
    } catch (...) {
      for (Node** const noted : linked) {
        *linkOf(noted) = nullptr;
      }
      linked.clear();
      throw;
    }
    return built;
  }
};

void fixedDupBST::insertBlock(const std::int32_t* first, std::size_t count) {
  const auto size = static_cast<std::uint32_t>(count);
  const Plan plan = fixedDupBST_block::planOf(first, size);
  Built built;
  std::vector<Node**> linked;
  // If the block fails, its nodes are taken back, once no link holds them.
  const NodeMark before = nodeMark();
  try {
    switch (plan) {
      case Plan::kInOrder:
        built = BlockWalk::buildParts(*this, KeysInOrder{first}, size, linked);
        break;
      case Plan::kReversed:
        built = BlockWalk::buildParts(*this, KeysInReverse{first, size - 1}, size, linked);
        break;
      case Plan::kReversedWithRepeats:
      case Plan::kFewOutOfPlace:
      case Plan::kSort: {
        const std::unique_ptr<Entry[]> entries = fixedDupBST_block::sortedEntries(first, size, plan);
        built = BlockWalk::buildParts(*this, SortedKeys{entries.get()}, size, linked);
        break;
      }
    }
  } catch (...) {
    dropNodesSince(before);
    throw;
  }
  commit(built.nodes, built.deepest, built.dupCountOfLast);
  // After the entries are freed, and with the links in no more room than
  // they need, so that the index takes no room beside the block's arrays.
  if (linked.size() <= linked.capacity() / 2) {
    try {
      std::vector<Node**>(linked.begin(), linked.end()).swap(linked);
    } catch (const std::bad_alloc&) {
      linked.clear();  // the index cannot be kept either: made anew later
      dropIndex();
    }
  }
  indexParts(linked.data(), linked.size());  // the links whose low bit is set
}
