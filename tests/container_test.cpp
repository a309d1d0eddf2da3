// The tree as a container: ranges of any input iterator, moves and swap.
// Each range insert is checked node for node against single inserts.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <iterator>
#include <list>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "fixedDupBST.h"
#include "tree_model.h"
#include "tree_support.h"

namespace {

using testing_support::firstDifference;
using testing_support::holdsInvariants;
using testing_support::shapeOf;

// std::vector moves its elements when it grows and has no copy to fall back on here, so a move
// that threw halfway could lose trees.
static_assert(std::is_nothrow_move_constructible_v<fixedDupBST>);
static_assert(std::is_nothrow_move_assignable_v<fixedDupBST>);
static_assert(std::is_nothrow_swappable_v<fixedDupBST>);
static_assert(!std::is_copy_constructible_v<fixedDupBST> && !std::is_copy_assignable_v<fixedDupBST>);

// Copies refused, chains both ways and a scatter: every way the block
// insert can take.
std::vector<int> mixedValues() {
  // Four 5s and four 0s: a value is held at most three times, so the fourth of each is refused.
  std::vector<int> values{5, 3, 8, 5, 5, 5, -1, 0, 0, 0, 0};
  for (int i = 0; i < 700; ++i) {
    // 7919 and 1001 share no factor, so these 700 values are all different and lie in -500..500: i
    // = 1 gives 912 - 500 = 412, i = 2 gives 823 - 500 = 323.
    values.push_back((i * 7919) % 1001 - 500);
  }
  // Both runs lie outside the scatter, so 1000 to 1049 goes on down the right edge of the tree and
  // -1000 to -1049 down the left, taking turns.
  for (int i = 0; i < 50; ++i) {
    values.push_back(1000 + i);
    values.push_back(-1000 - i);
  }
  return values;
}

// Builds the reference tree. A tree cannot be copied, so the return moves it or builds it in
// place.
fixedDupBST oneByOne(const std::vector<int>& values) {
  fixedDupBST tree;
  for (const int value : values) {
    tree.insert(value);
  }
  return tree;
}

// The range insert built the tree that single inserts build, dupCount too.
::testing::AssertionResult sameTree(const fixedDupBST& ranged, const fixedDupBST& single) {
  const std::string difference = firstDifference(ranged.getRoot(), single.getRoot());
  if (!difference.empty()) {
    return ::testing::AssertionFailure() << difference;
  }
  // Size and dupCount are not part of the node comparison above. As dupCount tells of the latest
  // insert, a range must leave the count that its last value would leave on its own.
  if (ranged.size() != single.size() || ranged.getDupCount() != single.getDupCount()) {
    return ::testing::AssertionFailure()
           << "size " << ranged.size() << " and dupCount " << ranged.getDupCount() << ", single inserts give "
           << single.size() << " and " << single.getDupCount();
  }
  return holdsInvariants(ranged);
}

TEST(FixedDupBSTRange, TakesAnyInputIteratorsLikeSingleInserts) {
  const std::vector<int> values = mixedValues();
  const fixedDupBST expected = oneByOne(values);

  fixedDupBST fromVector;
  fromVector.insert(values.begin(), values.end());
  EXPECT_TRUE(sameTree(fromVector, expected)) << "std::vector<int>";

  const std::vector<std::int32_t> exact(values.begin(), values.end());
  fixedDupBST fromExact;
  fromExact.insert(exact.cbegin(), exact.cend());  // read in place
  EXPECT_TRUE(sameTree(fromExact, expected)) << "std::vector<std::int32_t>";

  // Every value lies within -1049..1049, so the conversion to short loses nothing and the same
  // expected tree applies.
  const std::list<short> shorts(values.begin(), values.end());
  fixedDupBST fromList;
  fromList.insert(shorts.begin(), shorts.end());
  EXPECT_TRUE(sameTree(fromList, expected)) << "std::list<short>";

  const std::deque<int> deque(values.begin(), values.end());
  fixedDupBST fromDeque;
  fromDeque.insert(deque.begin(), deque.end());
  EXPECT_TRUE(sameTree(fromDeque, expected)) << "std::deque<int>";

  std::ostringstream text;
  for (const int value : values) {
    text << value << ' ';
  }
  std::istringstream in(text.str());
  fixedDupBST fromStream;
  // A stream can be read only once, so the insert cannot walk this range ahead to learn its
  // length.
  fromStream.insert(std::istream_iterator<int>(in), std::istream_iterator<int>());
  EXPECT_TRUE(sameTree(fromStream, expected)) << "std::istream_iterator<int>";

  fixedDupBST fromList2;
  fromList2.insert({5, 3, 8, 5, 5, 5});
  // Equal values go right: the second 5 passes the root and lands left of 8, the third lands right
  // of the second, and the fourth is refused, having found three copies.
  EXPECT_EQ(shapeOf(fromList2.getRoot()), "5(3,8(5(,5),))");
  EXPECT_EQ(fromList2.getDupCount(), 3);
}

TEST(FixedDupBSTRange, EmptyRangeChangesNothing) {
  fixedDupBST tree;
  // The second 4 finds one copy, so dupCount is 1 here; an insert that reset it for an empty range
  // would leave 0.
  tree.insert({4, 4});
  const std::vector<int> none;
  tree.insert(none.begin(), none.end());
  EXPECT_EQ(tree.size(), 2U);
  EXPECT_EQ(tree.getDupCount(), 1);  // still what the latest insert found
}

TEST(FixedDupBSTRange, ReversedRangeThrowsAndChangesNothing) {
  const std::vector<std::int32_t> values(60, 9);
  fixedDupBST tree;
  tree.insert(1);
  // Both pointers stay inside the array of 60, so their distance, -40, is well defined and can be
  // tested.
  EXPECT_THROW(tree.insert(values.data() + 50, values.data() + 10), std::invalid_argument);
  const std::deque<int> deque(10, 3);
  EXPECT_THROW(tree.insert(deque.end(), deque.begin()), std::invalid_argument);
  EXPECT_EQ(shapeOf(tree.getRoot()), "1");
}

// An input iterator over 0, 1, 2, ... whose increment throws at step `throwAt`.
class ThrowingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = int;
  using difference_type = std::ptrdiff_t;
  using pointer = const int*;
  using reference = int;

  ThrowingIterator(int at, int throwAt) : at_(at), throwAt_(throwAt) {}
  // The values repeat 0 to 6, so the 40 steps of the test below also bring more copies than the
  // tree keeps.
  int operator*() const { return at_ % 7; }
  ThrowingIterator& operator++() {
    // Each copy carries its own position, so the throw comes when a copy reaches `throwAt`,
    // whichever copy is stepped.
    if (++at_ == throwAt_) {
      throw std::runtime_error("iterator failed");
    }
    return *this;
  }
  // Only the position counts, so the end iterator matches however the throw is set.
  bool operator==(const ThrowingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const ThrowingIterator& other) const { return at_ != other.at_; }

 private:
  int at_;
  int throwAt_;
};

TEST(FixedDupBSTRange, ThrowingIteratorLeavesTheTreeAsItWas) {
  constexpr int kCount = 40;
  for (int k = 1; k <= kCount; ++k) {
    fixedDupBST tree;
    tree.insert({3, 1, 4, 1, 5});
    const std::string before = shapeOf(tree.getRoot());
    // Rounds 1 to 39 throw at their own step; round 40 gets 41, which a range ending at 40 never
    // reaches, so its insert must return.
    const int throwAt = k < kCount ? k : kCount + 1;  // the last round throws nowhere
    try {
      tree.insert(ThrowingIterator(0, throwAt), ThrowingIterator(kCount, throwAt));
      EXPECT_EQ(k, kCount) << "no throw at step " << k;
    } catch (const std::runtime_error&) {
      EXPECT_EQ(shapeOf(tree.getRoot()), before) << "thrown at step " << k;
      EXPECT_EQ(tree.size(), 5U);
      // The last value before the failed range, 5, was new, so dupCount is 0 although 1 came
      // twice; the failed insert must not leave a count of its own.
      EXPECT_EQ(tree.getDupCount(), 0);
    }
  }
}

TEST(FixedDupBSTMove, MovedFromTreeIsEmptyAndWorksAsNew) {
  fixedDupBST source;
  source.insert({5, 3, 8, 5});
  fixedDupBST target(std::move(source));
  EXPECT_EQ(shapeOf(target.getRoot()), "5(3,8(5,))");
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): left empty, as promised
  EXPECT_EQ(source.size(), 0U);
  EXPECT_FALSE(source.getRoot());
  source.insert(2);  // and works as a new tree, its cursor included
  // A cursor still pointing at the nodes that moved to `target` would hang 7 there instead of
  // below 2.
  source.insert(7);
  EXPECT_EQ(shapeOf(source.getRoot()), "2(,7)");

  fixedDupBST other;
  other.insert({1, 1, 1});
  other = std::move(target);  // other's three nodes are released: ASan's leak check tells
  EXPECT_EQ(shapeOf(other.getRoot()), "5(3,8(5,))");
  EXPECT_TRUE(target.empty());  // NOLINT(bugprone-use-after-move)
  target.insert(4);
  EXPECT_EQ(target.search(4), 1);
}

TEST(FixedDupBSTMove, SelfMoveLeavesAValidTree) {
  fixedDupBST tree;
  tree.insert({2, 1, 3});
  // The reference keeps compilers from warning of a plain self-move.
  fixedDupBST& alias = tree;
  tree = std::move(alias);
  EXPECT_TRUE(holdsInvariants(tree));
  tree.insert(4);
  // The three values must survive the self-move: 3 and the new one make 4.
  EXPECT_EQ(tree.size(), 4U);
}

TEST(FixedDupBSTMove, SwapExchangesWholeTrees) {
  fixedDupBST a;
  a.insert({1, 2});
  fixedDupBST b;
  b.insert({9, 9, 9, 9});
  swap(a, b);  // found by argument-dependent lookup
  // Three of the four 9s are kept, each to the right of the one before, and the refused fourth set
  // the dupCount of 3 that the swap carries over.
  EXPECT_EQ(shapeOf(a.getRoot()), "9(,9(,9))");
  EXPECT_EQ(a.getDupCount(), 3);
  EXPECT_EQ(shapeOf(b.getRoot()), "1(,2)");
  b.insert(3);  // b's cursor came along: 3 still lands below 2
  EXPECT_EQ(shapeOf(b.getRoot()), "1(,2(,3))");
  a.swap(b);
  EXPECT_EQ(a.size(), 3U);
  EXPECT_EQ(b.size(), 3U);
}

TEST(FixedDupBSTMove, TreesLiveInStandardContainers) {
  std::vector<fixedDupBST> trees;
  for (int i = 0; i < 20; ++i) {  // reallocations move the trees
    trees.emplace_back();
    trees.back().insert({i, i + 1});
  }
  EXPECT_EQ(shapeOf(trees[7].getRoot()), "7(,8)");
  std::optional<fixedDupBST> held;
  held.emplace();
  held->insert(5);
  // `held` already has a tree, so this move-assigns over it and the 5 must be gone afterwards.
  held = std::move(trees[3]);
  EXPECT_EQ(shapeOf(held->getRoot()), "3(,4)");
}

TEST(FixedDupBSTView, ViewWalksTheNodes) {
  fixedDupBST tree;
  tree.insert({5, 3, 8});
  tree.deleteValue(8);
  const fixedDupBST::NodeView root = tree.getRoot();
  ASSERT_TRUE(root);
  EXPECT_EQ(root.value(), 5);
  EXPECT_EQ(root.left().value(), 3);
  // A delete only flags the node: 8 keeps its place and the view still reaches it.
  EXPECT_TRUE(root.right().deleted());
  EXPECT_FALSE(root.left().left());
  // A missing child gives an empty view, equal to one made from nothing.
  EXPECT_EQ(root.left().left(), fixedDupBST::NodeView());
  EXPECT_NE(root.left(), root.right());
  EXPECT_FALSE(fixedDupBST().getRoot());
}

// What converts to std::int32_t without narrowing is taken as the value it
// converts to, by every call; tests/compile/values.cpp holds what is refused.
enum SmallEnum { kSeven = 7 };
// The noexcept matters: the static_assert on deleteValue below checks that the call takes it over
// from the conversion.
struct MinusFive {
  operator int() const noexcept { return -5; }
};
struct ThrowingConversion {
  operator int() const { throw std::runtime_error("no value"); }
};

TEST(FixedDupBSTValues, TakesWhatConvertsWithoutNarrowingAsItsValue) {
  fixedDupBST tree;
  tree.insert(kSeven);
  tree.insert(MinusFive{});
  tree.insert(std::int16_t{-32768});
  tree.insert(std::uint16_t{65535});
  tree.insert(true);
  const std::vector<MinusFive> fives(3);
  tree.insert(fives.begin(), fives.end());  // the fourth -5 is refused
  EXPECT_EQ(tree.getDupCount(), 3);
  tree.deleteValue(kSeven);
  // The deleted 7 is still listed, since iteration passes flagged nodes too, while the refused
  // fourth -5 is not.
  EXPECT_EQ(std::vector<std::int32_t>(tree.begin(), tree.end()),
            (std::vector<std::int32_t>{-32768, -5, -5, -5, 1, 7, 65535}));
  EXPECT_EQ(tree.count(MinusFive{}), 3U);
  EXPECT_FALSE(tree.contains(kSeven));
  EXPECT_EQ(tree.search(std::uint16_t{65535}), 1);
  // A conversion that may throw makes the call one that may throw, and the
  // tree is left as it was.
  static_assert(noexcept(tree.deleteValue(MinusFive{})));
  // noexcept does not evaluate its operand, so nothing is converted or deleted here; the calls
  // that do throw follow.
  static_assert(!noexcept(tree.deleteValue(ThrowingConversion{})));
  EXPECT_THROW(tree.insert(ThrowingConversion{}), std::runtime_error);
  EXPECT_THROW(tree.deleteValue(ThrowingConversion{}), std::runtime_error);
  // Three copies of -5 and one each of -32768, 1, 7 and 65535 make 7, the deleted 7 counted as
  // well.
  EXPECT_EQ(tree.size(), 7U);
}

}  // namespace
