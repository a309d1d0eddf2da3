// Reading a tree back without a file: its iterator with the standard
// algorithms, on chains too tall for any recursion, and the dump to a
// stream, whose failures the stream reports.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ios>
#include <iterator>
#include <new>
#include <numeric>
#include <sstream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <vector>

#include "failing_allocation.h"
#include "fixedDupBST.h"
#include "work_count.h"

namespace {

static_assert(std::is_same_v<std::iterator_traits<fixedDupBST::const_iterator>::iterator_category,
                             std::forward_iterator_tag>);
static_assert(std::is_nothrow_move_constructible_v<fixedDupBST::const_iterator>);

// 5 3 8 5 builds 5(3,8(5,)); 5 flagged once.
fixedDupBST smallTree() {
  fixedDupBST tree;
  tree.insert({5, 3, 8, 5});
  tree.deleteValue(5);
  return tree;
}

TEST(Iteration, VisitsTheNodesInTheDumpsOrderWithTheirFlags) {
  const fixedDupBST tree = smallTree();
  std::string seen;
  for (auto it = tree.begin(); it != tree.end(); ++it) {
    seen += std::to_string(*it) + (it.deleted() ? "* " : " ");
  }
  EXPECT_EQ(seen, "3 5* 5 8 ");
  std::ostringstream dumped;
  tree.dumpTree(dumped);
  std::string iterated;
  for (const std::int32_t value : tree) {
    iterated += std::to_string(value) + "\n";
  }
  EXPECT_EQ(iterated, dumped.str());
  EXPECT_EQ(std::vector<std::int32_t>(tree.begin(), tree.end()), (std::vector<std::int32_t>{3, 5, 5, 8}));
  EXPECT_EQ(std::distance(tree.begin(), tree.end()), 4);
  EXPECT_EQ(std::count(tree.begin(), tree.end(), 5), 2);
  EXPECT_EQ(*std::adjacent_find(tree.begin(), tree.end()), 5);
  EXPECT_EQ(std::accumulate(tree.cbegin(), tree.cend(), 0), 21);
}

TEST(Iteration, EmptyTreeAndEndAreOne) {
  const fixedDupBST empty;
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(empty.begin(), fixedDupBST::const_iterator());
  EXPECT_EQ(smallTree().end(), fixedDupBST::const_iterator());
}

// Copies are independent walks that share one stack: each step of one
// leaves the others where they were, in whatever order they are stepped.
TEST(Iteration, CopiesWalkOnTheirOwn) {
  fixedDupBST tree;
  for (std::int32_t i = 0; i < 200; ++i) {
    tree.insert(i % 2 == 0 ? 100 - i / 2 : 100 + i / 2);  // a zigzag of left and right chains
  }
  std::vector<std::int32_t> expected(tree.begin(), tree.end());
  ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end()));
  auto ahead = tree.begin();
  auto behind = ahead;
  std::vector<std::int32_t> fromAhead;
  std::vector<std::int32_t> fromBehind;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    fromAhead.push_back(*ahead++);
    if (i % 3 == 2) {  // behind catches up three steps at a time, stepping a stale stack
      for (int j = 0; j < 3; ++j) {
        fromBehind.push_back(*behind);
        ++behind;
      }
    }
  }
  for (; behind != tree.end(); ++behind) {
    fromBehind.push_back(*behind);
  }
  EXPECT_EQ(fromAhead, expected);
  EXPECT_EQ(fromBehind, expected);
  EXPECT_EQ(ahead, tree.end());
  // Two copies in lockstep, one a node ahead of the other.
  const auto mismatch =
      std::mismatch(std::next(tree.begin()), tree.end(), tree.begin(),
                    [](std::int32_t later, std::int32_t earlier) { return later >= earlier; });
  EXPECT_EQ(mismatch.first, tree.end());
}

// Sorted input builds chains as tall as the input: the walk neither
// recurses nor grows its stack past the height it made room for, and an
// algorithm that copies its iterators at every step makes no stack of its
// own for them.
TEST(Iteration, WalksChainsOfAMillionOnASmallStackInLinearWork) {
  static bool walked;
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{64} * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void*) -> void* {
                  constexpr std::int32_t kCount = 1000000;
                  std::vector<std::int32_t> values(kCount);
                  std::iota(values.begin(), values.end(), 0);
                  fixedDupBST ascending;
                  ascending.insert(values.begin(), values.end());
                  std::reverse(values.begin(), values.end());
                  fixedDupBST descending;
                  descending.insert(values.begin(), values.end());
                  walked = descending.height() == kCount;
                  for (const fixedDupBST* tree : {&ascending, &descending}) {
                    (void)testing_support::takeLargestAllocation();
                    // One stack of frames for the walk and its copies, room
                    // for a level each: a node, the frame below, a count of
                    // holders and a 32-bit count of nodes.
                    auto before = testing_support::allocationsMade();
                    const auto first = tree->begin();
                    const auto made = testing_support::allocationsMade() - before;
                    walked = walked && made <= 2 &&
                             testing_support::takeLargestAllocation() <= (3 * sizeof(void*) + 8) * kCount;
                    // Each from a begin() of its own: `first` falls behind
                    // the copies the algorithm steps.
                    before = testing_support::allocationsMade();
                    walked = walked && std::is_sorted(first, tree->end()) &&
                             testing_support::allocationsMade() - before == 0;
                    before = testing_support::allocationsMade();
                    walked = walked &&
                             std::adjacent_find(tree->begin(), tree->end(), std::greater_equal<>()) ==
                                 tree->end() &&
                             testing_support::allocationsMade() - before == made;
                    std::int32_t next = 0;
                    for (const std::int32_t value : *tree) {
                      walked = walked && value == next++;
                    }
                    walked = walked && next == kCount;
                  }
                  return nullptr;
                },
                nullptr),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(walked);
}

TEST(Iteration, BeginOutOfMemoryThrowsAndLeaksNothing) {
  fixedDupBST tree;
  for (std::int32_t i = 100; i > 0; --i) {
    tree.insert(i);
  }
  const auto before = testing_support::liveAllocations();
  bool failed = true;
  for (std::size_t succeeding = 0; failed; ++succeeding) {
    testing_support::failAllocationAfter(succeeding);
    try {
      EXPECT_EQ(*tree.begin(), 1);
    } catch (const std::bad_alloc&) {
    }
    failed = testing_support::disarmAllocationFailure();
    EXPECT_EQ(testing_support::liveAllocations(), before);
  }
}

// A stream buffer that takes `room` bytes, then fails every write: by
// taking less than it was given, or by throwing std::bad_alloc, as a
// std::stringbuf that cannot grow does.
class FullBuffer : public std::streambuf {
 public:
  enum class Failure { kShortWrite, kThrow };
  FullBuffer(std::size_t room, Failure failure) : room_(room), failure_(failure) {}
  const std::string& taken() const { return taken_; }

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    const auto fits =
        static_cast<std::streamsize>(std::min(room_ - taken_.size(), static_cast<std::size_t>(count)));
    taken_.append(text, static_cast<std::size_t>(fits));
    if (fits < count && failure_ == Failure::kThrow) {
      throw std::bad_alloc();
    }
    return fits;
  }
  int_type overflow(int_type) override { return traits_type::eof(); }

 private:
  std::size_t room_;
  Failure failure_;
  std::string taken_;
};

// More than one of the dump's chunks of lines.
fixedDupBST largeTree() {
  fixedDupBST tree;
  for (std::int32_t i = 0; i < 30000; ++i) {
    tree.insert(i * 7919 % 30000);
  }
  return tree;
}

// A write the stream does not take sets badbit and ends the dump there,
// with what the buffer took a prefix of the lines; the buffer's own
// exception is thrown on only when exceptions() asks for badbit, and then
// after the bytes the buffer took, as from any write.
TEST(StreamDump, FailedWritesAreReportedAsTheStreamReportsThem) {
  using Failure = FullBuffer::Failure;
  const fixedDupBST tree = largeTree();
  std::ostringstream whole;
  ASSERT_TRUE(tree.dumpTree(whole));
  // What the dump threw, as the cases name it.
  const auto thrown = [&tree](std::ostream& out) -> std::string {
    try {
      tree.dumpTree(out);
    } catch (const std::ios_base::failure&) {
      return "failure";
    } catch (const std::bad_alloc&) {
      return "bad_alloc";
    }
    return "nothing";
  };
  struct Case {
    const char* name;
    Failure failure;
    bool throwOnBad;
    const char* thrown;
  };
  const Case cases[] = {
      {"short write", Failure::kShortWrite, false, "nothing"},
      {"short write, exceptions on badbit", Failure::kShortWrite, true, "failure"},
      {"throwing buffer", Failure::kThrow, false, "nothing"},
      {"throwing buffer, exceptions on badbit", Failure::kThrow, true, "bad_alloc"},
  };
  for (const auto& c : cases) {
    for (const std::size_t room : {std::size_t{0}, std::size_t{10}, whole.str().size() - 1}) {
      SCOPED_TRACE(std::string(c.name) + ", room for " + std::to_string(room) + " bytes");
      FullBuffer buffer(room, c.failure);
      std::ostream out(&buffer);
      if (c.throwOnBad) {
        out.exceptions(std::ios::badbit);
      }
      EXPECT_EQ(thrown(out), c.thrown);
      EXPECT_TRUE(out.bad());
      EXPECT_EQ(buffer.taken(), whole.str().substr(0, room));
    }
    FullBuffer roomy(whole.str().size(), c.failure);
    std::ostream out(&roomy);
    EXPECT_TRUE(tree.dumpTree(out).good()) << c.name;
    EXPECT_EQ(roomy.taken(), whole.str()) << c.name;
  }
}

// The dump visits each node once, and a failed write ends it: the lines
// after it would go nowhere.
TEST(StreamDump, VisitsEachNodeOnceAndStopsAtAFailedWrite) {
  static_assert(fixedDupBST_work::kCounted, "the tests link the tree that counts its work");
  const fixedDupBST tree = largeTree();
  fixedDupBST_work::counts = {};
  std::ostringstream whole;
  ASSERT_TRUE(tree.dumpTree(whole));
  EXPECT_EQ(fixedDupBST_work::counts.visits, tree.size());
  fixedDupBST_work::counts = {};
  FullBuffer full(0, FullBuffer::Failure::kShortWrite);
  std::ostream out(&full);
  EXPECT_TRUE(tree.dumpTree(out).bad());
  EXPECT_LT(fixedDupBST_work::counts.visits, tree.size() / 2) << "the dump went on past its first chunk";
}

// A stream that is not good() takes no line, and the dump says so with
// failbit, beside what the stream held.
TEST(StreamDump, AStreamNotGoodGetsNothingAndFailbit) {
  for (const std::ios::iostate before : {std::ios::failbit, std::ios::badbit, std::ios::eofbit}) {
    SCOPED_TRACE("state " + std::to_string(static_cast<int>(before)));
    std::ostringstream out;
    out.setstate(before);
    EXPECT_EQ(smallTree().dumpTree(out).rdstate(), before | std::ios::failbit);
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream strict;
  strict.exceptions(std::ios::failbit);
  strict.setstate(std::ios::eofbit);
  EXPECT_THROW(smallTree().dumpTree(strict), std::ios_base::failure);
  EXPECT_EQ(strict.str(), "");
}

// A stream buffer with a put area of its own, whose device is full: what
// fits in the area is taken, and the failure shows when it must be passed
// on, at the next overflow or flush.
class FullDeviceBuffer : public std::streambuf {
 public:
  FullDeviceBuffer() { setp(area_, area_ + sizeof area_); }

 protected:
  int_type overflow(int_type) override { return traits_type::eof(); }
  int sync() override { return pptr() == pbase() ? 0 : -1; }

 private:
  char area_[4096];
};

// The dump does not flush: a failure that only a flush would meet is the
// flush's to report.
TEST(StreamDump, ABufferedStreamReportsAFailureAtItsFlush) {
  FullDeviceBuffer shortBuffer;
  std::ostream shortOut(&shortBuffer);
  EXPECT_TRUE(smallTree().dumpTree(shortOut).good()) << "the lines fit in the stream's buffer";
  EXPECT_TRUE(shortOut.flush().bad());

  FullDeviceBuffer longBuffer;
  std::ostream longOut(&longBuffer);
  EXPECT_TRUE(largeTree().dumpTree(longOut).bad()) << "the lines overflow the stream's buffer";
}

}  // namespace
