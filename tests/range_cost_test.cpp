// The range insert's cost promises, held by counting its work: the split's
// comparisons against what a merge of the block into the tree costs, and the
// sort's passes over each block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "checked_tree.h"
#include "fixedDupBST.h"
#include "inputs.h"
#include "work_count.h"

namespace {

using testing_support::CheckedTree;
using Values = std::vector<std::int32_t>;
using fixedDupBST_work::counts;

static_assert(fixedDupBST_work::kCounted, "the tests link the copy of the tree that counts its work");

// Values in blocks of these sizes in turn, as a reader hands them over.
constexpr std::size_t kBlockSizes[] = {5000, 1, 777, 12000, 64};

template <typename OnBlock>
void inBlocks(const Values& values, OnBlock&& onBlock) {
  for (std::size_t at = 0, turn = 0; at < values.size(); ++turn) {
    const std::size_t size = std::min(values.size() - at, kBlockSizes[turn % std::size(kBlockSizes)]);
    onBlock(Values(values.begin() + static_cast<std::ptrdiff_t>(at),
                   values.begin() + static_cast<std::ptrdiff_t>(at + size)));
    at += size;
  }
}

// What the split may cost to walk `block` down `tree`, as the docs state it:
// 2 comparisons at a node that the values pass all one way, and
// 3 * log2(s + 1) + 4 at a node where they part, s being the smaller side.
// Found by walking the tree with the block's values in order, each node's
// values told apart by a binary search of their own.
double splitBound(const fixedDupBST& tree, Values block) {
  std::sort(block.begin(), block.end());
  struct Span {
    fixedDupBST::NodeView node;
    std::size_t begin;
    std::size_t end;
  };
  std::vector<Span> pending{{tree.getRoot(), 0, block.size()}};
  double bound = 0;
  while (!pending.empty()) {
    const Span span = pending.back();
    pending.pop_back();
    if (!span.node) {
      continue;
    }
    const auto first = block.begin() + static_cast<std::ptrdiff_t>(span.begin);
    const auto last = block.begin() + static_cast<std::ptrdiff_t>(span.end);
    const auto split =
        static_cast<std::size_t>(std::lower_bound(first, last, span.node.value()) - block.begin());
    const std::size_t smaller = std::min(split - span.begin, span.end - split);
    bound += smaller == 0 ? 2 : 3 * std::log2(static_cast<double>(smaller) + 1) + 4;
    if (split > span.begin) {
      pending.push_back({span.node.left(), span.begin, split});
    }
    if (span.end > split) {
      pending.push_back({span.node.right(), split, span.end});
    }
  }
  return bound;
}

// Sequences in order, interleaved value by value: each grows a chain of its
// own, and each block adds to the end of every chain. A span skips down its
// chain from checkpoint to checkpoint, so a block costs a few comparisons a
// value and a few levels a chain, however tall the chains have grown;
// walked node by node, it would cost the chains' heights.
TEST(RangeInsert, BlocksSkipDownTheChainsTheyAddTo) {
  constexpr std::size_t kBlock = 1000;
  for (const std::int32_t sequences : {1, 8, 64}) {
    SCOPED_TRACE(std::to_string(sequences) + " sequences");
    const std::int32_t each = 400000 / sequences;
    Values values;
    for (std::int32_t i = 0; i < each; ++i) {
      for (std::int32_t s = 0; s < sequences; ++s) {
        values.push_back(s * each + i);
      }
    }
    fixedDupBST tree;
    std::uint64_t most = 0;
    for (std::size_t at = 0; at < values.size(); at += kBlock) {
      counts = {};
      tree.insert(values.data() + at, values.data() + at + kBlock);
      most = std::max(most, counts.splitComparisons);
    }
    ASSERT_EQ(tree.size(), values.size());
    EXPECT_LE(most, 4 * kBlock + 256 * static_cast<std::size_t>(sequences))
        << "the most comparisons a block of " << kBlock << " made, into chains up to " << tree.height()
        << " tall";
  }
}

class EveryShape : public ::testing::TestWithParam<Shape> {};

// Down a chain whose gaps the block fills, a split that searched the whole
// span would cost its logarithm at every node.
TEST_P(EveryShape, SplitCostsAboutAMergeOfTheBlockIntoTheTree) {
  const Values values = makeInput(GetParam(), 40000);
  fixedDupBST tree;
  std::size_t index = 0;
  inBlocks(values, [&](const Values& block) {
    const double bound = splitBound(tree, block);
    counts = {};
    tree.insert(block.data(), block.data() + block.size());
    EXPECT_LE(static_cast<double>(counts.splitComparisons), bound)
        << "block " << index << " of " << block.size() << " values, into " << tree.size() - block.size()
        << " or more nodes";
    ++index;
  });
}

// The sort's passes over one block, at the most, by shape: none in order,
// one when few values are out of place (up to a stray pair in ten) or the
// block is monotone runs (a few that overlap, or any number whose ranges
// follow one another), the radix sort's four (its counts and three digits)
// otherwise.
std::uint64_t mostPasses(Shape shape) {
  switch (shape) {
    case Shape::kRandom:
    case Shape::kHeavyDuplicates:
    case Shape::kGapsShuffled:
      return 4;
    case Shape::kSorted:
    case Shape::kReversed:
    case Shape::kOneValue:
      return 0;
    case Shape::kNearlySorted:
    case Shape::kScatteredSwaps:
    case Shape::kTurnedSegments:
    case Shape::kMostlyAscending:
    case Shape::kStraysEvery33:
    case Shape::kAscendingFarPairs:
    case Shape::kZigzag:
    case Shape::kInterleavedThree:
    case Shape::kInterleavedEight:
    case Shape::kSawtooth:
    case Shape::kGapsAscending:
    case Shape::kGapsDescending:
    case Shape::kStrayPairs:
    case Shape::kInterleavedThousand:
    case Shape::kTurnedRuns:
      return 1;
  }
  return 0;
}

TEST_P(EveryShape, SortsEachBlockInAsFewPassesAsItsOrderAllows) {
  const Values values = makeInput(GetParam(), 40000);
  fixedDupBST tree;
  std::size_t index = 0;
  inBlocks(values, [&](const Values& block) {
    counts = {};
    tree.insert(block.data(), block.data() + block.size());
    // A short block is sorted by comparisons, counted as a merge sort's passes.
    if (block.size() >= 512) {
      EXPECT_LE(counts.sortPasses, mostPasses(GetParam())) << "block " << index << " of " << block.size();
    }
    ++index;
  });
}

INSTANTIATE_TEST_SUITE_P(Shapes, EveryShape, ::testing::ValuesIn(kAllShapes), [](const auto& param) {
  std::string name = shapeName(param.param);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

Values join(std::initializer_list<Values> parts) {
  Values out;
  for (const Values& part : parts) {
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

// from, from + step, ... up to `to` (down, with a negative step).
Values run(std::int32_t from, std::int32_t to, std::int32_t step = 1) {
  Values out;
  for (std::int32_t v = from; step > 0 ? v <= to : v >= to; v += step) {
    out.push_back(v);
  }
  return out;
}

// Value by value from each part in turn, while they last.
Values interleave(std::initializer_list<Values> parts) {
  Values out;
  for (std::size_t i = 0;; ++i) {
    const std::size_t before = out.size();
    for (const Values& part : parts) {
      if (i < part.size()) {
        out.push_back(part[i]);
      }
    }
    if (out.size() == before) {
      return out;
    }
  }
}

Values repeated(const Values& values, std::size_t copies) {
  Values out;
  for (const std::int32_t v : values) {
    out.insert(out.end(), copies, v);
  }
  return out;
}

struct BlockCase {
  const char* name;
  Values block;
  std::uint64_t passes;   // the sort's passes over it
  std::uint64_t givenUp;  // tries of the few-out-of-place way that gave up
};

// Each block into an empty tree and into a chain that its values fill the
// gaps of: the tree must be the plain descent's, by the sort's way the
// order allows.
TEST(BlockSort, TakesTheWayTheBlocksOrderAllows) {
  Values tenPairs = run(0, 999);
  for (std::int32_t r = 0; r < 20; ++r) {
    tenPairs = join({tenPairs, run(100 + 40 * r, 139 + 40 * r), run(1000 + 40 * r, 1039 + 40 * r)});
  }
  Values takenBack = join({run(0, 599), {5000, 5001}, run(600, 999)});
  for (std::int32_t r = 0; r < 40; ++r) {
    takenBack = join({takenBack, run(r, 900 + r, 100)});
  }
  Values turnedRuns;
  for (std::int32_t r = 0; r < 12; ++r) {
    turnedRuns = join({turnedRuns, run(100 * r + 99, 100 * r, -1)});
  }
  const Values twoTurnedStretches = join({turnedRuns, turnedRuns});
  Values twenty;
  for (std::int32_t r = 0; r < 20; ++r) {
    twenty.push_back(100 * r);
  }
  Values twentyInterleaved;
  for (std::int32_t i = 0; i < 50; ++i) {
    for (const std::int32_t first : twenty) {
      twentyInterleaved.push_back(first + i);
    }
  }
  const Values roundMidway(twentyInterleaved.begin() + 7, twentyInterleaved.end());
  Values oneOutOfItsRun = twentyInterleaved;
  std::swap(oneOutOfItsRun[405], oneOutOfItsRun[425]);
  Values nineOverlapping;
  for (std::int32_t r = 0; r < 9; ++r) {
    nineOverlapping = join({nineOverlapping, run(0, 99 - r)});
  }
  // Runs side by side whose ranges overlap, `count` of them: long ones,
  // values equal across them, then a run of two values and one of one.
  const auto overlapping = [](std::int32_t count) {
    Values out;
    for (std::int32_t r = 0; r + 2 < count; ++r) {
      out = join({out, run(r, 200 + 3 * r)});
    }
    return join({out, {150, 151}, {100}});
  };
  // Passes of the radix sort: its counts, and one per digit of 11 bits that
  // is not the same in every value.
  const BlockCase cases[] = {
      // more out of place than the way takes aside: it gives up having moved
      // entries, and the block is sorted whole from its values again
      {"in order, then twenty pairs of runs behind and ahead", tenPairs, 2, 1},
      {"two taken back, then too many behind", takenBack, 3, 1},
      {"two runs in order, one after the other", join({run(0, 1998, 2), run(1, 1999, 2)}), 1, 0},
      {"runs side by side, each way",
       join({run(0, 799), run(1599, 800, -1), run(1600, 2399), run(3199, 2400, -1), run(5, 600),
             run(9000, 8000, -1), run(-700, -1), run(2, 2)}),
       1, 0},
      // merged with each run's state in registers, or past four in arrays
      {"three runs side by side that overlap", overlapping(3), 1, 0},
      {"four runs side by side that overlap", overlapping(4), 1, 0},
      {"five runs side by side that overlap", overlapping(5), 1, 0},
      {"eight runs side by side that overlap", overlapping(8), 1, 0},
      // one too many for the merge, and too many out of place
      {"nine runs side by side", nineOverlapping, 2, 1},
      // the same run again and again is interleaved at its length, each run
      // a value repeated
      {"one run nine times",
       join({run(0, 99), run(0, 99), run(0, 99), run(0, 99), run(0, 99), run(0, 99), run(0, 99), run(0, 99),
             run(0, 99)}),
       1, 0},
      {"descending runs side by side, in ascending order", turnedRuns, 1, 0},
      {"descending runs side by side, in two stretches that overlap", twoTurnedStretches, 2, 0},
      {"runs with repeats, side by side", join({repeated(run(0, 300), 3), repeated(run(0, 300), 2)}), 1, 0},
      // read from its end, a descending run's repeats would come in reverse
      {"a descending run with repeats", join({run(0, 600), repeated(run(600, 0, -1), 2)}), 2, 0},
      {"the two ends closing in", interleave({run(0, 999), run(1999, 1000, -1)}), 1, 0},
      {"three ascending, interleaved, the last round short",
       interleave({run(0, 299), run(300, 599), run(600, 898)}), 1, 0},
      {"eight interleaved, every other descending",
       interleave({run(0, 99), run(199, 100, -1), run(200, 299), run(399, 300, -1), run(400, 499),
                   run(599, 500, -1), run(600, 699), run(799, 700, -1)}),
       1, 0},
      {"equal values across interleaved runs", interleave({repeated(run(0, 300), 2), run(0, 600)}), 1, 0},
      // past eight runs, interleaved ones are read in turn where their
      // ranges follow one another, and are not merged where they overlap
      {"nine interleaved",
       interleave({run(0, 99), run(100, 199), run(200, 299), run(300, 399), run(400, 499), run(500, 599),
                   run(600, 699), run(700, 799), run(800, 899)}),
       1, 0},
      {"nine interleaved, their ranges overlapping",
       interleave({run(0, 99), run(10, 109), run(20, 119), run(30, 129), run(40, 139), run(50, 149),
                   run(60, 159), run(70, 169), run(80, 179)}),
       2, 1},
      {"twenty interleaved, a round cut where the block begins", roundMidway, 1, 0},
      // found out as it is read, then sorted whole
      {"twenty interleaved, one value out of its run", oneOutOfItsRun, 2, 1},
      // as many aside as take a radix sort of their own
      {"two stray values in ten", makeInput(Shape::kStrayPairs, 4000), 1, 0},
      // the steps down of the run it starts with count among its descents:
      // far too many to take aside, so it is radix-sorted at once
      {"a run down, then values in no order", join({run(2999, 0, -1), makeInput(Shape::kRandom, 1000)}), 4,
       0},
  };
  for (const auto& c : cases) {
    for (const bool intoChain : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (intoChain ? ", into a chain" : ", into an empty tree"));
      CheckedTree checked;
      if (intoChain) {
        ASSERT_EQ(checked.insert(run(-1001, 10001, 4)), "");
      }
      counts = {};
      ASSERT_EQ(checked.insert(c.block), "");
      EXPECT_EQ(counts.sortPasses, c.passes);
      EXPECT_EQ(counts.sortsGivenUp, c.givenUp);
      ASSERT_EQ(checked.verify(), "");
    }
  }
}

}  // namespace
