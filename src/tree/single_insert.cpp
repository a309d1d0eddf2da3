// The single insert: one plain descent, from the root or from a cursor.
//
// Values that come in order (ascending, descending, or closing in from both
// sides) each hang below the node linked just before, so a descent from the
// root would walk the whole chain every time. A cursor keeps such a node
// with the values whose descent passes through it: a value among them takes
// exactly the plain descent's way from there on. Its copies above the
// cursor can only be copies of lo, the value of the latest right turn, and
// they lie between the topmost node holding lo and the cursor: a copy of lo
// counts them afresh on its way down, reading each flag as it is now.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "fixedDupBST.h"
#include "rule.h"

namespace {

using fixedDupBST_rule::childToward;
using fixedDupBST_rule::goesRight;
using fixedDupBST_rule::isFull;
using fixedDupBST_rule::isLiveCopy;
using fixedDupBST_rule::kMaxValue;
using fixedDupBST_rule::kMinValue;
using fixedDupBST_rule::newNode;

// Whether a node at `depth` in a tree of `nodes` lies deep: more than eight
// levels past twice the bits of `nodes`, about the height of a balanced
// tree. A walk from the root that deep is worth not walking again. One
// shift, not a count of the bits: it runs on every insert from the root.
bool isDeep(std::size_t depth, std::size_t nodes) noexcept {
  constexpr std::size_t kSlack = 8;
  if (depth <= kSlack) {
    return false;
  }
  // depth - kSlack > 2 * bits(nodes) exactly when bits(nodes) <= this
  const std::size_t bitsAtMost = (depth - kSlack - 1) / 2;
  return bitsAtMost >= std::numeric_limits<std::size_t>::digits || (nodes >> bitsAtMost) == 0;
}

}  // namespace

void fixedDupBST::insert(std::int32_t value) {
  if (root == nullptr) {
    root = newNode(value);  // a throw here changes nothing
    cursors = {Cursor{root, nullptr, kMinValue, kMaxValue, 1}, Cursor{}};
    commit(1, 1, 0);
    return;
  }
  // What the descent knows at `at.node`: it starts at a cursor when the
  // value's descent passes through it, else at the root.
  const auto holds = [value](const Cursor& cursor) { return cursor.lo <= value && value <= cursor.hi; };
  const int from = holds(cursors[0]) ? 0 : holds(cursors[1]) ? 1 : -1;
  Cursor at{root, nullptr, kMinValue, kMaxValue, 1};
  std::int32_t live = 0;
  if (from >= 0) {
    at = cursors[static_cast<std::size_t>(from)];
    if (value == at.lo && at.loTop != nullptr) {
      for (const Node* node = at.loTop; node != at.node && !isFull(live); node = childToward(*node, value)) {
        live += isLiveCopy(*node, value) ? 1 : 0;
      }
      if (isFull(live)) {
        dupCount = live;
        return;
      }
    }
  }
  // Kept lean, so that the predicted branch runs ahead of the misses.
  for (Node* node = at.node;; ++at.depth) {
    if (isLiveCopy(*node, value)) {
      ++live;
    }
    if (isFull(live)) {
      dupCount = live;
      return;
    }
    Node* next;
    if (goesRight(value, *node)) {
      if (at.loTop == nullptr || node->value != at.lo) {
        at.lo = node->value;
        at.loTop = node;
      }
      next = node->right;
    } else {
      at.hi = node->value - 1;  // no underflow: value < node->value
      next = node->left;
    }
    if (next == nullptr) {
      at.node = node;
      break;
    }
    node = next;
  }
  // A throw here leaves the tree, dupCount included, as it was.
  Node* const fresh = newNode(value);
  (goesRight(value, *at.node) ? at.node->right : at.node->left) = fresh;
  at.node = fresh;
  ++at.depth;
  // The cursor that led here follows the value and comes first. A deep walk
  // from the root is remembered in place of the older cursor; a shallow one
  // would gain nothing from a cursor.
  if (from >= 0) {
    cursors[static_cast<std::size_t>(from)] = at;
    if (from == 1) {
      std::swap(cursors[0], cursors[1]);
    }
  } else if (isDeep(at.depth, nodeCount)) {
    cursors[1] = cursors[0];
    cursors[0] = at;
  }
  commit(1, at.depth, live);
}
