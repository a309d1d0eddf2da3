// The release of every node, with no stack, whatever the tree's height.
#include "descent.h"
#include "fixedDupBST.h"
#include "rule.h"

fixedDupBST::~fixedDupBST() {
  delete state.index;
  fixedDupBST_rule::releaseAll(state.root);
}

void fixedDupBST_rule::releaseAll(fixedDupBST::Node* top) noexcept {
  // A node with one child is freed and the child takes its place, so a
  // chain either way goes in one pass down it. A node with two has its left
  // child rotated up, which turns the rest into right chains as it is freed,
  // smallest value first: the nodes of a block were allocated in that
  // order, so the frees run through memory almost in sequence.
  while (top != nullptr) {
    Node* const left = top->left;
    if (left == nullptr) {
      Node* const right = top->right;
      delete top;
      top = right;
    } else if (top->right == nullptr) {
      delete top;
      top = left;
    } else {
      top->left = left->right;
      left->right = top;
      top = left;
    }
  }
}
