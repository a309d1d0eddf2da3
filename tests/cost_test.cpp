// What each single operation costs, counted, never timed: the nodes it
// visits (work_count.h, in the copy of the tree that the tests link) are
// held to a logarithm of the tree's size and a constant, on every shape a
// tree takes, and the memory the tree holds beside its nodes to what
// indexBytes tells. A fault that makes a descent start far above its end
// (an index that keeps one checkpoint, a lookup that always starts at the
// root) turns these linear costs quadratic and fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "failing_allocation.h"
#include "fixedDupBST.h"
#include "inputs.h"
#include "work_count.h"

namespace {

using Values = std::vector<std::int32_t>;

constexpr std::size_t kCount = 40000;

std::size_t bits(std::size_t n) {
  std::size_t b = 0;
  for (; n != 0; n >>= 1) {
    ++b;
  }
  return b;
}

// The most nodes one operation may visit in a tree of `nodes`: a descent
// from the root of a tree not deep for its size (three times the bits and
// 16), or from a checkpoint (fewer than 64), the three latest copies a
// checkpoint keeps, and the 32 levels an insert walks again to make one.
std::uint64_t mostVisits(std::size_t nodes) {
  return std::max<std::uint64_t>(3 * bits(nodes) + 16, 64) + 3 + 32;
}

// The index's walks over new nodes: each node at most twice (once when the
// tree first becomes deep, once by the range insert that made it), and the
// way down to each new part.
std::uint64_t mostIndexed(std::size_t nodes, std::size_t ranges) { return 2 * nodes + 64 * ranges; }

// Visits of one operation.
std::uint64_t visitsOf(const std::function<void()>& operation) {
  fixedDupBST_work::counts = {};
  operation();
  return fixedDupBST_work::counts.visits;
}

struct SingleCase {
  std::string name;
  std::function<Values()> values;
};

std::vector<SingleCase> singleCases() {
  std::vector<SingleCase> cases;
  for (const std::size_t k : {std::size_t{1}, std::size_t{2}, std::size_t{8}, std::size_t{9}, std::size_t{16},
                              std::size_t{100}, std::size_t{1000}, std::size_t{10000}}) {
    for (const auto& [way, name] :
         {std::pair{Way::kAscending, "ascending"}, std::pair{Way::kDescending, "descending"},
          std::pair{Way::kMixed, "mixed"}}) {
      cases.push_back(
          {std::to_string(k) + "_" + name, [k = k, way = way] { return interleaved(k, way, kCount); }});
    }
  }
  for (const Order order : kAllOrders) {
    if (order != Order::kRandom) {  // a shape below
      cases.push_back({orderName(order), [order] { return inOrder(order, kCount); }});
    }
  }
  for (const Shape shape : kAllShapes) {
    cases.push_back({shapeName(shape), [shape] { return makeInput(shape, kCount); }});
  }
  for (SingleCase& c : cases) {
    for (char& ch : c.name) {
      ch = ch == '-' ? '_' : ch;
    }
  }
  return cases;
}

class SingleInserts : public testing::TestWithParam<SingleCase> {};

// Every insert on its own, then a delete of each value inserted long
// before, then a lookup of each: none visits more than the bound.
TEST_P(SingleInserts, EachOperationVisitsALogarithmOfTheTree) {
  const Values values = GetParam().values();
  fixedDupBST tree;
  std::uint64_t worst = 0;
  std::uint64_t indexed = 0;
  for (const std::int32_t v : values) {
    worst = std::max(worst, visitsOf([&] { tree.insert(v); }));
    indexed += fixedDupBST_work::counts.indexed;
  }
  const std::uint64_t bound = mostVisits(tree.size());
  EXPECT_LE(worst, bound) << "insert";
  EXPECT_LE(indexed, mostIndexed(tree.size(), 0));
  worst = 0;
  for (std::size_t i = 0; i < values.size(); i += 3) {
    worst = std::max(worst, visitsOf([&] { tree.deleteValue(values[i]); }));
    tree.insert(values[values.size() - 1 - i]);
  }
  EXPECT_LE(worst, bound) << "deleteValue";
  worst = 0;
  for (const std::int32_t v : values) {
    worst = std::max(worst, visitsOf([&] { static_cast<void>(tree.count(v)); }));
    worst = std::max(worst, visitsOf([&] { static_cast<void>(tree.search(v + 1)); }));
  }
  EXPECT_LE(worst, bound) << "count and search";
}

// Sequences in order, however many are interleaved, go on from their last
// nodes, and so does a value deleted and inserted again: once a checkpoint
// lies on a sequence's way, an insert visits a node or two, not the up to
// 64 below the checkpoint. A mechanism that keeps too few such nodes, or
// forgets them, stays within the bound above but fails here.
TEST(SingleInserts, SequencesGoOnFromTheirLastNodes) {
  constexpr std::size_t kPerSequence = 1000;
  for (const std::size_t k : {std::size_t{1}, std::size_t{9}, std::size_t{100}, std::size_t{1000}}) {
    for (const Way way : {Way::kAscending, Way::kDescending, Way::kMixed}) {
      SCOPED_TRACE(std::to_string(k) + " sequences, way " + std::to_string(static_cast<int>(way)));
      const Values values = interleaved(k, way, k * kPerSequence);
      fixedDupBST tree;
      std::uint64_t visits = 0;
      for (const std::int32_t v : values) {
        visits += visitsOf([&] { tree.insert(v); });
      }
      EXPECT_LE(visits, 8 * values.size());
    }
  }
  fixedDupBST tree;
  const Values chain = interleaved(1, Way::kAscending, kCount);
  tree.insert(chain.begin(), chain.end());
  std::uint64_t visits = 0;
  constexpr int kCycles = 10000;
  for (int i = 0; i < kCycles; ++i) {
    visits += visitsOf([&] { tree.insert(5); });
    visits += visitsOf([&] { tree.deleteValue(5); });
    visits += visitsOf([&] { static_cast<void>(tree.count(5)); });
  }
  EXPECT_LE(visits, std::uint64_t{3} * 8 * kCycles) << "delete-reinsert cycles";
}

// The index beside the nodes stays within indexBytes, on every shape.
TEST_P(SingleInserts, HoldsNoMoreThanIndexBytesBesideItsNodes) {
  const Values values = GetParam().values();
  testing_support::takePeakBytes();
  const std::size_t before = testing_support::heldBytes();
  {
    fixedDupBST tree;
    for (const std::int32_t v : values) {
      tree.insert(v);
    }
    const std::size_t peak = testing_support::takePeakBytes() - before;
    const std::size_t nodes = tree.size() * sizeof(fixedDupBST::Node);
    EXPECT_LE(peak, nodes + fixedDupBST::indexBytes(tree.size()));
    EXPECT_LE(tree.indexHeld(), fixedDupBST::indexBytes(tree.size()));
    EXPECT_LE(tree.indexHeld(), peak - nodes + 4096);  // what it holds is what it allocated
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, SingleInserts, testing::ValuesIn(singleCases()),
                         [](const testing::TestParamInfo<SingleCase>& param) { return param.param.name; });

// The checkpoints that the shape of a tree calls for: a node kHalf (32)
// levels below its nearest checkpoint, or the root, is one exactly when its
// subtree goes 32 levels further down. Worked out from the shape alone.
std::uint64_t checkpointsOf(fixedDupBST::NodeView root) {
  struct Visit {
    fixedDupBST::NodeView node;
    std::size_t parent;
  };
  std::vector<Visit> order;  // parents before their children
  if (root) {
    order.push_back({root, 0});
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (const fixedDupBST::NodeView child : {order[i].node.left(), order[i].node.right()}) {
      if (child) {
        order.push_back({child, i});
      }
    }
  }
  std::vector<std::size_t> height(order.size(), 1);
  for (std::size_t i = order.size(); i-- > 1;) {
    height[order[i].parent] = std::max(height[order[i].parent], height[i] + 1);
  }
  std::vector<std::size_t> reach(order.size(), 0);
  std::uint64_t made = 0;
  for (std::size_t i = 1; i < order.size(); ++i) {
    const std::size_t parent = order[i].parent;
    const bool parentMade = reach[parent] == 32 && height[parent] > 32;
    reach[i] = parentMade ? 1 : reach[parent] + 1;
  }
  for (std::size_t i = 0; i < order.size(); ++i) {
    made += reach[i] == 32 && height[i] > 32 ? 1 : 0;
  }
  return made;
}

// Every route that makes a tree leaves its index with exactly the
// checkpoints its shape calls for, none twice: too few would let a descent
// walk further than the bound, too many would hold more than indexBytes.
TEST(Index, HoldsExactlyTheCheckpointsTheShapeCallsFor) {
  using Build = std::function<fixedDupBST(const Values&)>;
  const auto singles = [](fixedDupBST& tree, Values::const_iterator from, Values::const_iterator to) {
    for (; from != to; ++from) {
      tree.insert(*from);
    }
  };
  const std::pair<const char*, Build> routes[] = {
      {"single inserts",
       [&](const Values& values) {
         fixedDupBST tree;
         singles(tree, values.begin(), values.end());
         return tree;
       }},
      {"one range",
       [](const Values& values) {
         fixedDupBST tree;
         tree.insert(values.begin(), values.end());
         return tree;
       }},
      {"ranges of 1000",
       [](const Values& values) {
         fixedDupBST tree;
         for (std::size_t at = 0; at < values.size(); at += 1000) {
           tree.insert(values.begin() + static_cast<std::ptrdiff_t>(at),
                       values.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1000, values.size())));
         }
         return tree;
       }},
      {"a range, then single inserts",
       [&](const Values& values) {
         const auto half = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
         fixedDupBST tree;
         tree.insert(values.begin(), half);
         singles(tree, half, values.end());
         return tree;
       }},
      {"single inserts, then ranges, moved and swapped between",
       [&](const Values& values) {
         const auto third = static_cast<std::ptrdiff_t>(values.size() / 3);
         fixedDupBST tree;
         singles(tree, values.begin(), values.begin() + third);
         fixedDupBST moved(std::move(tree));
         moved.insert(values.begin() + third, values.begin() + 2 * third);
         fixedDupBST other;
         swap(moved, other);
         other.insert(values.begin() + 2 * third, values.end());
         return other;
       }},
  };
  std::vector<std::pair<std::string, Values>> inputs;
  for (const Shape shape : kAllShapes) {
    inputs.emplace_back(shapeName(shape), makeInput(shape, kCount));
  }
  inputs.emplace_back("1000 ascending sequences", interleaved(1000, Way::kAscending, kCount));
  inputs.emplace_back("9 mixed sequences", interleaved(9, Way::kMixed, kCount));
  for (const auto& [name, values] : inputs) {
    for (const auto& [route, build] : routes) {
      SCOPED_TRACE(name + ", " + route);
      fixedDupBST_work::counts = {};
      const fixedDupBST tree = build(values);
      const std::uint64_t expected = tree.indexHeld() == 0 ? 0 : checkpointsOf(tree.getRoot());
      EXPECT_EQ(fixedDupBST_work::counts.checkpoints, expected);
    }
  }
}

// After a range insert, which makes the tree as tall as the input on
// ordered shapes: lookups and deletes of random values, and cycles of one
// value deleted and inserted again.
TEST(RangeThenSingle, LookupsAndDeletesVisitALogarithmOfTheTree) {
  for (const Shape shape : {Shape::kSorted, Shape::kReversed, Shape::kZigzag, Shape::kNearlySorted,
                            Shape::kMostlyAscending, Shape::kInterleavedEight}) {
    SCOPED_TRACE(shapeName(shape));
    const Values values = makeInput(shape, kCount);
    fixedDupBST tree;
    tree.insert(values.begin(), values.end());
    const std::uint64_t bound = mostVisits(tree.size());
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> at(0, values.size() - 1);
    std::uint64_t worst = 0;
    for (int i = 0; i < 2000; ++i) {
      const std::int32_t v = values[at(random)];
      worst = std::max(worst, visitsOf([&] { static_cast<void>(tree.search(v)); }));
      worst = std::max(worst, visitsOf([&] { static_cast<void>(tree.count(v)); }));
      worst = std::max(worst, visitsOf([&] { tree.deleteValue(v); }));
    }
    const std::int32_t last = values.back();
    for (int i = 0; i < 2000; ++i) {
      worst = std::max(worst, visitsOf([&] { tree.insert(last); }));
      worst = std::max(worst, visitsOf([&] { tree.deleteValue(last); }));
    }
    worst = std::max(worst, visitsOf([&] { static_cast<void>(tree.contains(last)); }));
    EXPECT_LE(worst, bound);
  }
}

// The standard algorithms that copy the iterator and step the copies in
// any order, over `tree`, whose input was `values`. The needle's first
// element matches everywhere and its second nowhere: at each node a copy
// steps ahead and falls back behind the one left there.
std::vector<std::pair<const char*, std::function<void()>>> standardAlgorithms(const fixedDupBST& tree,
                                                                              const Values& values) {
  const auto matches = [](std::int32_t, std::int32_t wanted) { return wanted == 0; };
  const std::int32_t middle = values[values.size() / 2];
  return {
      {"search",
       [&tree, matches] {
         static constexpr std::int32_t kNeedle[] = {0, 1};
         static_cast<void>(std::search(tree.begin(), tree.end(), kNeedle, kNeedle + 2, matches));
       }},
      {"lower_bound",
       [&tree, middle] { static_cast<void>(std::lower_bound(tree.begin(), tree.end(), middle)); }},
      {"equal_range",
       [&tree, middle] { static_cast<void>(std::equal_range(tree.begin(), tree.end(), middle)); }},
      {"adjacent_find",
       [&tree] { static_cast<void>(std::adjacent_find(tree.begin(), tree.end(), std::greater<>())); }},
      {"is_sorted", [&tree] { static_cast<void>(std::is_sorted(tree.begin(), tree.end())); }},
  };
}

// A range-for over `tree`, whose input was `values`, that counts into
// `found` the copies of the input's first value, so that the walk is not
// optimized away.
std::function<void()> rangeFor(const fixedDupBST& tree, const Values& values, std::size_t& found) {
  return [&tree, &values, &found] {
    for (const std::int32_t value : tree) {
      found += value == values[0] ? 1 : 0;
    }
  };
}

// The standard algorithms walk at their own cost, as on a list: a few
// visits a node.
TEST(Iteration, StandardAlgorithmsWalkInLinearWork) {
  for (const Shape shape : {Shape::kSorted, Shape::kReversed, Shape::kZigzag, Shape::kRandom}) {
    SCOPED_TRACE(shapeName(shape));
    const Values values = makeInput(shape, kCount);
    fixedDupBST tree;
    tree.insert(values.begin(), values.end());
    const std::uint64_t nodes = tree.size();
    for (const auto& [name, algorithm] : standardAlgorithms(tree, values)) {
      EXPECT_LE(visitsOf(algorithm), 8 * nodes) << name;
    }
  }
}

// A left chain that a range insert makes has its nodes one after another
// in memory, lowest first, and the iterator keeps a run of them in one
// frame: a slab's share of the chain, not a frame a node. So on reversed
// and zigzag input (a left chain, and a chain whose every other node is
// pending) a walk writes a few frames, however its copies are stepped.
TEST(Iteration, LeftChainsOfARangeTakeAFrameARun) {
  for (const Shape shape : {Shape::kReversed, Shape::kZigzag}) {
    SCOPED_TRACE(shapeName(shape));
    const Values values = makeInput(shape, kCount);
    fixedDupBST tree;
    tree.insert(values.begin(), values.end());
    const auto framesOf = [](const std::function<void()>& walk) {
      fixedDupBST_work::counts = {};
      walk();
      return fixedDupBST_work::counts.frames;
    };
    std::size_t walked = 0;
    EXPECT_LE(framesOf(rangeFor(tree, values, walked)), 64U);
    EXPECT_EQ(walked, 1U);
    for (const auto& [name, algorithm] : standardAlgorithms(tree, values)) {
      EXPECT_LE(framesOf(algorithm), 256U) << name;
    }
  }
}

// A left chain of reversed values, made by a range insert or by single
// inserts, alone or to the right of a lower root, and read where it was
// built or after a move or a swap into another tree: each route that makes
// a tree.
enum class Route { kAsBuilt, kMoved, kSwapped };
struct ChainCase {
  const char* name;
  bool belowTheRoot;  // the chain hangs right of a lower root
  bool single;        // made by single inserts
  Route route;
};
constexpr ChainCase kChainCases[] = {
    {"reversed", false, false, Route::kAsBuilt},
    {"reversed, moved into another tree", false, false, Route::kMoved},
    {"reversed, swapped into another tree", false, false, Route::kSwapped},
    {"reversed below a lower root", true, false, Route::kAsBuilt},
    {"reversed by single inserts", false, true, Route::kAsBuilt},
};
const std::int32_t kLowerRoot = std::numeric_limits<std::int32_t>::min();

// Runs `check` on each case's tree, made in one tree and moved or swapped
// into another as the case says, with the chain's values in order.
void forEachChainCase(const std::function<void(const ChainCase&, const fixedDupBST&, Values&)>& check) {
  for (const ChainCase& c : kChainCases) {
    SCOPED_TRACE(c.name);
    Values chain = makeInput(Shape::kReversed, kCount);
    fixedDupBST built;
    if (c.belowTheRoot) {
      built.insert(kLowerRoot);
    }
    if (c.single) {
      for (const std::int32_t v : chain) {
        built.insert(v);
      }
    } else {
      built.insert(chain.begin(), chain.end());
    }
    std::sort(chain.begin(), chain.end());
    fixedDupBST other;
    const fixedDupBST& tree = c.route == Route::kAsBuilt ? built : other;
    if (c.route == Route::kMoved) {
      other = std::move(built);
    } else if (c.route == Route::kSwapped) {
      swap(other, built);
    }
    check(c, tree, chain);
  }
}

// Each node of a left chain that a range insert makes tells how far the
// chain goes on one node before another in memory (Node::leftRun), so the
// walk to the chain's bottom, by begin() or by the step into a chain below
// a right link, reads a few nodes a slab, not one a level. Single inserts
// make a chain's nodes highest first: no node tells of a run there, and
// the walk reads them all, in order all the same.
TEST(Iteration, TheWayDownARangesLeftChainReadsANodeASlab) {
  forEachChainCase([](const ChainCase& c, const fixedDupBST& tree, Values& values) {
    fixedDupBST::const_iterator at;
    const std::uint64_t visits = visitsOf([&] {
      at = tree.begin();
      if (c.belowTheRoot) {
        ++at;
      }
    });
    ASSERT_NE(at, tree.end());
    EXPECT_EQ(*at, values.front());
    if (!c.single) {
      EXPECT_LE(visits, 64U);
    }
    // And the walk up from there takes every node in order.
    EXPECT_TRUE(std::equal(values.begin(), values.end(), at, tree.end()));
  });
}

// An iterator holds frames everywhere but on the root's rightmost path. A
// copy made there holds nothing, and a step of it that must push frames
// makes a stack of its own, which grows as a vector does: 2 allocations and
// one more each time its frames double, and only there. A walk by one
// iterator makes none after begin(), which makes two.
TEST(Iteration, StandardAlgorithmsAllocateOnlyOnTheRightmostPath) {
  for (const Shape shape :
       {Shape::kSorted, Shape::kReversed, Shape::kZigzag, Shape::kNearlySorted, Shape::kRandom}) {
    SCOPED_TRACE(shapeName(shape));
    const Values values = makeInput(shape, kCount);
    fixedDupBST tree;
    tree.insert(values.begin(), values.end());
    std::size_t rightmost = 0;
    for (auto at = tree.getRoot(); at; at = at.right()) {
      ++rightmost;
    }
    const auto allocationsOf = [](const std::function<void()>& operation) {
      const std::size_t before = testing_support::allocationsMade();
      operation();
      return testing_support::allocationsMade() - before;
    };
    std::size_t walked = 0;
    EXPECT_EQ(allocationsOf(rangeFor(tree, values, walked)), 2U);
    EXPECT_GT(walked, 0U);
    std::size_t doublings = 0;
    for (std::size_t frames = tree.height(); frames > 0; frames /= 2) {
      ++doublings;
    }
    // Each algorithm makes at most two copies at a node.
    const std::size_t bound = 2 + 2 * rightmost * (2 + doublings);
    for (const auto& [name, algorithm] : standardAlgorithms(tree, values)) {
      EXPECT_LE(allocationsOf(algorithm), bound) << name;
    }
  }
}

// The dump's stack holds the nodes still to come above the node it writes.
// Nodes next to each other in memory wait as one run, two entries: a left
// chain that a range insert made in order (a run a slab, gone down in a
// step), and past the stack's first 64 entries, nodes that wait one above
// the other next to each other, as the turns of a zigzag that a range insert
// made. So the stack of such a tall tree takes a few entries a slab, not one
// a level. Single inserts make nodes in the order they come: no runs, an
// entry a level. Each node is written once, in order, either way.
TEST(Dump, ARangesTallPathsWaitAsAFewEntriesASlab) {
  const auto dumped = [](const fixedDupBST& tree, const Values& ascending) {
    std::string expected;
    for (const std::int32_t v : ascending) {
      expected += std::to_string(v) + "\n";
    }
    std::ostringstream out;
    fixedDupBST_work::counts = {};
    tree.dumpTree(out);
    EXPECT_TRUE(out.str() == expected);
    EXPECT_EQ(fixedDupBST_work::counts.visits, ascending.size());
    return fixedDupBST_work::counts.dumpStackMost;
  };
  forEachChainCase([&dumped](const ChainCase& c, const fixedDupBST& tree, Values& values) {
    if (c.belowTheRoot) {
      values.insert(values.begin(), kLowerRoot);
    }
    const std::uint64_t most = dumped(tree, values);
    if (c.single) {
      EXPECT_EQ(most, kCount);
    } else {
      EXPECT_LE(most, 64U);
    }
  });
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "zigzag by single inserts" : "zigzag");
    Values values = makeInput(Shape::kZigzag, kCount);
    fixedDupBST tree;
    if (single) {
      for (const std::int32_t v : values) {
        tree.insert(v);
      }
    } else {
      tree.insert(values.begin(), values.end());
    }
    std::sort(values.begin(), values.end());
    const std::uint64_t most = dumped(tree, values);
    if (single) {
      EXPECT_GE(most, kCount / 2);
    } else {
      EXPECT_LE(most, 64U + 64U);
    }
  }
}
}  // namespace
