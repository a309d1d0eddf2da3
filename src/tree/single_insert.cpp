// The single insert: one plain descent, from the deepest checkpoint on the
// value's way (descent.h) or from the root.
#include <cstddef>
#include <cstdint>

#include "descent.h"
#include "fixedDupBST.h"
#include "rule.h"
#include "work_count.h"

namespace {

using fixedDupBST_rule::goesRight;
using fixedDupBST_rule::isFull;
using fixedDupBST_rule::isLiveCopy;
using fixedDupBST_rule::newNode;

}  // namespace

void fixedDupBST::insert(std::int32_t value) {
  if (state.root == nullptr) {
    state.root = newNode(value);  // a throw here changes nothing
    commit(1, 1, 0);
    return;
  }
  // From a checkpoint, the value's way is the plain descent's, and its
  // copies above can only be copies of the checkpoint's lo. The descent
  // steps by a branch, not by childToward: see rule.h for which is used
  // where.
  const Checkpoint* const from = startOf(value);
  Node* node = from != nullptr ? from->node : state.root;
  const std::size_t start = from != nullptr ? from->depth : 0;
  std::int32_t live = from != nullptr ? from->descent().liveAbove(value) : 0;
  std::size_t depth = start;  // the nodes above `node`
  for (;;) {
    fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
    if (isLiveCopy(*node, value)) {
      ++live;
    }
    if (isFull(live)) {
      state.dupCount = live;
      return;
    }
    Node* const next = goesRight(value, *node) ? node->right : node->left;
    ++depth;
    if (next == nullptr) {
      break;
    }
    node = next;
  }
  // A throw here leaves the tree, dupCount included, as it was.
  Node* const fresh = newNode(value);
  (goesRight(value, *node) ? node->right : node->left) = fresh;
  commit(1, depth + 1, live);
  insertedAt(from, value, depth - start);
}
