// Every promise of the header on every route that makes a tree: single
// inserts and ranges of each input shape, deletions between copies, and
// trees moved, move-assigned and swapped between the inserts. The checked
// tree compares each step with the plain descent and the model (dupCount,
// size, height, lookups) and then the whole structure, read back by every
// way the tree gives. On the same trees, the dump runs out of memory at
// each of its allocations in turn, and the release frees every node.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "checked_tree.h"
#include "failing_allocation.h"
#include "fixedDupBST.h"
#include "inputs.h"
#include "tree_support.h"

namespace {

using testing_support::CheckedTree;
using testing_support::TempDir;
using testing_support::writeFile;

constexpr std::size_t kValues = 1500;

enum class Route {
  kEach,         // insert(value), one by one
  kRange,        // one insert(first, last)
  kShortRanges,  // ranges of a few values, which meet the nodes of the last
  kEachDeleting  // one by one, with a deleteValue between copies
};

const char* routeName(Route route) {
  switch (route) {
    case Route::kEach:
      return "each";
    case Route::kRange:
      return "range";
    case Route::kShortRanges:
      return "short_ranges";
    case Route::kEachDeleting:
      return "each_deleting";
  }
  return "?";
}

void PrintTo(Route route, std::ostream* out) { *out << routeName(route); }

// Adds values [begin, end) by the route, checking each step; then the
// whole structure.
std::string addBy(Route route, CheckedTree& checked, const std::vector<std::int32_t>& values,
                  std::size_t begin, std::size_t end) {
  constexpr std::size_t kShort = 37;
  std::string broken;
  for (std::size_t i = begin; i < end && broken.empty();) {
    switch (route) {
      case Route::kEach:
      case Route::kEachDeleting:
        broken = checked.insert(values[i]);
        // The value of two inserts ago loses a copy, which the cursors that
        // counted it must see.
        if (route == Route::kEachDeleting && broken.empty() && i % 3 == 2) {
          broken = checked.deleteValue(values[i - 2]);
        }
        if (broken.empty()) {
          broken = checked.search(values[i - i % 2]);
        }
        ++i;
        break;
      case Route::kRange:
      case Route::kShortRanges: {
        const std::size_t last = route == Route::kRange ? end : std::min(end, i + kShort);
        broken =
            checked.insert(std::vector<std::int32_t>(values.begin() + static_cast<std::ptrdiff_t>(i),
                                                     values.begin() + static_cast<std::ptrdiff_t>(last)));
        i = last;
        break;
      }
    }
  }
  return broken.empty() ? checked.verify() : broken;
}

// Each shape made small enough for the plain descent, with its repeats kept
// within reach of the limit.
std::vector<std::int32_t> inputOf(Shape shape) {
  std::vector<std::int32_t> values = makeInput(shape, kValues);
  if (shape == Shape::kHeavyDuplicates) {
    for (std::int32_t& value : values) {
      value %= 97;
    }
  }
  return values;
}

// The tree of a shape, made by a route, and moved by every way between
// the thirds of its values.
std::string buildAndMove(Shape shape, Route route, CheckedTree& checked) {
  const std::vector<std::int32_t> values = inputOf(shape);
  const CheckedTree::Move moves[] = {CheckedTree::Move::kConstruct, CheckedTree::Move::kAssign,
                                     CheckedTree::Move::kSwap};
  std::size_t done = 0;
  for (std::size_t third = 0; third < 3; ++third) {
    const std::size_t next = third == 2 ? values.size() : done + values.size() / 3;
    std::string broken = addBy(route, checked, values, done, next);
    if (broken.empty()) {
      broken = checked.moveThrough(moves[third]);
    }
    if (broken.empty()) {
      broken = checked.verify();
    }
    if (!broken.empty()) {
      return "third " + std::to_string(third) + ": " + broken;
    }
    done = next;
  }
  return {};
}

class EveryRoute : public ::testing::TestWithParam<std::tuple<Shape, Route>> {};

TEST_P(EveryRoute, KeepsEveryPromiseThroughMovesAndSwaps) {
  const auto [shape, route] = GetParam();
  CheckedTree checked;
  EXPECT_EQ(buildAndMove(shape, route, checked), "");
}

// "std::bad_alloc is thrown, if at all, before the file is touched", at
// every allocation of the dump in turn, to a file and to a stream; a tree
// whose height were short of the truth would outgrow the dump's stack
// after the file was emptied.
TEST_P(EveryRoute, DumpOutOfMemoryLeavesTheFileAlone) {
  const auto [shape, route] = GetParam();
  CheckedTree checked;
  ASSERT_EQ(buildAndMove(shape, route, checked), "");
  const fixedDupBST& tree = checked.tree();
  std::ostringstream full;
  ASSERT_TRUE(tree.dumpTree(full));
  TempDir dir;
  const auto file = dir.path() / "out.txt";
  const std::string before = "untouched\n";
  bool failed = true;
  for (std::size_t succeeding = 0; failed; ++succeeding) {
    SCOPED_TRACE("allocation " + std::to_string(succeeding));
    writeFile(file, before);
    std::ostringstream stream(before, std::ios::ate);
    bool threw = false;
    testing_support::failAllocationAfter(succeeding);
    try {
      (void)tree.dumpTree(file.string());
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    failed = testing_support::disarmAllocationFailure();
    testing_support::failAllocationAfter(succeeding);
    try {
      tree.dumpTree(stream);
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(stream.str(), before);
    }
    failed = testing_support::disarmAllocationFailure() || failed;
    EXPECT_EQ(testing_support::readTextFile(file), threw ? before : full.str());
  }
}

// Every node goes back when the tree does, whatever the shape and the
// route it was built by.
TEST_P(EveryRoute, ReleaseFreesEveryNode) {
  const auto [shape, route] = GetParam();
  const std::size_t before = testing_support::liveAllocations();
  {
    CheckedTree checked;
    ASSERT_EQ(buildAndMove(shape, route, checked), "");
    ASSERT_GT(testing_support::liveAllocations(), before + checked.tree().size());
  }
  EXPECT_EQ(testing_support::liveAllocations(), before);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EveryRoute,
                         ::testing::Combine(::testing::ValuesIn(kAllShapes),
                                            ::testing::Values(Route::kEach, Route::kRange,
                                                              Route::kShortRanges, Route::kEachDeleting)),
                         [](const auto& param) {
                           std::string name = std::string(shapeName(std::get<0>(param.param))) + "_" +
                                              routeName(std::get<1>(param.param));
                           for (char& c : name) {
                             c = c == '-' ? '_' : c;
                           }
                           return name;
                         });

}  // namespace
