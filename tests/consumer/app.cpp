#include <fixedDupBST.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Only the public header may reach another project's include path.
#if __has_include("rule.h") || __has_include("block_sort.h")
#error "the tree's private headers reach this project's include path"
#endif

// Calls every public function, so that a shared library that fails to
// export one fails this link.
int main() {
  fixedDupBST tree;
  for (const int value : {5, 3, 8, 5, 5, 5, -1}) {
    tree.insert(value);
  }
  const std::vector<std::int32_t> range{9, 0, 9};
  (void)fixedDupBST::insertWorkspace(range.size());
  tree.insert(range.data(), range.data() + range.size());
  tree.deleteValue(3);
  if (tree.search(3) != 0 || tree.search(5) != 1 || tree.count(5) != 3 || !tree.contains(8) ||
      tree.size() != 9) {
    return 1;
  }
  std::string iterated;
  for (auto it = tree.begin(); it != tree.end(); ++it) {
    iterated += std::to_string(*it) + (it.deleted() ? "*" : "") + " ";
  }
  auto stale = tree.begin();
  auto ahead = stale;
  ++ahead;
  ++stale;  // steps after a copy moved on: a stack of its own
  std::ostringstream streamed;
  if (iterated != "-1 0 3* 5 5 5 8 9 9 " || stale != ahead || !tree.dumpTree(streamed)) {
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
  return text == "-1\n0\n3\n5\n5\n5\n8\n9\n9\n" && streamed.str() == text ? 0 : 1;
}
