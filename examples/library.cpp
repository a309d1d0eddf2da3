#include <fixedDupBST.h>

#include <cstdint>
#include <cstdio>
#include <exception>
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

    // Prints "3: 1, 4: 0, nodes: 9": a live 3, no 4, nine nodes.
    std::printf("3: %d, 4: %d, nodes: %zu\n", tree.search(3), tree.search(4), tree.size());

    // Writes 1 3 5 5 5 5 8 8 9, one per line: flagged nodes too.
    if (!tree.dumpTree("library-output.txt")) {
      std::perror("library-output.txt");
      return 1;
    }
  } catch (const std::exception& error) {  // std::bad_alloc leaves the tree as it was
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
