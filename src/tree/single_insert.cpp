// The single insert: one plain descent, from the root or from the cursor.
//
// Values that come in order (ascending, descending, or closing in from both
// sides) each hang below the node linked just before, so a descent from the
// root would walk the whole chain every time. The cursor keeps that node
// with the values whose descent passes through it: a value among them takes
// exactly the plain descent's way from there on. Its copies above the
// cursor can only be copies of lo, the value of the latest right turn, and
// they lie between the topmost node holding lo and the cursor: a copy of lo
// counts them afresh on its way down, reading each flag as it is now.
#include <cstddef>
#include <cstdint>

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

}  // namespace

void fixedDupBST::insert(std::int32_t value) {
  if (root == nullptr) {
    root = newNode(value);  // a throw here changes nothing
    cursor = {root, nullptr, kMinValue, kMaxValue, 1};
    commit(1, 1, 0);
    return;
  }
  // What the descent knows at `at.node`: it starts at the cursor when the
  // value's descent passes through it, else at the root.
  Cursor at{root, nullptr, kMinValue, kMaxValue, 1};
  std::int32_t live = 0;
  const bool fromCursor = cursor.lo <= value && value <= cursor.hi;
  if (fromCursor) {
    at = cursor;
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
      at.hi = node->value - 1;  // above the smallest value, as value < node->value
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
  // The cursor follows values in order, and any insert that went deeper: a
  // value scattered above it (a stray in ascending input, say) leaves it
  // where the next value in order will need it.
  if (fromCursor || at.depth >= cursor.depth) {
    cursor = at;
  }
  commit(1, at.depth, live);
}
