// Each REFUSED case must not compile; with none defined, the same uses in
// their allowed form must. The tests compile this file once per case.
#include <cstdint>
#include <vector>

#include "fixedDupBST.h"

int uses() {
  fixedDupBST tree;
  tree.insert(5);
  const fixedDupBST::NodeView root = tree.getRoot();
#if REFUSED == 1  // a value cannot be written through the view
  root.value() = 99;
#elif REFUSED == 2   // nor a flag, on a child either
  root.left().deleted() = true;
#elif REFUSED == 3   // nor can a view be made from a node
  fixedDupBST::Node node{nullptr, nullptr, false, 1};
  const fixedDupBST::NodeView made(&node);
#elif REFUSED == 13  // the values read back are read-only
  *tree.begin() = 7;
#elif REFUSED == 14  // two values are no range
  tree.insert(1, 5);
#else
  const std::vector<short> narrow{1, 2};
  tree.insert(narrow.begin(), narrow.end());
  const short small = 3;
  const char letter = 'a';
  const signed char tiny = -4;
  tree.insert(small);
  tree.insert(letter);
  tree.deleteValue(tiny);
  const bool found = tree.search(small) == 1 && tree.contains(letter) && tree.count(std::int16_t{5}) == 1;
  return found && root.value() == 5 && !root.left() && !root.deleted() && *tree.begin() == 1 ? 0 : 1;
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
