// The single insert: one plain descent, from the root or from a cursor.
//
// Values that come in order (ascending, descending, or closing in from both
// sides) each hang below the node linked just before, so a descent from the
// root would walk the whole chain every time. A cursor keeps such a node
// with the values whose descent passes through it: a value among them takes
// exactly the plain descent's way from there on. Its copies above the
// cursor can only be copies of lo, the value of the latest right turn,
// which the cursor counted on its way down. A flag set since voids that
// count, and a copy of lo then walks from the root.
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
using fixedDupBST_rule::liveLoBelowRightTurn;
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

// What a cursor learns from one turn of a descent at the node `at`.
inline void fixedDupBST::Cursor::turn(const Node& at, bool right) noexcept {
  if (right) {
    liveLoAbove = liveLoBelowRightTurn(at, lo, liveLoAbove);
    lo = at.value;
  } else {
    hi = at.value - 1;  // no underflow: the value is below at.value
  }
}

// The descent of `value` from `at`, which it moves to the node below which
// the value goes, or leaves where three live copies stood. With `Traced`,
// it keeps what a cursor needs; without, it is a plain descent, kept lean
// so that the predicted branch runs ahead of the misses. Returns the live
// copies met, with the `live` ones above.
template <bool Traced>
std::int32_t fixedDupBST::descend(Cursor& at, std::int32_t value, std::int32_t live) noexcept {
  for (Node* node = at.node;; ++at.depth) {
    if (isLiveCopy(*node, value)) {
      ++live;
    }
    if (isFull(live)) {
      return live;
    }
    const bool right = goesRight(value, *node);
    if (Traced) {
      at.turn(*node, right);
    }
    Node* const next = right ? node->right : node->left;
    if (next == nullptr) {
      at.node = node;
      return live;
    }
    node = next;
  }
}

void fixedDupBST::insert(std::int32_t value) {
  if (root == nullptr) {
    root = newNode(value);  // a throw here changes nothing
    cursors = {Cursor{root, kMinValue, kMaxValue, 0, 1, flags}, Cursor{}};
    commit(1, 1, 0);
    return;
  }
  // The descent starts at a cursor when the value's descent passes through
  // it, and the cursor's count holds if the value is its lo; else at the
  // root.
  const auto holds = [this, value](const Cursor& cursor) {
    return cursor.lo <= value && value <= cursor.hi && (value != cursor.lo || cursor.flagsSeen == flags);
  };
  const int from = holds(cursors[0]) ? 0 : holds(cursors[1]) ? 1 : -1;
  const Cursor fromRoot{root, kMinValue, kMaxValue, 0, 1, flags};
  Cursor at = from >= 0 ? cursors[static_cast<std::size_t>(from)] : fromRoot;
  const std::int32_t live = from >= 0 ? descend<true>(at, value, value == at.lo ? at.liveLoAbove : 0)
                                      : descend<false>(at, value, 0);
  if (isFull(live)) {
    dupCount = live;
    return;
  }
  // A throw here leaves the tree, dupCount included, as it was.
  Node* const fresh = newNode(value);
  (goesRight(value, *at.node) ? at.node->right : at.node->left) = fresh;
  const std::size_t depth = at.depth + 1;
  commit(1, depth, live);
  // The cursor that led here follows the value and comes first. A deep walk
  // from the root is walked once more, over nodes now cached, to be
  // remembered in place of the older cursor; a shallow one would gain
  // nothing from a cursor.
  if (from >= 0) {
    at.node = fresh;
    at.depth = depth;
    cursors[static_cast<std::size_t>(from)] = at;
    if (from == 1) {
      std::swap(cursors[0], cursors[1]);
    }
  } else if (isDeep(depth, nodeCount)) {
    at = fromRoot;
    for (const Node* node = root; node != fresh; node = childToward(*node, value)) {
      at.turn(*node, goesRight(value, *node));
    }
    at.node = fresh;
    at.depth = depth;
    cursors[1] = cursors[0];
    cursors[0] = at;
  }
}
