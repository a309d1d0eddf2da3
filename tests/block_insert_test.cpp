// The block insert must build exactly the tree that one plain descent per
// insert builds, node for node, with the same dupCount, whatever the tree
// already holds. Every case goes through
// the checker, which runs each operation on the tree, the plain descent and
// the model side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "checked_tree.h"
#include "failing_allocation.h"
#include "fixedDupBST.h"
#include "inputs.h"
#include "tree_support.h"

namespace {

using testing_support::CheckedTree;
using testing_support::shapeOf;
using Values = std::vector<std::int32_t>;

Values randomValues(std::size_t count, std::int32_t lo, std::int32_t hi, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int32_t> value(lo, hi);
  Values out(count);
  std::generate(out.begin(), out.end(), [&] { return value(random); });
  return out;
}

// Trees for a block to go into. The values lie in [0, 4000) or so, and so do
// the blocks' values.
struct Start {
  const char* name;
  std::function<void(CheckedTree&)> build;
};

const Start kStarts[] = {
    {"empty", [](CheckedTree&) {}},
    {"tall chain, inserted one by one",
     [](CheckedTree& c) {
       for (std::int32_t v = 0; v < 4000; v += 2) {
         ASSERT_EQ(c.insert(v), "");
       }
     }},
    // The block's values leave this one on its right at every level, so
    // that more spans wait during the walk than it takes left side first.
    {"tall chain leaning left",
     [](CheckedTree& c) {
       for (std::int32_t v = 4000; v > 0; v -= 2) {
         ASSERT_EQ(c.insert(v), "");
       }
     }},
    {"zigzag, inserted as one block",
     [](CheckedTree& c) {
       Values zigzag;
       for (std::int32_t lo = 0, hi = 4000; lo < hi; lo += 3, hi -= 3) {
         zigzag.push_back(lo);
         zigzag.push_back(hi);
       }
       ASSERT_EQ(c.insert(zigzag), "");
     }},
    // Copies of most values, the earliest of them flagged: the block's values
    // end below flagged copies, which must not count toward the limit.
    {"flagged copies above the links",
     [](CheckedTree& c) {
       const Values values = randomValues(3000, 0, 999, 1);
       ASSERT_EQ(c.insert(values), "");
       for (std::int32_t v = 0; v < 1000; v += 2) {
         c.deleteValue(v);
         c.deleteValue(v + (v % 3 == 0 ? 0 : 1));
       }
     }},
};

TEST(BlockInsert, BuildsThePlainDescentsTreeFromAnyStart) {
  // From a single value to blocks far larger than any start's tree.
  const std::size_t sizes[] = {1, 2, 5, 15, 16, 17, 1000, 100000};
  for (const auto& start : kStarts) {
    for (const std::size_t size : sizes) {
      SCOPED_TRACE(std::string(start.name) + ", a block of " + std::to_string(size));
      CheckedTree c;
      start.build(c);
      ASSERT_EQ(c.verify(), "");
      // Values among the tree's, with repeats once the block is large.
      ASSERT_EQ(c.insert(randomValues(size, -5, 4005, static_cast<unsigned>(size))), "");
      ASSERT_EQ(c.verify(), "");
      // Then the same values again: now most copies are refused.
      ASSERT_EQ(c.insert(randomValues(size, -5, 4005, static_cast<unsigned>(size))), "");
      ASSERT_EQ(c.verify(), "");
    }
  }
}

TEST(BlockInsert, BuildsThePlainDescentsTreeForEveryShape) {
  const std::pair<Shape, std::size_t> cases[] = {
      {Shape::kRandom, 100000}, {Shape::kHeavyDuplicates, 100000}, {Shape::kSorted, 5000},
      {Shape::kReversed, 5000}, {Shape::kNearlySorted, 20000},
  };
  for (const auto& [shape, count] : cases) {
    SCOPED_TRACE(shapeName(shape));
    const Values values = makeInput(shape, count);
    // One block, then blocks of uneven sizes as a reader's might end anywhere.
    CheckedTree whole;
    ASSERT_EQ(whole.insert(values), "");
    ASSERT_EQ(whole.verify(), "");
    CheckedTree blocks;
    for (std::size_t at = 0, size = 1; at < values.size(); at += size, size = size * 7 % 3001 + 1) {
      const auto end = values.begin() + static_cast<std::ptrdiff_t>(std::min(values.size(), at + size));
      ASSERT_EQ(blocks.insert(Values(values.begin() + static_cast<std::ptrdiff_t>(at), end)), "");
    }
    ASSERT_EQ(blocks.verify(), "");
  }
}

// Blocks whose order the sort takes a short way with: in order, reversed, or
// with a few values out of place. Repeats make the order among equal values
// matter: the copies that come first are the ones kept.
TEST(BlockInsert, SortsBlocksOfAnyOrder) {
  const auto run = [](std::int32_t from, std::int32_t to, std::int32_t copies) {
    Values out;
    for (std::int32_t v = from; from <= to ? v <= to : v >= to; v += from <= to ? 1 : -1) {
      out.insert(out.end(), static_cast<std::size_t>(copies), v);
    }
    return out;
  };
  const auto join = [](std::initializer_list<Values> parts) {
    Values out;
    for (const Values& part : parts) {
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  };
  Values farSwaps = run(0, 199, 1);
  std::swap(farSwaps[10], farSwaps[150]);
  std::swap(farSwaps[60], farSwaps[61]);
  // Rounds of an ascending run in which a copy of a value goes aside while
  // the earlier copy stays, and the earlier one is then taken aside too,
  // after it: more than a radix sort's worth go aside, and equal values must
  // still come in the order they came.
  Values takenBackAfterCopies;
  for (std::int32_t base = 0; base < 6000; base += 100) {
    const std::int32_t v = base;
    const Values round = {v, v + 10, v + 20, v + 30, v + 40, v + 50, v, v + 15, v + 3};
    takenBackAfterCopies.insert(takenBackAfterCopies.end(), round.begin(), round.end());
    if (base != 0) {
      takenBackAfterCopies.push_back(v - 1);
    }
    const Values rest = run(base + 60, base + 99, 1);
    takenBackAfterCopies.insert(takenBackAfterCopies.end(), rest.begin(), rest.end());
  }
  const std::pair<const char*, Values> cases[] = {
      {"in order, with repeats", run(0, 99, 4)},
      {"reversed, with repeats", run(99, 0, 4)},
      {"reversed, each value once", run(199, 0, 1)},
      {"two far swaps and an adjacent one", farSwaps},
      {"out of place at both ends", join({{199}, run(1, 198, 1), {0}})},
      // 90 and 10 stand out, and then 30 and 20 do
      {"a value out of place hides another", join({run(0, 19, 1), {30, 90, 10}, run(20, 60, 1)})},
      // 30..39 and 90 stand above 10 and all of 20..60: more go aside than the
      // one pass allows, so the block is sorted in full
      {"values out of place hide a run", join({run(0, 19, 1), run(30, 39, 1), {90, 10}, run(20, 60, 1)})},
      // an early 95 and a late 5, copies of values that stay in place
      {"copies out of place", join({{95}, run(0, 99, 2), {5}})},
      {"copies taken aside after later copies", takenBackAfterCopies},
  };
  for (const auto& [name, block] : cases) {
    for (const auto& start : kStarts) {
      SCOPED_TRACE(std::string(name) + ", into " + start.name);
      CheckedTree c;
      start.build(c);
      ASSERT_EQ(c.insert(block), "");
      ASSERT_EQ(c.verify(), "");
    }
  }
}

// A block of copies of one value, 7, into a tree that already holds live and
// flagged copies of it, among other values: only as many copies as the limit
// still allows are kept, the first ones of the block.
struct CopiesCase {
  const char* before;  // "i7" inserts 7, "d7" deletes it
  std::size_t copies;  // in the block
  const char* shape;   // the tree afterwards
};

TEST(BlockInsert, KeepsOnlyTheCopiesTheLimitAllows) {
  const CopiesCase cases[] = {
      // no copy yet: three of the block are kept
      {"i5 i9", 70, "5(,9(7(,7(,7)),))"},
      {"i5 i9 i7", 70, "5(,9(7(,7(,7)),))"},                // one live copy: two more
      {"i5 i9 i7 i7", 70, "5(,9(7(,7(,7)),))"},             // two: one more
      {"i5 i9 i7 i7 i7", 70, "5(,9(7(,7(,7)),))"},          // three: none
      {"i5 i9 i7 d7", 70, "5(,9(7*(,7(,7(,7))),))"},        // a flagged one does not count
      {"i5 i9 i7 i7 d7 i7", 70, "5(,9(7*(,7(,7(,7))),))"},  // one flagged, two live
      {"i5 i9 i7 d7 i7 d7 i7 d7", 70, "5(,9(7*(,7*(,7*(,7(,7(,7))))),))"},
      {"i7 i7 i7 d7 d7 d7", 2, "7*(,7*(,7*(,7(,7))))"},  // three flagged, none live: both kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + ", then " + std::to_string(c.copies) + " copies of 7");
    CheckedTree checked;
    std::istringstream steps(c.before);
    for (std::string step; steps >> step;) {
      const std::int32_t value = std::stoi(step.substr(1));
      ASSERT_EQ(step[0] == 'i' ? checked.insert(value) : checked.deleteValue(value), "");
    }
    ASSERT_EQ(checked.insert(Values(c.copies, 7)), "");
    EXPECT_EQ(shapeOf(checked.tree().getRoot()), c.shape);
    EXPECT_EQ(checked.verify(), "");
  }
}

// Blocks, single inserts and deletions mixed: a deletion changes the live
// counts that later inserts must see, and blocks land below flagged copies.
TEST(BlockInsert, AgreesWithThePlainDescentWithDeletionsBetween) {
  for (const unsigned seed : {11U, 12U, 13U, 14U}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> value(-300, 300);
    std::uniform_int_distribution<int> pick(0, 9);
    CheckedTree c;
    for (int step = 0; step < 400; ++step) {
      const int what = pick(random);
      if (what < 3) {  // an ascending or descending run, as a block
        Values run;
        std::int32_t from = value(random);
        for (int i = pick(random) * 15; i > 0; --i, from += (what == 0 ? -1 : 1) * (pick(random) % 3)) {
          run.push_back(from);
        }
        ASSERT_EQ(c.insert(run), "") << "step " << step;
      } else if (what < 6) {
        ASSERT_EQ(c.insert(randomValues(static_cast<std::size_t>(pick(random)) * 40, -300, 300,
                                        seed + static_cast<unsigned>(step))),
                  "")
            << "step " << step;
      } else if (what < 8) {
        ASSERT_EQ(c.insert(value(random)), "") << "step " << step;
      } else {
        for (int i = pick(random); i >= 0; --i) {
          c.deleteValue(value(random));
        }
      }
      ASSERT_EQ(c.verify(), "") << "step " << step;
    }
  }
}

// A long chain that a few scattered values of a block walk down while the
// rest part near the root, and a chain that the block's values all pass.
TEST(BlockInsert, WalksChainsOnceWhateverTheirHeight) {
  constexpr std::int32_t kChainTop = INT32_MAX;
  constexpr std::int32_t kChainLength = 20000;
  Values chain;
  for (std::int32_t i = kChainLength; i > 0; --i) {
    chain.push_back(kChainTop - i);  // ascending: a chain of right children
  }
  std::mt19937 random(5);
  std::uniform_int_distribution<std::int32_t> below(INT32_MIN, kChainTop - kChainLength - 1);
  std::uniform_int_distribution<std::int32_t> inChain(kChainTop - kChainLength, kChainTop);
  std::uniform_int_distribution<int> percent(0, 99);
  Values block;
  for (int i = 0; i < 40000; ++i) {
    block.push_back(percent(random) == 0 ? inChain(random) : below(random));
  }
  CheckedTree c;
  ASSERT_EQ(c.insert(chain), "");
  ASSERT_EQ(c.insert(block), "");
  ASSERT_EQ(c.verify(), "");
  // Below the chain's bottom: every value of the block passes all of it.
  ASSERT_EQ(c.insert(Values(3000, kChainTop)), "");
  ASSERT_EQ(c.verify(), "");
}

// The Nth allocation of an insert fails, for every N: the tree afterwards
// is the tree before the call, node for node.
TEST(BlockInsert, FailedAllocationLeavesTheTreeAsItWas) {
  Values nearlyInOrder(150);
  std::iota(nearlyInOrder.begin(), nearlyInOrder.end(), 0);
  std::swap(nearlyInOrder[20], nearlyInOrder[120]);
  Values inOrder(150);
  std::iota(inOrder.begin(), inOrder.end(), 0);
  const Values inReverse(inOrder.rbegin(), inOrder.rend());
  const std::pair<const char*, Values> inserts[] = {
      {"a block", randomValues(150, -5, 1005, 3)},           // comparison-sorted: too short to radix-sort
      {"a block in order", inOrder},                         // built as a chain, with no spine
      {"a block in reverse", inReverse},                     // built as a chain leaning left
      {"a block nearly in order", nearlyInOrder},            // two sorted apart, in a room of their own
      {"a block of copies of one value", Values(100, 500)},  // the limit refuses most
      {"a short range", randomValues(12, -5, 1005, 4)},      // sorted as the block is, with fewer nodes
      {"one value", {7}},
  };
  for (const auto& start : kStarts) {
    for (const auto& [name, values] : inserts) {
      SCOPED_TRACE(std::string(start.name) + ", " + name);
      bool succeeded = false;
      for (std::size_t n = 0; !succeeded; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        CheckedTree c;
        start.build(c);
        fixedDupBST& tree = c.tree();
        const std::string before = shapeOf(tree.getRoot());
        const std::size_t sizeBefore = tree.size();
        const std::int32_t dupCountBefore = tree.getDupCount();
        const std::size_t heldBefore = testing_support::heldBytes();
        testing_support::failAllocationAfter(n);
        bool threw = false;
        try {
          if (values.size() == 1) {
            tree.insert(values[0]);
          } else {
            tree.insert(values.data(), values.data() + values.size());
          }
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        succeeded = !testing_support::disarmAllocationFailure();
        if (!succeeded && !threw) {
          // Only the index of a deep tree failed: the insert is whole, and
          // the tree goes on without it.
          CheckedTree whole;
          start.build(whole);
          ASSERT_EQ(values.size() == 1 ? whole.insert(values[0]) : whole.insert(values), "");
          ASSERT_EQ(shapeOf(tree.getRoot()), shapeOf(whole.tree().getRoot()));
          ASSERT_EQ(tree.size(), whole.tree().size());
          ASSERT_EQ(tree.getDupCount(), whole.tree().getDupCount());
        } else if (!succeeded) {
          ASSERT_EQ(shapeOf(tree.getRoot()), before);
          ASSERT_EQ(tree.size(), sizeBefore);
          ASSERT_EQ(tree.getDupCount(), dupCountBefore);
          ASSERT_EQ(testing_support::heldBytes(), heldBefore) << "the failed insert kept what it allocated";
          // The tree still works: the same insert now succeeds, as the plain
          // descent's does.
          ASSERT_EQ(values.size() == 1 ? c.insert(values[0]) : c.insert(values), "");
          ASSERT_EQ(c.verify(), "");
        }
      }
    }
  }
}

}  // namespace

namespace {

// The dump makes room for the pending nodes of the tree's height, so the
// height must be the real one, not the sum of the parts built: one range of
// 200,000 scattered values is about 40 deep, and a height counted as a chain
// would ask the dump for 200,000 entries.
TEST(BlockInsert, KeepsTheExactHeightForTheDump) {
  const Values values = randomValues(200000, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max(), 7);
  fixedDupBST tree;
  tree.insert(values.begin(), values.end());
  for (int i = 0; i < 1000; ++i) {
    tree.insert(values[static_cast<std::size_t>(i)] ^ 1);  // single inserts next to block nodes
  }
  const testing_support::TempDir dir;
  const std::string name = (dir.path() / "dump.txt").string();
  testing_support::takeLargestAllocation();
  EXPECT_TRUE(tree.dumpTree(name));
  EXPECT_LE(testing_support::takeLargestAllocation(), std::size_t{64} * 1024)
      << "the dump's largest allocation";
}

}  // namespace

namespace {

// The workspace a caller budgets never wraps: where the true figure passes
// the largest std::size_t (2^28 values already do on a 32-bit machine), it
// is that largest.
TEST(BlockInsert, WorkspaceSaturatesInsteadOfWrapping) {
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  const std::uint64_t counts[] = {0,
                                  1,
                                  1000,
                                  std::uint64_t{1} << 28,
                                  std::uint64_t{1} << 31,
                                  std::uint64_t{kMost} / 16,
                                  std::uint64_t{kMost}};
  std::uint64_t previous = 0;
  for (const std::uint64_t count : counts) {
    SCOPED_TRACE(count);
    const std::size_t workspace = fixedDupBST::insertWorkspace(static_cast<std::size_t>(count));
    // 16 bytes a value at the least, counted without wrapping.
    const bool fits = count <= kMost / 16;
    EXPECT_TRUE(fits ? workspace >= count * 16 : workspace == kMost) << workspace;
    EXPECT_GE(workspace, previous);
    previous = workspace;
  }
  EXPECT_EQ(fixedDupBST::insertWorkspace(kMost), kMost);
}

}  // namespace
