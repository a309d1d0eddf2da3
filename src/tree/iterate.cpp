// The in-order walk behind begin() and end(), with no recursion: the nodes
// still to come whose left subtree is being walked stand in a stack of
// frames that the copies of an iterator share. A frame holds a run of
// pending nodes that lie next to each other in memory (one, or a slab's
// share of a left chain) and the frame below it; it is held by each copy
// whose top it is and by each frame above it, and freed for reuse when none
// holds it. The stack lives while a frame is in use or a copy that holds
// none keeps it for its room. A frame never changes once pushed: each copy
// counts the nodes of its top frame's run that it has still to come. So a
// copy costs a count, or nothing when it holds no frame, and each copy
// pushes and pops frames of its own without touching what the others see.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fixedDupBST.h"
#include "work_count.h"

// The push stays inlined into the step: as a call of its own, with the
// frame it pushes on passed by reference, a push took half as many
// instructions again.
#if defined(__GNUC__) || defined(__clang__)
#define ITERATE_INLINE inline __attribute__((always_inline))
#else
#define ITERATE_INLINE inline
#endif

namespace {
// The frames a stack made by a step starts with room for; it grows as a
// vector does.
constexpr std::size_t kFreshRoom = 64;
// The longest run a frame holds (far more than a slab has nodes).
constexpr std::uint32_t kRunMost = UINT32_MAX;
}  // namespace

struct fixedDupBST::const_iterator::Walk : Shared {
  std::size_t spare = kNoFrame;
  std::size_t inUse = 0;
  std::size_t used = 0;  // frames ever handed out, spare ones included
  std::size_t room = 0;
  std::unique_ptr<Frame[]> block;

  // Left uninitialized: a frame is written when it is handed out.
  explicit Walk(std::size_t capacity)
      : room(capacity), block(new Frame[capacity]) {  // NOLINT(modernize-make-unique)
    owners = 0;
    frames = block.get();
  }

  // A frame to write, spare or fresh: std::bad_alloc when none is free and
  // no room can be made. Moves `frames` when it makes room.
  std::size_t take() {
    if (spare != kNoFrame) {
      const std::size_t at = spare;
      spare = frames[at].below;
      ++inUse;
      return at;
    }
    if (used == room) {
      grow();
    }
    ++inUse;
    return used++;
  }

  // Pushes `from` and each node down its left edge that has a left child,
  // on top of `pushed`, of which `toCome` nodes are still to come, whose
  // holding passes to the first new frame. A node just before the next to
  // come of that frame joins its run instead, as one more node to come:
  // the frame itself, which other copies may share, never changes.
  // `pushed` and `toCome` follow each push, so that after a throw
  // (std::bad_alloc, when no frame is free and no room can be made) they
  // name what was pushed. Returns the node at the bottom of the edge.
  ITERATE_INLINE const Node* pushLeftEdge(const Node* from, std::size_t& pushed, std::uint32_t& toCome) {
    const Node* edge = from;
    while (edge->left != nullptr) {
      if (pushed != kNoFrame && justBefore(edge, frames[pushed].last - (toCome - 1))) {
        // Down a chain made in order, a frame a slab, not a write a level;
        // and past the links that the node's leftRun tells of in one step,
        // each to a node with a left child, the next: so a left chain that
        // a range insert made costs a read a slab, not a read a level.
        // Else each node below that joins is reached as the node one before
        // in memory, once its link says so, not through the link: so the
        // walk does not wait for each link to load before it reads the next.
        for (;;) {
          fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
          ++toCome;
          if (const std::uint32_t run = edge->leftRun; run > 1 && run - 1 < kRunMost - toCome) {
            toCome += run - 1;
            edge -= run - 1;
          }
          const Node* const left = edge->left;
          if (!justBefore(left, edge) || (edge - 1)->left == nullptr || toCome == kRunMost) {
            edge = left;
            break;
          }
          edge = edge - 1;
        }
        if (edge->left == nullptr) {
          break;
        }
      }
      const std::size_t at = take();
      frames[at] = {edge, pushed, 1, toCome};
      fixedDupBST_work::add(&fixedDupBST_work::Counts::frames);
      pushed = at;
      toCome = 1;
      fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
      edge = edge->left;
    }
    return edge;
  }
  void grow() {
    const std::size_t larger = room < kFreshRoom ? kFreshRoom : 2 * room;
    std::unique_ptr<Frame[]> moved(new Frame[larger]);  // NOLINT(modernize-make-unique)
    std::copy(frames, frames + used, moved.get());
    block = std::move(moved);
    frames = block.get();
    room = larger;
  }
  // Frees `at`, whose holding of the frame below it passes to the caller.
  std::size_t pop(std::size_t at) noexcept {
    const std::size_t below = frames[at].below;
    frames[at].below = spare;
    spare = at;
    --inUse;
    return below;
  }
  // Lets go of `at` for one holder; a frame no longer held is freed, and
  // lets go of the frame below it in turn.
  void release(std::size_t at) noexcept {
    while (at != kNoFrame && --frames[at].holders == 0) {
      at = pop(at);
    }
  }
  std::size_t indexOf(const Frame* frame) const noexcept { return static_cast<std::size_t>(frame - frames); }
  bool unused() const noexcept { return inUse == 0 && owners == 0; }

  // The two ways of stepFrom, for an iterator whose top frame is `held`
  // (null for none) with `pending` of its nodes to come: down the left edge
  // of `right`, its node's right child, or up from a node with none.
  static Place stepDown(const Node* right, Shared* walk, const Frame* held, std::uint32_t pending);
  static Place stepUp(Shared* walk, const Frame* held, std::uint32_t pending);
};

fixedDupBST::const_iterator fixedDupBST::begin() const {
  const_iterator first;
  if (state.root == nullptr) {
    return first;
  }
  // A single walk never holds more frames than a path has levels, so it
  // never grows them, and only this can fail.
  auto walk = std::make_unique<const_iterator::Walk>(state.height);
  std::size_t top = const_iterator::kNoFrame;
  std::uint32_t pending = 0;
  const Node* const node = walk->pushLeftEdge(state.root, top, pending);
  assert(walk->used < state.height && "the height counts every level");
  if (top == const_iterator::kNoFrame) {
    walk->owners = 1;  // kept for its room
  }
  first.node = node;
  first.walk = walk.release();
  first.top = top;
  first.pending = pending;
  return first;
}

void fixedDupBST::const_iterator::letGo(Shared* walk, const Frame* held) noexcept {
  auto* const shared = static_cast<Walk*>(walk);
  if (held != nullptr) {
    shared->release(shared->pop(shared->indexOf(held)));
  } else {
    --shared->owners;
  }
  if (shared->unused()) {
    delete shared;
  }
}

// Down the left edge of the node's right child `right`, pushing the nodes
// that will come after the edge's bottom.
fixedDupBST::const_iterator::Place fixedDupBST::const_iterator::Walk::stepDown(const Node* right,
                                                                               Shared* walk,
                                                                               const Frame* held,
                                                                               std::uint32_t pending) {
  const std::size_t top = held == nullptr ? kNoFrame : static_cast<Walk*>(walk)->indexOf(held);
  fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
  if (right->left == nullptr) {
    return {right, walk, top, pending};  // stepped to inline, but a step all the same
  }
  // A copy made while its source held no frame has no stack: it makes one
  // of its own, which may throw std::bad_alloc.
  std::unique_ptr<Walk> made;
  if (walk == nullptr) {
    made = std::make_unique<Walk>(kFreshRoom);
  }
  auto* const shared = made ? made.get() : static_cast<Walk*>(walk);
  // A throw leaves the iterator as it was: the frames pushed so far are
  // let go again.
  std::size_t pushed = top;
  std::uint32_t pushedPending = pending;
  const Node* bottom = nullptr;
  try {
    bottom = shared->pushLeftEdge(right, pushed, pushedPending);
  } catch (...) {
    if (pushed != top) {
      if (top != kNoFrame) {
        ++shared->frames[top].holders;  // kept by the iterator, as before the step
      }
      shared->release(pushed);
    }
    throw;
  }
  if (made) {
    return {bottom, made.release(), pushed, pushedPending};
  }
  if (top == kNoFrame) {
    --shared->owners;  // its frames keep the stack now
  }
  return {bottom, walk, pushed, pushedPending};
}

// Up to the nearest node still to come, or the end: the last of the top
// frame's run to come (the inline step takes the others, but any is
// taken here), after which the frame below is the top.
fixedDupBST::const_iterator::Place fixedDupBST::const_iterator::Walk::stepUp(Shared* walk, const Frame* held,
                                                                             std::uint32_t pending) {
  if (held == nullptr) {
    // The end: nothing more to keep.
    if (walk != nullptr) {
      letGo(walk, nullptr);
    }
    return {nullptr, nullptr, kNoFrame, 0};
  }
  fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
  auto* const shared = static_cast<Walk*>(walk);
  const std::size_t top = shared->indexOf(held);
  Frame& frame = shared->frames[top];
  if (pending > 1) {
    return {frame.last - (pending - 1), walk, top, pending - 1};
  }
  const Node* const next = frame.last;
  const std::uint32_t belowPending = frame.belowPending;
  std::size_t below = frame.below;
  if (frame.holders == 1) {
    below = shared->pop(top);  // its hold on the frame below passes to the iterator
  } else {
    --frame.holders;
    if (below != kNoFrame) {
      ++shared->frames[below].holders;
    }
  }
  if (below == kNoFrame) {
    ++shared->owners;  // kept for its room
  }
  return {next, walk, below, belowPending};
}

fixedDupBST::const_iterator::Place fixedDupBST::const_iterator::stepFrom(const Node* node, Shared* walk,
                                                                         const Frame* held,
                                                                         std::uint32_t pending) {
  if (node->right != nullptr) {
    return Walk::stepDown(node->right, walk, held, pending);
  }
  return Walk::stepUp(walk, held, pending);
}
