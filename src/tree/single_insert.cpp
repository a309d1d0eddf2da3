// The single insert: one plain descent, from the root or from a cursor.
//
// Values that come in order (ascending, descending, closing in from both
// sides, or several such sequences mixed) each hang below the node linked
// just before in their sequence, so a descent from the root would walk the
// whole chain every time. A cursor keeps such a node with what the descent
// knew on reaching it: a value that it holds takes exactly the plain
// descent's way from there on, and its copies above the cursor can only be
// copies of lo, which the cursor counts.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fixedDupBST.h"
#include "rule.h"

namespace {

using fixedDupBST_rule::childToward;
using fixedDupBST_rule::goesRight;
using fixedDupBST_rule::isFull;
using fixedDupBST_rule::isLiveCopy;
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

void fixedDupBST::Cursors::put(std::size_t slot, const Cursor& cursor) noexcept {
  node[slot] = cursor.node;
  lo[slot] = cursor.at.lo;
  hi[slot] = cursor.at.hi;
  liveLoAbove[slot] = cursor.at.liveLoAbove;
  depth[slot] = cursor.at.depth;
}

void fixedDupBST::Cursors::fill(const Cursor& cursor) noexcept {
  for (std::size_t slot = 0; slot < kCursors; ++slot) {
    put(slot, cursor);
  }
}

void fixedDupBST::Cursors::push(const Cursor& cursor) noexcept {
  newest = (newest + 1) % kCursors;
  put(newest, cursor);
}

std::size_t fixedDupBST::Cursors::olderHolding(std::int32_t value) const noexcept {
  // Scattered values, which no cursor holds, are told so by a count that
  // compilers turn into a few vector instructions, with no branch a slot;
  // only a value that some cursor holds looks for the newest of them.
  unsigned holding = 0;
  for (std::size_t slot = 0; slot < kCursors; ++slot) {
    holding += at(slot).at.holds(value) ? 1U : 0U;
  }
  for (std::size_t age = 1; holding != 0 && age < kCursors; ++age) {
    const std::size_t slot = (newest + kCursors - age) % kCursors;
    if (at(slot).at.holds(value)) {
      return slot;
    }
  }
  return kCursors;
}

std::size_t fixedDupBST::Cursors::newestClearOf(std::int32_t value) const noexcept {
  for (std::size_t age = 0; age < kCursors; ++age) {
    const std::size_t slot = (newest + kCursors - age) % kCursors;
    const Descent at = this->at(slot).at;
    if (at.holds(value) && at.liveAbove(value) == 0) {
      return slot;
    }
  }
  return kCursors;
}

void fixedDupBST::Cursors::uncount(std::int32_t value, std::size_t above) noexcept {
  for (std::size_t slot = 0; slot < kCursors; ++slot) {
    if (lo[slot] == value && depth[slot] > above) {
      --liveLoAbove[slot];
    }
  }
}

// The descent of `value` from the cursor `at`, which it moves to the node
// below which the value goes, or leaves where three live copies stood.
// With `Traced`, it keeps all that a cursor needs; without, only the depth.
// It steps by a branch, not by childToward: see rule.h for which is used
// where. Returns the live copies met.
template <bool Traced>
std::int32_t fixedDupBST::descend(Cursor& at, std::int32_t value) noexcept {
  std::int32_t live = at.at.liveAbove(value);
  for (Node* node = at.node;;) {
    if (isLiveCopy(*node, value)) {
      ++live;
    }
    if (isFull(live)) {
      return live;
    }
    const bool right = goesRight(value, *node);
    if (Traced) {
      at.at = right ? at.at.turnRight(*node) : at.at.turnLeft(*node);
    } else {
      ++at.at.depth;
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
  Cursors& cursors = state.cursors;
  if (state.root == nullptr) {
    state.root = newNode(value);  // a throw here changes nothing
    cursors.fill({state.root, Descent::fromRoot()});
    commit(1, 1, 0);
    return;
  }
  if (cursors.empty()) {
    cursors.fill({state.root, Descent::fromRoot()});  // a range insert made the root
  }
  // The descent starts at the newest cursor that holds the value, else at
  // the root. Of the cursors that hold it, which all lie on its descent, the
  // newer is mostly the deeper: each sequence's newest node lies below its
  // older ones.
  const std::size_t from = cursors.newestHolding(value);
  const Cursor fromRoot{state.root, Descent::fromRoot()};
  Cursor at = from != kCursors ? cursors.at(from) : fromRoot;
  const std::int32_t live = from != kCursors ? descend<true>(at, value) : descend<false>(at, value);
  if (isFull(live)) {
    state.dupCount = live;
    return;
  }
  // A throw here leaves the tree, dupCount included, as it was.
  Node* const fresh = newNode(value);
  (goesRight(value, *at.node) ? at.node->right : at.node->left) = fresh;
  commit(1, at.at.depth + 1, live);
  // The new node is the cursor its sequence needs next, and takes the place
  // of the cursor made longest ago: with one cursor for each of the
  // latest nodes, as many sequences as there are cursors each keep theirs.
  // A deep walk from the root is walked once more, over nodes now cached,
  // to know what a cursor needs; a shallow one would gain nothing from a
  // cursor.
  if (from == kCursors) {
    if (!isDeep(at.at.depth + 1, state.nodeCount)) {
      return;
    }
    at = fromRoot;
    for (const Node* node = state.root; node != fresh; node = childToward(*node, value)) {
      at.at = goesRight(value, *node) ? at.at.turnRight(*node) : at.at.turnLeft(*node);
    }
  }
  assert(at.at.holds(value) && "a cursor holds the value whose descent made it");
  cursors.push({fresh, at.at});
}
