// The dump against the tree's own nodes read in order, on shapes that work
// its stack of pending nodes. Built twice: against the library, and against
// a second copy of it compiled with FIXEDDUPBST_PLAIN_PENDING, the form that
// a 32-bit machine takes, so that both forms run wherever the tests do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fixedDupBST.h"
#include "tree_support.h"

namespace {

using testing_support::nodesInOrder;
using testing_support::readFile;
using testing_support::TempDir;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// What the dump must write: the nodes' values in order, flagged ones too.
std::string inOrderLines(const fixedDupBST& tree) {
  std::string out;
  for (const auto& copy : nodesInOrder(tree.getRoot())) {
    out += std::to_string(copy.first) + "\n";
  }
  return out;
}

struct ShapeCase {
  const char* name;
  std::function<std::vector<std::int32_t>()> values;  // inserted in this order
};

// From kMax down to kMin in even steps: each node the left child of the
// one before, so the whole chain waits on the stack, each as a value alone,
// the sign's bit and both bounds among them.
std::vector<std::int32_t> leftChainAcrossTheRange(std::int32_t count) {
  const std::int64_t step = (std::int64_t{kMax} - kMin) / (count - 1);
  std::vector<std::int32_t> values;
  values.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count - 1; ++i) {
    values.push_back(static_cast<std::int32_t>(kMax - i * step));
  }
  values.push_back(kMin);
  return values;
}

// A left chain with a leaf to the right of each node: every node waits
// with a right subtree, and the stack shrinks by one and grows again at each
// step.
std::vector<std::int32_t> leftChainWithRightLeaves(std::int32_t count) {
  std::vector<std::int32_t> values;
  for (std::int32_t i = count; i > 0; --i) {
    values.insert(values.end(), {2 * i, 2 * i + 1});
  }
  return values;
}

// Lowest, highest, next lowest, next highest, ...: one long path turning at
// every node, whose nodes wait alternately with and without a right subtree.
std::vector<std::int32_t> zigzag(std::int32_t count) {
  std::vector<std::int32_t> values;
  for (std::int32_t lo = 0, hi = count - 1; lo <= hi; ++lo, --hi) {
    values.push_back(lo);
    if (lo != hi) {
      values.push_back(hi);
    }
  }
  return values;
}

std::vector<std::int32_t> random(std::size_t count, std::int32_t lo, std::int32_t hi) {
  std::mt19937 engine(11);
  std::uniform_int_distribution<std::int32_t> draw(lo, hi);
  std::vector<std::int32_t> values(count);
  for (auto& value : values) {
    value = draw(engine);
  }
  return values;
}

TEST(Dump, WritesTheNodesInOrderWhateverTheShape) {
  const ShapeCase cases[] = {
      {"empty tree", [] { return std::vector<std::int32_t>{}; }},
      {"one node", [] { return std::vector<std::int32_t>{kMin}; }},
      {"left chain of a million across the range", [] { return leftChainAcrossTheRange(1000000); }},
      {"left chain with a right leaf at each node", [] { return leftChainWithRightLeaves(300000); }},
      {"zigzag", [] { return zigzag(200001); }},
      {"right chain",
       [] {
         return std::vector<std::int32_t>{kMin, -1, 0, 1, kMax};
       }},
      {"random values", [] { return random(300000, kMin, kMax); }},
      {"random values with many copies", [] { return random(300000, -1000, 1000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int32_t> values = c.values();
    fixedDupBST tree;
    tree.insert(values.data(), values.data() + values.size());
    for (std::size_t i = 0; i < values.size() && i < 100; i += 5) {
      tree.deleteValue(values[i]);  // flagged nodes are written too
    }
    TempDir dir;
    const auto file = dir.path() / "out.txt";
    ASSERT_TRUE(tree.dumpTree(file.string()));
    const std::string written = readFile(file);
    const std::string expected = testing_support::asTextFile(inOrderLines(tree));
    // Compared in full only when they differ: a million-line message helps
    // no one.
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected)
        << "first difference at byte "
        << std::mismatch(written.begin(), written.end(), expected.begin()).first - written.begin();
  }
}

// A left chain that a range insert makes in order, and a zigzag's turns
// that wait one above the other, wait on the dump's stack as runs of nodes
// next to each other in memory. Whatever hangs off a run's nodes later is
// written in its place: right leaves and subtrees, a second run in a gap,
// nodes below the run's last one, flagged copies.
TEST(Dump, WritesARangesRunsWithWhatHangsOffThem) {
  struct RunCase {
    const char* name;
    std::function<void(fixedDupBST&)> build;
  };
  const auto descending = [](std::int32_t from, std::int32_t to, std::int32_t step) {
    std::vector<std::int32_t> values;
    for (std::int64_t v = from; v >= to; v -= step) {
      values.push_back(static_cast<std::int32_t>(v));
    }
    return values;
  };
  const RunCase cases[] = {
      {"a right leaf at every third node, inserted after",
       [&](fixedDupBST& tree) {
         const auto chain = descending(2 * 30000, 2, 2);
         tree.insert(chain.begin(), chain.end());
         for (std::int32_t v = 3; v < 2 * 30000; v += 6) {
           tree.insert(v);
         }
       }},
      {"a second range in one gap, a run of its own inside the first",
       [&](fixedDupBST& tree) {
         const auto chain = descending(1000 * 20000, 1000, 1000);
         tree.insert(chain.begin(), chain.end());
         const auto inGap = descending(5000999, 5000001, 1);
         tree.insert(inGap.begin(), inGap.end());
       }},
      {"values below the chain's last node and above its first, one by one",
       [&](fixedDupBST& tree) {
         const auto chain = descending(100000, 50001, 1);
         tree.insert(chain.begin(), chain.end());
         for (std::int32_t v = 50000; v > 49000; v -= 7) {
           tree.insert(v);
         }
         tree.insert(kMax);
         tree.insert(kMin);
       }},
      {"a zigzag's turns, merged into runs on the stack, a right leaf at each of the upper ones",
       [&](fixedDupBST& tree) {
         std::vector<std::int32_t> values;
         for (std::int32_t v : zigzag(40001)) {
           values.push_back(2 * v);
         }
         tree.insert(values.begin(), values.end());
         for (std::int32_t v = 2 * 20000 + 1; v < 2 * 40001; v += 2) {
           tree.insert(v);
         }
       }},
      {"flagged nodes in the chain, and copies to their right",
       [&](fixedDupBST& tree) {
         const auto chain = descending(20000, 1, 1);
         tree.insert(chain.begin(), chain.end());
         for (std::int32_t v = 1; v <= 20000; v += 5) {
           tree.deleteValue(v);
         }
         for (std::int32_t v = 3; v <= 20000; v += 10) {
           tree.insert(v);
           tree.insert(v);
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixedDupBST tree;
    c.build(tree);
    std::ostringstream out;
    ASSERT_TRUE(tree.dumpTree(out));
    const std::string written = out.str();
    const std::string expected = inOrderLines(tree);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected)
        << "first difference at byte "
        << std::mismatch(written.begin(), written.end(), expected.begin()).first - written.begin();
  }
}

}  // namespace
