// The whole run without the tree: read every value, std::sort, keep at most
// three of each, write. The yardstick that the program is timed against.
//
// Built with DUPCAP_ALLOCATION_FLOOR, it also makes one heap node for each
// value it keeps and frees them all at the end, as the tree must: what the
// run costs once each stored value is a node of its own, whatever the tree
// does besides.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <utility>
#include <vector>

#include "IntReader.h"
#ifdef DUPCAP_ALLOCATION_FLOOR
#include "fixedDupBST.h"
#endif

int main() {
  std::vector<std::int32_t> values;
  {
    std::ifstream input("TamloInput1.txt");
    IntReader reader(*input.rdbuf());
    for (std::int32_t value; reader.next(value);) {
      values.push_back(value);
    }
  }
  std::sort(values.begin(), values.end());
#ifdef DUPCAP_ALLOCATION_FLOOR
  // A chain through the left links, freed from its newest node.
  struct Nodes {
    fixedDupBST::Node* newest = nullptr;
    Nodes() = default;
    Nodes(const Nodes&) = delete;
    Nodes& operator=(const Nodes&) = delete;
    ~Nodes() {
      while (newest != nullptr) {
        delete std::exchange(newest, newest->left);
      }
    }
  } nodes;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i < 3 || values[i - 3] != values[i]) {
      nodes.newest = new fixedDupBST::Node{nodes.newest, nullptr, false, false, 0, values[i]};
    }
  }
#endif
  std::ofstream out("TamloOutput1.txt");
  std::vector<char> buffer(1 << 16);
  std::size_t used = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i >= 3 && values[i - 3] == values[i]) {
      continue;
    }
    used = static_cast<std::size_t>(
        std::to_chars(buffer.data() + used, buffer.data() + used + 11, values[i]).ptr - buffer.data());
    buffer[used++] = '\n';
    if (used > buffer.size() - 12) {
      out.write(buffer.data(), static_cast<std::streamsize>(used));
      used = 0;
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(used));
  return out.good() ? 0 : 1;
}
