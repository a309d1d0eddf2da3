// What a descent knows where it has come to, and the index of checkpoints
// that lets every single operation start its descent near its end, on any
// shape. Internal to the tree's own sources.
//
// What a descent knows at a node (the values whose descent comes there, the
// nodes above it, the latest copies of its lowest value above it) never
// changes once the node is linked: nodes are never moved, and new ones only
// go below. So it can be kept for chosen nodes, the checkpoints, and a
// descent that starts at the deepest checkpoint on its way takes exactly the
// way the descent from the root takes from there on.
//
// Which nodes are checkpoints: call a node's reach the number of levels
// between it and its nearest ancestor that is a checkpoint (or the root, if
// none is). A node whose reach is kReach / 2 is a checkpoint exactly when
// its subtree goes kReach / 2 levels further down. So no node's reach is
// kReach or more, and a descent from the deepest checkpoint on its way walks
// fewer than kReach nodes. Each checkpoint has kReach / 2 nodes below it on
// a path that no other checkpoint counts, so there is at most one for each
// kReach / 2 nodes of the tree.
#ifndef FIXEDDUPBST_DESCENT_H
#define FIXEDDUPBST_DESCENT_H

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "fixedDupBST.h"
#include "work_count.h"

// What a descent knows where it has come to: the values [lo, hi] whose
// descent comes there too, the live copies of lo above it (the only copies
// above it that such a value can have), and the nodes above it. turnRight
// and turnLeft are the one rule that takes it a level down.
struct fixedDupBST::Descent {
  std::int32_t lo;
  std::int32_t hi;
  std::int32_t liveLoAbove;
  std::size_t depth;

  static constexpr Descent fromRoot() noexcept { return {INT32_MIN, INT32_MAX, 0, 0}; }
  // lo <= value <= hi in one unsigned comparison, as lo <= hi always: each
  // holds the value that led there.
  bool holds(std::int32_t value) const noexcept {
    return static_cast<std::uint32_t>(value) - static_cast<std::uint32_t>(lo) <=
           static_cast<std::uint32_t>(hi) - static_cast<std::uint32_t>(lo);
  }
  // The live copies above of a value that it holds.
  std::int32_t liveAbove(std::int32_t value) const noexcept { return value == lo ? liveLoAbove : 0; }
  // Past `at` on its right: its value is the new lo, and its copies carry on
  // when it held the old lo too.
  Descent turnRight(const Node& at) const noexcept {
    return {at.value, hi, liveAbove(at.value) + (at.deleted ? 0 : 1), depth + 1};
  }
  // Past `at` on its left, which only a value below at.value takes: no
  // underflow.
  Descent turnLeft(const Node& at) const noexcept { return {lo, at.value - 1, liveLoAbove, depth + 1}; }
};

// A checkpoint: a node, and what a descent knows on reaching it. In place of
// a count of the live copies of lo above, which deleteValue would change, it
// keeps the latest three copies of lo above, flagged or not, which never
// change: deleteValue flags the earliest live copy, so a value's flagged
// copies are always its earliest, and the live ones above a node are among
// the latest three above it.
struct fixedDupBST::Checkpoint {
  Node* node;
  std::int32_t lo;
  std::int32_t hi;
  std::size_t depth;              // nodes above it
  std::array<Node*, 3> loCopies;  // latest first; null where there are fewer
  const Checkpoint* above;        // the nearest checkpoint above, kept by the index; or null

  static Checkpoint root(Node* root) noexcept { return {root, INT32_MIN, INT32_MAX, 0, {}, nullptr}; }
  // Whether the descent of `value` comes here: lo <= value <= hi.
  bool holds(std::int32_t value) const noexcept { return Descent{lo, hi, 0, depth}.holds(value); }
  std::int32_t liveLoAbove() const noexcept {
    std::int32_t live = 0;
    for (const Node* copy : loCopies) {
      live += copy != nullptr && !copy->deleted ? 1 : 0;
    }
    return live;
  }
  // The live copies above of a value that it holds: lo's, or none. Only
  // then are lo's copies read, nodes that may lie far off.
  std::int32_t liveAbove(std::int32_t value) const noexcept { return value == lo ? liveLoAbove() : 0; }
  // What a descent knows here, for values from `lowest` up, which it holds:
  // lo's live copies above count only when `lowest` is lo, as no other
  // value has any, and are read only then.
  Descent descentFrom(std::int32_t lowest) const noexcept { return {lo, hi, liveAbove(lowest), depth}; }
  // The same for the child that the descent of `value` takes.
  Checkpoint toward(std::int32_t value) const noexcept {
    if (value < node->value) {
      return {node->left, lo, node->value - 1, depth + 1, loCopies, nullptr};
    }
    const bool sameLo = node->value == lo;
    return {node->right,
            node->value,
            hi,
            depth + 1,
            {node, sameLo ? loCopies[0] : nullptr, sameLo ? loCopies[1] : nullptr},
            nullptr};
  }
  // The same `steps` levels down the descent of `value`, which goes on at
  // least that far.
  // The nodes it passes are counted as `counted`.
  Checkpoint walkDown(
      std::int32_t value, std::size_t steps,
      std::uint64_t fixedDupBST_work::Counts::*counted = &fixedDupBST_work::Counts::visits) const noexcept {
    Checkpoint at = *this;
    for (; steps != 0; --steps) {
      fixedDupBST_work::add(counted);
      at = at.toward(value);
    }
    return at;
  }
  Checkpoint toLeft() const noexcept {
    return {node->left, lo, node->value - 1, depth + 1, loCopies, nullptr};
  }
  Checkpoint toRight() const noexcept { return toward(node->value); }
};

// Where a single descent starts: a node with what the descent knows there,
// its nearest checkpoint (itself if it is one, null for the root), and the
// levels between them.
struct fixedDupBST::Start {
  Checkpoint at;
  const Checkpoint* from;
  std::size_t reach;

  static Start atRoot(Node* root) noexcept { return {Checkpoint::root(root), nullptr, 0}; }
};

// The checkpoints, and for each value the deepest checkpoint on its descent.
// The values that a checkpoint holds form a range, and two such ranges are
// nested (one checkpoint above the other) or apart, so the deepest
// checkpoint that holds a value is told by a partition of the values into
// pieces, each with the deepest checkpoint over it. A new checkpoint's range
// lies within one piece (no checkpoint lies below it yet), which it splits
// in up to three. Nothing is ever removed, so pieces and checkpoints come
// from an arena freed with the index.
class fixedDupBST::Index {
 public:
  // No node lies kReach or more levels below its nearest checkpoint or the
  // root: the most nodes a descent from a checkpoint walks.
  static constexpr std::size_t kReach = 64;
  static constexpr std::size_t kHalf = kReach / 2;
  // The subtrees that the walk of coverSubtree lets wait at most.
  static constexpr std::size_t kFramesMost = 1024;

  // Whether a tree is deep enough for its size to want an index: taller
  // than kReach, and than three times the bits of its size and 16 more,
  // which a tree of values in random order stays below (its height is
  // about 3 log2 of its size), so that such a tree never pays for one.
  static bool wanted(std::size_t height, std::size_t nodes) noexcept;

  // Makes room for coverSubtree's stacks: std::bad_alloc.
  Index();
  Index(const Index&) = delete;
  Index& operator=(const Index&) = delete;

  // The deepest checkpoint whose node lies on the descent of `value`, or
  // null when none does.
  const Checkpoint* deepestHolding(std::int32_t value) const noexcept {
    if (const Found* const found = recentHolding(value)) {
      return found->owner;
    }
    return ownerInMap(value);
  }
  // The same, and its piece kept as the newest of the recent ones, which
  // deepestHolding reads before the map: so the calls that change the tree
  // and come back to a few pieces (a sequence in order, deletes a little
  // behind it, a value deleted and inserted again) find them in a
  // comparison or two, not a walk of the map. Only those calls note
  // pieces; a lookup only reads them, so that lookups on several threads
  // at once write nothing.
  const Checkpoint* deepestHoldingNoted(std::int32_t value) noexcept;
  // The deepest checkpoint that holds every value from `lo` to `hi`, if it
  // has at least `depth` nodes above it; else null. The climb stops at that
  // depth, so it never costs more checkpoints than it passes over. For the
  // range insert's walk, which notes no piece: it looks in the map alone.
  const Checkpoint* deepestHoldingAll(std::int32_t lo, std::int32_t hi, std::size_t depth) const noexcept {
    const Checkpoint* at = ownerInMap(lo);
    while (at != nullptr && at->depth >= depth && !at->holds(hi)) {
      at = at->above;
    }
    return at != nullptr && at->depth >= depth ? at : nullptr;
  }
  // Makes `checkpoint` one, whose node has no checkpoint below it, and
  // returns it. If memory runs out (std::bad_alloc), the index is as it was.
  const Checkpoint* add(const Checkpoint& checkpoint);
  // Below each checkpoint (and below the root, for the values that no
  // checkpoint holds), the node that the latest single insert linked with
  // that checkpoint as its nearest, or none: where the next descent there
  // starts when it comes that way too. So each of any number of sequences
  // of values in order, once a checkpoint lies on its way, goes on from its
  // last node; and copies of one value, or a value deleted and inserted
  // again, start at the last one. No checkpoint lies between a checkpoint
  // and its latest (add moves or forgets a latest that would have one).
  const Checkpoint& latestBelow(const Checkpoint* checkpoint) const noexcept {
    return checkpoint != nullptr ? ownerOf(checkpoint).latest : rootLatest;
  }
  void setLatestBelow(const Checkpoint* checkpoint, const Checkpoint& node) noexcept {
    latestOf(checkpoint) = node;
  }
  // Makes checkpoints in the subtree of `top`, which has none, that the rule
  // asks for now; `top` is `reach` levels below its nearest checkpoint
  // `from` (null: the tree's root, `root`). std::bad_alloc leaves some made.
  void coverSubtree(Node* root, const Checkpoint* from, Node* top, std::size_t reach);
  // The bytes taken beside the object itself.
  std::size_t bytes() const noexcept {
    return arena.bytes() + frames.capacity() * sizeof(Frame) + candidates.capacity() * sizeof(Candidate);
  }

 private:
  // Bump allocation from blocks freed all at once.
  class Arena {
   public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();
    void* allocate(std::size_t size);
    std::size_t bytes() const noexcept { return total; }
    // Enough for a checkpoint and a node of the pieces' map, which hold
    // pointers and sizes only.
    static constexpr std::size_t kAlign = alignof(void*) > alignof(std::size_t) ? alignof(void*)
                                                                                : alignof(std::size_t);

   private:
    static constexpr std::size_t kBlock = 64 << 10;
    struct Block;
    Block* newest = nullptr;
    std::size_t used = kBlock;
    std::size_t total = 0;
  };
  template <typename T>
  struct ArenaAllocator {
    using value_type = T;
    Arena* arena;
    explicit ArenaAllocator(Arena* from) noexcept : arena(from) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena(other.arena) {}
    T* allocate(std::size_t n) { return static_cast<T*>(arena->allocate(n * sizeof(T))); }
    void deallocate(T* /*unused*/, std::size_t /*unused*/) noexcept {}
    template <typename U>
    bool operator==(const ArenaAllocator<U>& other) const noexcept {
      return arena == other.arena;
    }
    template <typename U>
    bool operator!=(const ArenaAllocator<U>& other) const noexcept {
      return arena != other.arena;
    }
  };
  // Values [first, key] have `owner` as their deepest checkpoint.
  struct Piece {
    std::int32_t first;
    const Checkpoint* owner;  // an Owner's `at`
  };
  // A checkpoint's record: the checkpoint, and its latest (node null while
  // it has none).
  struct Owner {
    Checkpoint at;
    Checkpoint latest;
  };
  static_assert(std::is_standard_layout_v<Owner>, "an Owner is found from its checkpoint");
  // The record of a checkpoint that the index made, which the index itself
  // may change.
  static Owner& ownerOf(const Checkpoint* checkpoint) noexcept {
    return *reinterpret_cast<Owner*>(const_cast<Checkpoint*>(checkpoint));
  }
  Checkpoint& latestOf(const Checkpoint* checkpoint) noexcept {
    return checkpoint != nullptr ? ownerOf(checkpoint).latest : rootLatest;
  }
  using Pieces =
      std::map<std::int32_t, Piece, std::less<>, ArenaAllocator<std::pair<const std::int32_t, Piece>>>;
  static_assert(alignof(Pieces) <= Arena::kAlign, "the pieces' map is made in the arena");

  // A piece as noted: values [first, last] have `owner` as their deepest
  // checkpoint. Made empty, and made so again whenever a piece changes.
  struct Found {
    std::int32_t first = 1;
    std::int32_t last = 0;
    const Checkpoint* owner = nullptr;
    bool holds(std::int32_t value) const noexcept { return first <= value && value <= last; }
  };
  std::array<Found, 2> recent{};  // newest first
  const Found* recentHolding(std::int32_t value) const noexcept {
    for (const Found& found : recent) {
      if (found.holds(value)) {
        assert(found.owner->holds(value) && "a piece lies within its checkpoint's values");
        return &found;
      }
    }
    return nullptr;
  }

  Arena arena;  // first: it holds the pieces and is made before them
  // Made in the arena and never destroyed: its nodes and itself are freed
  // with the arena's blocks, which spares a walk over every node (a map's
  // destructor visits each, though the arena frees none of them).
  Pieces& pieces = *new (arena.allocate(sizeof(Pieces)))
                       Pieces(ArenaAllocator<std::pair<const std::int32_t, Piece>>(&arena));
  // The owner of the piece that holds `value`, found in the map, or null.
  // Written out, not through a shared test of the piece: that way the
  // range insert's walk, which inlines it, took 0.4% more instructions.
  const Checkpoint* ownerInMap(std::int32_t value) const noexcept {
    const auto at = pieces.lower_bound(value);
    return at == pieces.end() || at->second.first > value ? nullptr : at->second.owner;
  }
  // coverSubtree's stacks, made with the index and kept, so that a walk
  // over a small part allocates nothing.
  // A candidate: the node kHalf below `from` (null: the root) on the way
  // to `value`, and the checkpoint made of it, once made. Only then is
  // what a descent knows there worked out, by walking down to it again.
  struct Candidate {
    const Checkpoint* from;
    std::int32_t value;
    const Checkpoint* made;
  };
  struct Frame {
    Node* node;
    std::size_t reach;
    std::size_t candidate;   // none while reach < kHalf
    std::size_t candidates;  // how many stood when the frame was made
  };
  std::vector<Candidate> candidates;
  std::vector<Frame> frames;
  Checkpoint rootLatest{};
};

#endif  // FIXEDDUPBST_DESCENT_H
