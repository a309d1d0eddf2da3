// The rule that every path through the tree shares: which copies count
// toward the limit, and which way a value's descent goes; and the making and
// freeing of nodes. Internal to the tree's own sources.
#ifndef FIXEDDUPBST_RULE_H
#define FIXEDDUPBST_RULE_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "fixedDupBST.h"

namespace fixedDupBST_rule {

using Node = fixedDupBST::Node;

// The most nodes a slab holds (nodes.cpp).
constexpr std::size_t kSlabMost = 8192;

// Live copies of one value that the tree keeps.
constexpr std::int32_t kLiveLimit = 3;

// A copy of `value` that counts toward its limit.
inline bool isLiveCopy(const Node& node, std::int32_t value) noexcept {
  return node.value == value && !node.deleted;
}

// Equal values go right, so the copies of a value lie on its descent, the
// earlier above the later.
inline bool goesRight(std::int32_t value, const Node& node) noexcept { return value >= node.value; }

// The child that the descent of `value` takes at `node`, chosen without a
// branch. Which of the two ways to step is faster depends on the walk: on
// scattered values a branch mispredicts half the time, while down a chain it
// is always right and lets the processor fetch the next node before the
// comparison is done, which a choice without a branch has to wait for. The
// lookups (search, count, deleteValue) step by this; the insert's descent
// steps by a branch, since single
// inserts that walk from the root are mostly the strays of nearly sorted
// input walking a chain (measured: childToward there made nearly sorted
// and mostly ascending single inserts a fifth slower, random ones no
// faster at 10^6 values).
inline Node* childToward(const Node& node, std::int32_t value) noexcept {
  const auto left = reinterpret_cast<std::uintptr_t>(node.left);
  const auto right = reinterpret_cast<std::uintptr_t>(node.right);
  const std::uintptr_t takeRight = std::uintptr_t{0} - static_cast<std::uintptr_t>(goesRight(value, node));
  // NOLINTNEXTLINE(performance-no-int-to-ptr): one of the two pointers, intact
  return reinterpret_cast<Node*>((left & ~takeRight) | (right & takeRight));
}

// Whether a value with `live` copies on its descent is refused.
inline bool isFull(std::int32_t live) noexcept { return live >= kLiveLimit; }

}  // namespace fixedDupBST_rule

// A slab of nodes: its header, then room for `capacity` of them, made in
// order from the first.
struct fixedDupBST::Slab {
  Slab* older;
  std::size_t capacity;
  Node* nodes() noexcept { return reinterpret_cast<Node*>(this + 1); }
};

// A new node, unlinked, above `left`; its leftRun told by its left chain.
// std::bad_alloc when no slab can be made, and then nothing has changed.
inline fixedDupBST::Node* fixedDupBST::newNode(std::int32_t value, Node* left) {
  if (state.slabRoom == 0) {
    addSlab();
  }
  Node* const at = state.slabs->nodes() + (state.slabs->capacity - state.slabRoom);
  --state.slabRoom;
  // A run never leaves its slab, so it always fits.
  static_assert(fixedDupBST_rule::kSlabMost - 1 <= UINT16_MAX, "a slab's longest run fits a leftRun");
  const auto run =
      static_cast<std::uint16_t>(left != nullptr && justBefore(left, at) ? left->leftRun + 1 : 0);
  return new (at) Node{left, nullptr, false, false, run, value};
}

#endif  // FIXEDDUPBST_RULE_H
