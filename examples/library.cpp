#include <fixedDupBST.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <vector>

int main() {
  try {
    fixedDupBST tree;
    for (const std::int32_t value : {5, 3, 8, 5, 5, 5}) {
      tree.insert(value);  // the fourth 5 is refused
    }
    const std::vector<std::int32_t> more{9, 1, 8};
    tree.insert(more.begin(), more.end());  // as if one by one
    tree.deleteValue(5);                    // flags the earliest live 5; its node stays
    tree.insert(5);                         // accepted: only two 5s were live

    // Prints "3: 1, 4: 0, live 5s: 3, nodes: 9": a live 3, no 4, nine nodes.
    std::printf("3: %d, 4: %d, live 5s: %zu, nodes: %zu\n", tree.search(3), tree.search(4), tree.count(5),
                tree.size());

    // Every node in order, flagged ones too: prints "1 3 5* 5 5 5 8 8 9".
    for (auto it = tree.begin(); it != tree.end(); ++it) {
      std::printf("%s%d%s", it == tree.begin() ? "" : " ", *it, it.deleted() ? "*" : "");
    }
    std::printf("\n");
    const std::vector<std::int32_t> values(tree.begin(), tree.end());
    std::printf("ascending: %s\n", std::is_sorted(values.begin(), values.end()) ? "yes" : "no");

    // The same values, one per line, to a file and to standard output.
    if (!tree.dumpTree("library-output.txt")) {
      std::perror("library-output.txt");
      return 1;
    }
    if (!tree.dumpTree(std::cout).flush()) {
      return 1;
    }
  } catch (const std::exception& error) {  // std::bad_alloc leaves the tree as it was
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
