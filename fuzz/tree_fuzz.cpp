// Bytes as a sequence of insert, range insert, deleteValue, search and
// dumpTree calls. After every call the tree must hold what a plain model
// holds, keep its invariants, and have the shape one plain descent per
// insert gives it.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fixedDupBST.h"
#include "plain_tree.h"
#include "tree_model.h"

namespace {

// A few values, so that the three-copy limit and the deletions bite, and
// the 32-bit bounds.
constexpr std::int32_t kValues[32] = {-10,
                                      -9,
                                      -8,
                                      -7,
                                      -6,
                                      -5,
                                      -4,
                                      -3,
                                      -2,
                                      -1,
                                      0,
                                      1,
                                      2,
                                      3,
                                      4,
                                      5,
                                      6,
                                      7,
                                      8,
                                      9,
                                      10,
                                      50,
                                      51,
                                      52,
                                      1000,
                                      -1000,
                                      std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::min() + 1,
                                      std::numeric_limits<std::int32_t>::max() - 1,
                                      std::numeric_limits<std::int32_t>::max(),
                                      100,
                                      -100};

[[noreturn]] void fail(const std::string& what, std::size_t at) {
  std::fprintf(stderr, "byte %zu: %s\n", at, what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string dumpFile = "/tmp/tree_fuzz_" + std::to_string(::getpid()) + ".txt";
  fixedDupBST tree;
  PlainTree plain;
  testing_support::Model model;
  int dumps = 0;
  for (std::size_t at = 0; at < size; ++at) {
    const int op = data[at] >> 5;
    const std::int32_t value = kValues[data[at] & 31];
    switch (op) {
      case 0:
      case 1:
      case 2:
        tree.insert(value);
        plain.insert(value);
        model.insert(value);
        if (tree.getDupCount() != plain.getDupCount()) {
          fail("dupCount " + std::to_string(tree.getDupCount()), at);
        }
        break;
      case 3:
        tree.deleteValue(value);
        plain.deleteValue(value);
        model.deleteValue(value);
        break;
      case 4:
        if (tree.search(value) != model.search(value)) {
          fail("search(" + std::to_string(value) + ")", at);
        }
        break;
      case 5:
      case 6: {  // a block of values from the bytes that follow, or an ascending run
        std::vector<std::int32_t> block;
        for (std::size_t n = data[at] & 31; n > 0 && at + 1 < size; --n) {
          ++at;
          const std::int64_t next = std::int64_t{value} + (data[at] & 3);  // ascending, capped at the top
          block.push_back(op == 5 ? kValues[data[at] & 31]
                                  : static_cast<std::int32_t>(std::min<std::int64_t>(
                                        next, std::numeric_limits<std::int32_t>::max())));
        }
        tree.insert(block.data(), block.data() + block.size());
        for (const std::int32_t v : block) {
          plain.insert(v);
          model.insert(v);
        }
        break;
      }
      default:
        if (dumps++ < 4) {
          if (!tree.dumpTree(dumpFile)) {
            fail("dumpTree failed", at);
          }
          std::ifstream in(dumpFile, std::ios::binary);
          const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
          if (text != testing_support::linesOf(model.nodesInOrder())) {
            fail("dump differs from the model", at);
          }
        }
    }
    const std::string broken = testing_support::brokenInvariant(tree);
    if (!broken.empty()) {
      fail(broken, at);
    }
    if (testing_support::nodesInOrder(tree.getRoot()) != model.nodesInOrder()) {
      fail("nodes differ from the model", at);
    }
    const std::string difference = testing_support::firstDifference(tree.getRoot(), plain.getRoot());
    if (!difference.empty()) {
      fail("shape differs from the plain descent's: " + difference, at);
    }
  }
  return 0;
}
