// The fast paths (the remembered path, the range insert) must build exactly
// the tree that one plain descent per insert builds: node for node.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fixedDupBST.h"
#include "inputs.h"
#include "plain_tree.h"
#include "tree_support.h"

namespace {

::testing::AssertionResult sameTree(const Node* fast, const Node* plain) {
  const std::string difference = testing_support::firstDifference(fast, plain);
  if (difference.empty()) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << difference;
}

struct ShapeCase {
  Shape shape;
  std::size_t count;
};

TEST(FastPaths, BuildThePlainDescentsTreeForEveryShape) {
  const ShapeCase cases[] = {
      // Enough values for a tree too large for the cache, where the range
      // insert walks descents side by side.
      {Shape::kRandom, 150000}, {Shape::kHeavyDuplicates, 300000}, {Shape::kSorted, 5000},
      {Shape::kReversed, 5000}, {Shape::kNearlySorted, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(shapeName(c.shape));
    const auto values = makeInput(c.shape, c.count);
    PlainTree plain;
    fixedDupBST oneByOne;
    for (const std::int32_t value : values) {
      plain.insert(value);
      oneByOne.insert(value);
      ASSERT_EQ(oneByOne.getDupCount(), plain.getDupCount()) << "insert(" << value << ")";
    }
    EXPECT_TRUE(sameTree(oneByOne.getRoot(), plain.getRoot()));

    fixedDupBST whole;
    whole.insert(values.data(), values.data() + values.size());
    EXPECT_TRUE(sameTree(whole.getRoot(), plain.getRoot()));

    // Blocks of uneven sizes, as a reader's blocks might end anywhere.
    fixedDupBST blocks;
    for (std::size_t at = 0, size = 1; at < values.size(); at += size, size = size * 3 % 101 + 1) {
      const std::size_t end = std::min(values.size(), at + size);
      blocks.insert(values.data() + at, values.data() + end);
    }
    EXPECT_TRUE(sameTree(blocks.getRoot(), plain.getRoot()));
  }
}

// Deletions between inserts make the remembered path stale; runs of sorted
// and of random values switch the range insert between its two ways.
struct MixCase {
  unsigned seed;
  std::size_t prefill;  // random values inserted first, to make the tree large
  int steps;
};

TEST(FastPaths, BuildThePlainDescentsTreeWithDeletionsBetween) {
  const MixCase cases[] = {{11, 0, 600}, {12, 0, 600}, {13, 0, 600}, {14, 100000, 60}, {15, 100000, 60}};
  for (const auto& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    std::mt19937 random(c.seed);
    std::uniform_int_distribution<std::int32_t> value(-300, 300);
    std::uniform_int_distribution<int> pick(0, 9);
    PlainTree plain;
    fixedDupBST fast;
    const auto prefill = makeInput(Shape::kRandom, c.prefill, c.seed);
    for (const std::int32_t v : prefill) {
      plain.insert(v);
    }
    fast.insert(prefill.data(), prefill.data() + prefill.size());
    std::vector<std::int32_t> block;
    for (int step = 0; step < c.steps; ++step) {
      const int what = pick(random);
      block.clear();
      if (what < 3) {  // an ascending or descending run
        std::int32_t from = value(random);
        const std::int32_t direction = what == 0 ? -1 : 1;
        for (int i = pick(random) * 10; i > 0; --i, from += direction * (pick(random) % 3)) {
          block.push_back(from);
        }
      } else if (what < 6) {
        for (int i = pick(random) * 12 * (c.prefill == 0 ? 1 : 20); i > 0; --i) {
          block.push_back(value(random));
        }
      } else if (what < 8) {
        block.push_back(value(random));
      } else {
        for (int i = pick(random); i >= 0; --i) {
          const std::int32_t v = value(random);
          plain.deleteValue(v);
          fast.deleteValue(v);
        }
      }
      for (const std::int32_t v : block) {
        plain.insert(v);
      }
      if (block.size() == 1) {
        fast.insert(block[0]);
        ASSERT_EQ(fast.getDupCount(), plain.getDupCount());
      } else {
        fast.insert(block.data(), block.data() + block.size());
      }
      ASSERT_TRUE(sameTree(fast.getRoot(), plain.getRoot())) << "step " << step;
      ASSERT_TRUE(testing_support::holdsInvariants(fast)) << "step " << step;
    }
  }
}

// A long chain that a few scattered values must walk down while the rest stop
// near the root: walks that end early wait, parked, for the long ones, until
// there is no room to park more and the lanes run dry.
TEST(FastPaths, BuildThePlainDescentsTreeWhenFewDescentsAreFarDeeper) {
  constexpr std::int32_t kChainTop = INT32_MAX;
  constexpr std::int32_t kChainLength = 20000;
  std::vector<std::int32_t> values;
  for (std::int32_t i = kChainLength; i > 0; --i) {
    values.push_back(kChainTop - i);  // ascending: a chain of right children
  }
  std::mt19937 random(5);
  std::uniform_int_distribution<std::int32_t> below(INT32_MIN, kChainTop - kChainLength - 1);
  std::uniform_int_distribution<std::int32_t> inChain(kChainTop - kChainLength, kChainTop);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int i = 0; i < 40000; ++i) {
    values.push_back(percent(random) == 0 ? inChain(random) : below(random));
  }

  PlainTree plain;
  for (const std::int32_t v : values) {
    plain.insert(v);
  }
  fixedDupBST fast;
  fast.insert(values.data(), values.data() + values.size());
  EXPECT_TRUE(sameTree(fast.getRoot(), plain.getRoot()));
}

}  // namespace
