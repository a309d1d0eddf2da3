// The index of checkpoints (descent.h): where each single descent starts,
// and the checkpoints that new nodes call for.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "descent.h"
#include "fixedDupBST.h"
#include "rule.h"
#include "work_count.h"

bool fixedDupBST::Index::wanted(std::size_t height, std::size_t nodes) noexcept {
  if (height <= kReach) {
    return false;
  }
  std::size_t bits = 0;
  for (std::size_t rest = nodes; rest != 0; rest >>= 1) {
    ++bits;
  }
  return height > 3 * bits + 16;
}

struct fixedDupBST::Index::Arena::Block {
  Block* older;
  alignas(kAlign) unsigned char bytes[kBlock];
};

fixedDupBST::Index::Arena::~Arena() {
  while (newest != nullptr) {
    Block* const older = newest->older;
    delete newest;
    newest = older;
  }
}

void* fixedDupBST::Index::Arena::allocate(std::size_t size) {
  size = (size + kAlign - 1) / kAlign * kAlign;
  if (size > kBlock) {
    throw std::bad_alloc();  // a piece or a checkpoint is far smaller
  }
  if (kBlock - used < size) {
    auto* const block = new Block;
    block->older = newest;
    newest = block;
    used = 0;
    total += sizeof(Block);
  }
  void* const at = newest->bytes + used;
  used += size;
  return at;
}

namespace {

// Fetches the nodes a few dozen steps on along the order of memory that
// the walk takes there: down a left chain made in order (a node with a
// leftRun), each node lies just before the one above it; elsewhere, just
// after.
inline void prefetchAhead(const fixedDupBST::Node* node) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  constexpr std::ptrdiff_t kAhead = 1024;  // bytes
  __builtin_prefetch(reinterpret_cast<const char*>(node) + (node->leftRun != 0 ? -kAhead : kAhead));
#else
  (void)node;
#endif
}

}  // namespace

const fixedDupBST::Checkpoint* fixedDupBST::Index::add(const Checkpoint& checkpoint) {
  // What indexBytes tells: a checkpoint for each kHalf nodes at most, each
  // with its record and up to two pieces, rounded up to the arena's
  // alignment (a map's node holds four pointers' worth beside its value);
  // beside them one block of the arena partly used, and the walk's frames.
  constexpr auto arenaRound = [](std::size_t size) {
    return (size + Arena::kAlign - 1) / Arena::kAlign * Arena::kAlign;
  };
  static_assert(kHalf == fixedDupBST::kIndexNodesPerCheckpoint,
                "indexBytes counts a checkpoint for each kHalf nodes");
  static_assert(arenaRound(sizeof(Owner)) + 2 * arenaRound(4 * sizeof(void*) + sizeof(Pieces::value_type)) <=
                    fixedDupBST::kIndexBytesPerCheckpoint,
                "indexBytes counts each checkpoint's record and pieces");
  // The pieces change: none noted stays as it was.
  recent = {};
  // The record first: if the pieces cannot be made, it is left unused.
  auto* const record = new (arena.allocate(sizeof(Owner))) Owner{checkpoint, {}};
  Checkpoint* const owner = &record->at;
  const std::int32_t lo = checkpoint.lo;
  const std::int32_t hi = checkpoint.hi;
  const auto at = pieces.lower_bound(lo);
  owner->above = at == pieces.end() || at->second.first > lo ? nullptr : at->second.owner;
  if (at == pieces.end() || at->second.first > lo) {
    pieces.emplace_hint(at, hi, Piece{lo, owner});  // no checkpoint above
  } else {
    // [first, last] holds [lo, hi]: [first, lo - 1] and [hi + 1, last], if
    // not empty, keep their owner. The new pieces are made before the old
    // one is changed, and taken off again if the second cannot be.
    const Piece old = at->second;
    const auto inner = hi < at->first ? pieces.emplace_hint(at, hi, Piece{lo, owner}) : at;
    if (lo > old.first) {
      try {
        pieces.emplace_hint(inner, lo - 1, old);
      } catch (...) {
        if (inner != at) {
          pieces.erase(inner);
        }
        throw;
      }
    }
    if (inner != at) {
      at->second.first = hi + 1;
    } else {
      at->second = Piece{lo, owner};
    }
  }
  owner->node->checkpoint = true;
  fixedDupBST_work::add(&fixedDupBST_work::Counts::checkpoints);
  // A latest below the new checkpoint now has it as its nearest; one above
  // it would have a checkpoint between, and is forgotten. Only the latest
  // of the checkpoint the new one lies below can be either.
  Checkpoint& latest = latestOf(owner->above);
  if (latest.node != nullptr) {
    if (owner->holds(latest.lo) && owner->depth <= latest.depth) {
      record->latest = latest;
      latest.node = nullptr;
    } else if (latest.holds(owner->lo) && latest.depth < owner->depth) {
      latest.node = nullptr;
    }
  }
  return owner;
}

fixedDupBST::Index::Index() {
  // A candidate stands for each waiting frame at most, and one more on the
  // path walked.
  frames.reserve(kFramesMost);
  candidates.reserve(kFramesMost + 2);
}

void fixedDupBST::Index::coverSubtree(Node* root, const Checkpoint* from, Node* top, std::size_t reach) {
  // A node kHalf below its nearest checkpoint is a candidate, made a
  // checkpoint once a node kReach below that one shows that its subtree goes
  // kHalf further down; that node is then kHalf below the new one, and a
  // candidate itself. The subtree is walked depth first: a frame waits for
  // each right child whose sibling is walked first, and holds where the walk
  // is there. Candidates stand in a stack too, those of the path walked. The
  // walk carries nodes and levels only: what a descent knows at a candidate
  // is worked out when it is made, kHalf steps down from its checkpoint.
  constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
  const auto make = [&](Candidate& candidate) {
    if (candidate.made == nullptr) {
      const Checkpoint base = candidate.from != nullptr ? *candidate.from : Checkpoint::root(root);
      candidate.made = add(base.walkDown(candidate.value, kHalf, &fixedDupBST_work::Counts::indexed));
    }
  };
  frames.clear();
  candidates.clear();
  if (reach > kHalf) {
    candidates.push_back({from, top->value, nullptr});  // above `top`
  }
  frames.push_back({top, reach, reach > kHalf ? 0 : kNone, candidates.size()});
  while (!frames.empty()) {
    Frame walk = frames.back();
    frames.pop_back();
    candidates.resize(walk.candidates);
    for (;;) {
      fixedDupBST::Node& node = *walk.node;
      fixedDupBST_work::add(&fixedDupBST_work::Counts::indexed);
      // A mark left by an index given up goes: an index is made anew by a
      // walk over the whole tree. (Candidates lie above, marked when made.)
      if (node.checkpoint) {
        node.checkpoint = false;
      }
      if (walk.reach == kReach) {
        make(candidates[walk.candidate]);
        walk.reach = kHalf;
      }
      if (walk.reach == kHalf) {
        // Kept in place of the candidate before it when no waiting frame
        // needs that one, so that a chain keeps one, not one every kHalf
        // levels.
        const Checkpoint* const nearest = walk.candidate == kNone ? from : candidates[walk.candidate].made;
        const bool waitedFor = !frames.empty() && frames.back().candidates > walk.candidate;
        if (walk.candidate != kNone && walk.candidate + 1 == candidates.size() && !waitedFor) {
          candidates[walk.candidate] = {nearest, node.value, nullptr};
        } else {
          candidates.push_back({nearest, node.value, nullptr});
          walk.candidate = candidates.size() - 1;
        }
      }
      // The nodes of a part were allocated one after another, mostly in
      // the order of a chain's walk, up or down: those a few steps on are
      // fetched now. Only a hint, right or wrong.
      prefetchAhead(&node);
      ++walk.reach;
      if (node.left != nullptr && node.right != nullptr) {
        // A leaf beside a subtree is seen at once, so that a chain with a
        // leaf at each node leaves no frame waiting; the frames wait for
        // subtrees only, and past kFramesMost the index is given up.
        const bool leftLeaf = node.left->left == nullptr && node.left->right == nullptr;
        fixedDupBST::Node* const aside = leftLeaf ? node.left : node.right;
        walk.node = leftLeaf ? node.right : node.left;
        if (aside->left == nullptr && aside->right == nullptr) {
          if (walk.reach == kReach) {
            make(candidates[walk.candidate]);
          }
        } else {
          if (frames.size() == kFramesMost) {
            throw std::bad_alloc();
          }
          frames.push_back({aside, walk.reach, walk.candidate, candidates.size()});
        }
      } else if (node.left != nullptr) {
        walk.node = node.left;
      } else if (node.right != nullptr) {
        walk.node = node.right;
      } else {
        break;
      }
    }
  }
}

const fixedDupBST::Checkpoint* fixedDupBST::Index::deepestHoldingNoted(std::int32_t value) noexcept {
  if (const Found* const found = recentHolding(value)) {
    if (found != recent.data()) {
      std::swap(recent[0], recent[1]);
    }
    return recent[0].owner;
  }
  const auto at = pieces.lower_bound(value);
  if (at == pieces.end() || at->second.first > value) {
    return nullptr;
  }
  recent[1] = recent[0];
  recent[0] = {at->second.first, at->first, at->second.owner};
  return at->second.owner;
}

// Only with an index: without one, every descent starts at the root, and
// the calls below say so before they call.
fixedDupBST::Start fixedDupBST::startBelow(const Checkpoint* deepest, std::int32_t value) const noexcept {
  // The latest below the deepest checkpoint on the value's way lies as
  // deep as any checkpoint there, when the value's way passes it too.
  const Checkpoint& latest = state.index->latestBelow(deepest);
  if (latest.node != nullptr && latest.holds(value)) {
    return {latest, deepest, latest.depth - (deepest != nullptr ? deepest->depth : 0)};
  }
  if (deepest != nullptr) {
    return {*deepest, deepest, 0};
  }
  return Start::atRoot(state.root);
}

fixedDupBST::Start fixedDupBST::startOf(std::int32_t value) const noexcept {
  if (state.index == nullptr) {
    return Start::atRoot(state.root);
  }
  return startBelow(state.index->deepestHolding(value), value);
}

fixedDupBST::Start fixedDupBST::startToChange(std::int32_t value) noexcept {
  if (state.index == nullptr) {
    return Start::atRoot(state.root);
  }
  return startBelow(state.index->deepestHoldingNoted(value), value);
}

std::size_t fixedDupBST::indexHeld() const noexcept {
  if (state.index == nullptr) {
    return 0;
  }
  return sizeof(Index) + state.index->bytes();
}

void fixedDupBST::dropIndex() noexcept {
  delete state.index;
  state.index = nullptr;
  state.indexDueAt = 2 * state.nodeCount;
}

void fixedDupBST::makeIndex() noexcept {
  if (state.nodeCount < state.indexDueAt || !Index::wanted(state.height, state.nodeCount)) {
    return;
  }
  try {
    state.index = new Index;
    state.index->coverSubtree(state.root, nullptr, state.root, 0);
  } catch (const std::bad_alloc&) {
    dropIndex();
  }
}

void fixedDupBST::indexParts(Node** const* links, std::size_t count) noexcept {
  if (state.index == nullptr) {
    makeIndex();
    return;
  }
  try {
    for (std::size_t i = 0; i != count; ++i) {
      // Only the parts noted as reaching far enough below a checkpoint call
      // for any. The part's top is found as its own value's descent finds
      // it, from the deepest checkpoint above it: the checkpoints made in
      // parts before lie beside it, not above.
      const auto noted = reinterpret_cast<std::uintptr_t>(links[i]);
      if ((noted & 1U) == 0) {
        continue;
      }
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the link noted, its low bit cleared
      Node* const top = *reinterpret_cast<Node**>(noted & ~std::uintptr_t{1});
      const Checkpoint* const from = state.index->deepestHolding(top->value);
      const Node* at = from != nullptr ? from->node : state.root;
      std::size_t reach = 0;
      for (; at != top; at = fixedDupBST_rule::childToward(*at, top->value)) {
        fixedDupBST_work::add(&fixedDupBST_work::Counts::indexed);
        ++reach;
      }
      state.index->coverSubtree(state.root, from, top, reach);
    }
  } catch (const std::bad_alloc&) {
    dropIndex();
  }
}

void fixedDupBST::insertedAt(const Checkpoint& fresh, const Checkpoint* from, std::size_t reach) noexcept {
  assert(reach <= Index::kReach && "no node lies kReach below its nearest checkpoint");
  try {
    if (reach == Index::kReach) {
      // Its ancestor kHalf below `from` is the checkpoint it calls for.
      const Checkpoint base = from != nullptr ? *from : Checkpoint::root(state.root);
      from = state.index->add(base.walkDown(fresh.node->value, Index::kHalf));
    }
    state.index->setLatestBelow(from, fresh);
  } catch (const std::bad_alloc&) {
    dropIndex();
  }
}
