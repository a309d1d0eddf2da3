// A program's own global Node sits beside the tree's header: the tree adds
// no name to the global namespace but its own.
#include "fixedDupBST.h"

struct Node {
  int payload;
};

int main() {
  Node mine{1};
  fixedDupBST tree;
  tree.insert(mine.payload);
  return tree.search(1) == 1 ? 0 : 1;
}
