// The in-order walk behind begin() and end(), with no recursion: the nodes
// still to come whose left subtree is being walked stand in a stack of
// frames that the copies of an iterator share. A frame holds its node and
// the frame below it; it is held by each copy whose top it is and by each
// frame above it, and freed for reuse when none holds it. So a copy costs a
// count, and each copy pushes and pops frames of its own without touching
// what the others see.
#include <cassert>
#include <cstddef>
#include <memory>
#include <vector>

#include "fixedDupBST.h"
#include "work_count.h"

struct fixedDupBST::const_iterator::Walk : Shared {
  struct Frame {
    const Node* node;
    std::size_t below;  // kNoFrame at the bottom, or the next free frame
    std::size_t holders;
  };
  std::size_t spare = kNoFrame;
  std::vector<Frame> frames;

  // A frame for `pending` on top of `below`, whose holding passes to it. May
  // throw std::bad_alloc when no frame is free and no room can be made.
  std::size_t push(const Node* pending, std::size_t below) {
    std::size_t at = spare;
    if (at != kNoFrame) {
      spare = frames[at].below;
      frames[at] = {pending, below, 1};
    } else {
      at = frames.size();
      frames.push_back({pending, below, 1});
    }
    return at;
  }
  // Lets go of `at` for one holder; a frame no longer held is freed, and
  // lets go of the frame below it in turn.
  void release(std::size_t at) noexcept {
    while (at != kNoFrame && --frames[at].holders == 0) {
      const std::size_t below = frames[at].below;
      frames[at].below = spare;
      spare = at;
      at = below;
    }
  }
};

fixedDupBST::const_iterator fixedDupBST::begin() const {
  const_iterator first;
  if (state.root == nullptr) {
    return first;
  }
  auto walk = std::make_unique<const_iterator::Walk>();
  walk->owners = 1;
  // A single walk never holds more frames than a path has levels, so it
  // never grows them, and only this can fail.
  walk->frames.reserve(state.height);
  std::size_t top = const_iterator::kNoFrame;
  const Node* node = state.root;
  for (; node->left != nullptr; node = node->left) {
    fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
    top = walk->push(node, top);
  }
  assert(walk->frames.size() < state.height && "the height counts every level");
  first.node = node;
  first.walk = walk.release();
  first.top = top;
  return first;
}

void fixedDupBST::const_iterator::holdTop() const noexcept {
  ++static_cast<Walk*>(walk)->frames[top].holders;
}

void fixedDupBST::const_iterator::leave() noexcept {
  auto* const shared = static_cast<Walk*>(walk);
  if (--shared->owners == 0) {
    delete shared;
    return;
  }
  shared->release(top);
}

// In order: down the right subtree's left edge, or up to the nearest node
// still to come.
void fixedDupBST::const_iterator::step() {
  auto* const shared = static_cast<Walk*>(walk);
  if (const Node* next = node->right; next != nullptr) {
    // A throw leaves this copy as it was: the frames pushed so far are let
    // go again.
    const std::size_t before = top;
    std::size_t pushed = top;
    try {
      for (; next->left != nullptr; next = next->left) {
        fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
        pushed = shared->push(next, pushed);
      }
    } catch (...) {
      if (pushed != before) {
        if (before != kNoFrame) {
          ++shared->frames[before].holders;  // kept by this copy, as before the step
        }
        shared->release(pushed);
      }
      throw;
    }
    fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
    node = next;
    top = pushed;
  } else if (top != kNoFrame) {
    fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
    Walk::Frame& frame = shared->frames[top];
    node = frame.node;
    const std::size_t below = frame.below;
    if (below != kNoFrame) {
      ++shared->frames[below].holders;  // now held by this copy too
    }
    shared->release(top);
    top = below;
  } else {
    node = nullptr;
  }
}
