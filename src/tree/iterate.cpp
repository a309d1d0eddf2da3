// The in-order walk behind begin() and end(), with no recursion: the nodes
// still to come whose left subtree is being walked stand in a stack of
// frames that the copies of an iterator share. A frame holds its node and
// the frame below it; it is held by each copy whose top it is and by each
// frame above it, and freed for reuse when none holds it. The stack lives
// while a frame is in use or a copy that holds none keeps it for its room.
// So a copy costs a count, or nothing when it holds no frame, and each copy
// pushes and pops frames of its own without touching what the others see.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>

#include "fixedDupBST.h"
#include "work_count.h"

namespace {
// The frames a stack made by a step starts with room for; it grows as a
// vector does.
constexpr std::size_t kFreshRoom = 64;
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

  // Pushes `from` and each node down its left edge that has a left child,
  // on top of `pushed`, whose holding passes to the first; `pushed` follows each
  // push, so that after a throw (std::bad_alloc, when no frame is free and
  // no room can be made) it names what was pushed. Returns the node at the
  // bottom of the edge.
  const Node* pushLeftEdge(const Node* from, std::size_t& pushed) {
    const Node* edge = from;
    while (edge->left != nullptr) {
      if (spare != kNoFrame) {
        const std::size_t at = spare;
        spare = frames[at].below;
        frames[at] = {edge, pushed, 1};
        ++inUse;
        pushed = at;
        fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
        edge = edge->left;
        continue;
      }
      if (used == room) {
        grow();
      }
      // Fresh frames in one run, kept in locals: a left chain pushes one a
      // level.
      Frame* const out = frames;
      std::size_t at = used;
      std::size_t below = pushed;
      for (; at < room && edge->left != nullptr; ++at, edge = edge->left) {
        fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
        out[at] = {edge, below, 1};
        below = at;
      }
      inUse += at - used;
      used = at;
      pushed = below;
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
  const Node* const node = walk->pushLeftEdge(state.root, top);
  assert(walk->used < state.height && "the height counts every level");
  if (top == const_iterator::kNoFrame) {
    walk->owners = 1;  // kept for its room
  }
  first.node = node;
  first.walk = walk.release();
  first.top = top;
  return first;
}

// A copy made by the earlier header's inline code has counted itself an
// owner; it holds the frame instead.
void fixedDupBST::const_iterator::holdTop() const noexcept {
  --walk->owners;
  ++walk->frames[top].holders;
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

void fixedDupBST::const_iterator::leave() noexcept {
  if (top == kNoFrame) {
    letGo(walk, nullptr);
  } else if (--walk->frames[top].holders == 0) {
    letGo(walk, &walk->frames[top]);
  }
}

void fixedDupBST::const_iterator::step() {
  const Place next = stepFrom(node, walk, top == kNoFrame ? nullptr : &walk->frames[top]);
  node = next.node;
  walk = next.walk;
  top = next.top;
}

// In order: down the right subtree's left edge, or up to the nearest node
// still to come.
fixedDupBST::const_iterator::Place fixedDupBST::const_iterator::stepFrom(const Node* node, Shared* walk,
                                                                         const Frame* held) {
  const std::size_t top = held == nullptr ? kNoFrame : static_cast<Walk*>(walk)->indexOf(held);
  if (const Node* next = node->right; next != nullptr) {
    if (next->left == nullptr) {
      fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
      return {next, walk, top};
    }
    // A copy made while its source held no frame has no stack: it makes
    // one of its own, which may throw std::bad_alloc.
    std::unique_ptr<Walk> made;
    if (walk == nullptr) {
      made = std::make_unique<Walk>(kFreshRoom);
    }
    auto* const shared = made ? made.get() : static_cast<Walk*>(walk);
    // A throw leaves the iterator as it was: the frames pushed so far are
    // let go again.
    std::size_t pushed = top;
    try {
      next = shared->pushLeftEdge(next, pushed);
    } catch (...) {
      if (pushed != top) {
        if (top != kNoFrame) {
          ++shared->frames[top].holders;  // kept by the iterator, as before the step
        }
        shared->release(pushed);
      }
      throw;
    }
    fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
    if (made) {
      return {next, made.release(), pushed};
    }
    if (top == kNoFrame) {
      --shared->owners;  // its frames keep the stack now
    }
    return {next, walk, pushed};
  }
  if (top == kNoFrame) {
    // The end: nothing more to keep.
    if (walk != nullptr) {
      letGo(walk, nullptr);
    }
    return {nullptr, nullptr, kNoFrame};
  }
  fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
  auto* const shared = static_cast<Walk*>(walk);
  Frame& frame = shared->frames[top];
  const Node* const pending = frame.node;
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
  return {pending, walk, below};
}
