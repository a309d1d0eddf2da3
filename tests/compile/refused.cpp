// Each REFUSED case must not compile; with none defined, the same uses in
// their allowed form must. The tests compile this file once per case.
#include <cstddef>
#include <vector>

#include "fixedDupBST.h"

int uses() {
  fixedDupBST tree;
  tree.insert(5);
  const fixedDupBST::NodeView root = tree.getRoot();
#if REFUSED == 1  // a value cannot be written through the view
  root.value() = 99;
#elif REFUSED == 2  // nor a flag, on a child either
  root.left().deleted() = true;
#elif REFUSED == 3  // nor can a view be made from a node
  fixedDupBST::Node node{nullptr, nullptr, false, 1};
  const fixedDupBST::NodeView made(&node);
#elif REFUSED == 4  // a wider value type would be cut silently
  const std::vector<long long> wide{1, 2};
  tree.insert(wide.begin(), wide.end());
#elif REFUSED == 5
  const std::vector<std::size_t> sizes{1, 2};
  tree.insert(sizes.begin(), sizes.end());
#elif REFUSED == 6
  const std::vector<double> reals{1.5};
  tree.insert(reals.begin(), reals.end());
#else
  const std::vector<short> narrow{1, 2};
  tree.insert(narrow.begin(), narrow.end());
  return root.value() == 5 && !root.left() && !root.deleted() ? 0 : 1;
#endif
  return 0;
}

int main() {
  try {
    return uses();
  } catch (...) {
    return 2;
  }
}
