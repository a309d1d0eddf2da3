#include <fixedDupBST.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main() {
  fixedDupBST tree;
  for (const int value : {5, 3, 8, 5, 5, 5, -1}) {
    tree.insert(value);
  }
  tree.deleteValue(3);
  if (tree.search(3) != 0 || tree.search(5) != 1) {
    return 1;
  }
  if (!tree.dumpTree("app-output.txt")) {
    std::perror("app-output.txt");
    return 1;
  }
  std::ifstream in("app-output.txt");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The tree's own -Wconversion would reject this; no compiler warns of it
  // by default (a constant out of range would be, by clang).
  const int wide = static_cast<int>(text.size());
  short narrowed = wide;
  (void)narrowed;
  return text == "-1\n3\n5\n5\n5\n8\n" ? 0 : 1;
}
