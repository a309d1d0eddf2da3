// The release of every node, with no stack, whatever the tree's height.
#include "fixedDupBST.h"
#include "rule.h"

fixedDupBST::~fixedDupBST() { fixedDupBST_rule::releaseAll(root); }

void fixedDupBST_rule::releaseAll(Node* top) noexcept {
  // Rotating each left child up turns the tree into a right chain as it is
  // freed, smallest value first: the nodes of a block were allocated in
  // that order, so the frees run through memory almost in sequence.
  while (top != nullptr) {
    if (Node* const left = top->left) {
      top->left = left->right;
      left->right = top;
      top = left;
    } else {
      Node* const right = top->right;
      delete top;
      top = right;
    }
  }
}
