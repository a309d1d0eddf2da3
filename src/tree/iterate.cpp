// The in-order walk behind begin() and end(), with no recursion and one
// stack shared by an iterator's copies.
#include <cassert>
#include <cstddef>
#include <memory>

#include "fixedDupBST.h"
#include "rule.h"

namespace {

using fixedDupBST_rule::goesRight;

}  // namespace

fixedDupBST::const_iterator fixedDupBST::begin() const {
  const_iterator first;
  if (state.root == nullptr) {
    return first;
  }
  auto walk = std::make_unique<Walk>(Walk{1, 0, state.root, {}});
  // No path holds more nodes still to come than it has levels, so the walk
  // never grows its stack, and only this can fail.
  walk->pending.reserve(state.height);
  const Node* node = state.root;
  for (; node->left != nullptr; node = node->left) {
    walk->pending.push_back(node);
  }
  assert(walk->pending.size() < state.height && "the height counts every level");
  first.node = node;
  first.walk = walk.release();
  first.stamp = first.walk->stamp;
  return first;
}

// The stack of the nodes still to come on the way to `node`, remade by the
// descent of its value from the root: that descent passes through every
// copy of the value, this one among them. A stack that other copies share
// is left to them.
void fixedDupBST::const_iterator::ownStack() {
  if (walk->owners > 1) {
    auto own = std::make_unique<Walk>(Walk{1, 0, walk->root, {}});
    own->pending.reserve(walk->pending.capacity());
    --walk->owners;
    walk = own.release();
  }
  std::vector<const Node*>& pending = walk->pending;
  pending.clear();
  for (const Node* at = walk->root; at != node;) {
    if (goesRight(node->value, *at)) {
      at = at->right;
    } else {
      pending.push_back(at);
      at = at->left;
    }
  }
  assert(pending.size() < pending.capacity() && "the height counts every level");
  stamp = walk->stamp;
}

void fixedDupBST::const_iterator::free(Walk* walk) noexcept { delete walk; }
