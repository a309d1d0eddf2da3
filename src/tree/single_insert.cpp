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

}  // namespace

void fixedDupBST::insert(std::int32_t value) {
  if (state.root == nullptr) {
    state.root = newNode(value);  // a throw here changes nothing
    commit(1, 1, 0);
    return;
  }
  // From a checkpoint or the latest node below one, the value's way is the plain descent's,
  // and its copies above can only be copies of lo, the latest three of which
  // are kept there. The descent steps by a branch, not by childToward: see
  // rule.h for which is used where. A tree with no index (not deep for its
  // size) is walked from the root, with nothing to trace.
  Start start = startToChange(value);
  Checkpoint& at = start.at;
  std::int32_t live = at.liveAbove(value);
  for (;;) {
    fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
    Node& node = *at.node;
    if (isLiveCopy(node, value)) {
      ++live;
    }
    if (isFull(live)) {
      state.dupCount = live;
      return;
    }
    Node* const next = goesRight(value, node) ? node.right : node.left;
    if (next == nullptr) {
      break;
    }
    if (state.index != nullptr) {
      at = at.toward(value);
      ++start.reach;
    } else {
      at.node = next;
      ++at.depth;
    }
  }
  // A throw here leaves the tree, dupCount included, as it was.
  Node* const fresh = newNode(value);
  (goesRight(value, *at.node) ? at.node->right : at.node->left) = fresh;
  commit(1, at.depth + 2, live);
  if (state.index != nullptr) {
    insertedAt(at.toward(value), start.from, start.reach + 1);
  } else {
    makeIndex();
  }
}
