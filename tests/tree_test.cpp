#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "checked_tree.h"
#include "fixedDupBST.h"
#include "tree_support.h"

namespace {

using testing_support::Copy;
using testing_support::holdsInvariants;
using testing_support::linesOf;
using testing_support::Model;
using testing_support::nodesInOrder;
using testing_support::readFile;
using testing_support::TempDir;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Nodes in order, flagged ones marked with '*': "3 5* 5 8".
std::string describe(fixedDupBST::NodeView root) {
  std::string out;
  for (const auto& [value, deleted] : nodesInOrder(root)) {
    out += (out.empty() ? "" : " ") + std::to_string(value) + (deleted ? "*" : "");
  }
  return out;
}

std::string dumped(const fixedDupBST& tree, const TempDir& dir) {
  const auto file = dir.path() / "out.txt";
  EXPECT_TRUE(tree.dumpTree(file.string()));
  return testing_support::readTextFile(file);
}

// Runs a row through every route of insert, on the checked tree: value by
// value, as one range, and as a range long enough to be radix-sorted (the
// row, then scattered values of its own).
std::string throughEveryRoute(const std::vector<std::int32_t>& values) {
  using testing_support::CheckedTree;
  std::string broken;
  {
    CheckedTree checked;
    for (std::size_t i = 0; i < values.size() && broken.empty(); ++i) {
      broken = checked.insert(values[i]);
    }
    if (broken.empty()) {
      broken = checked.verify();
    }
    if (!broken.empty()) {
      return "value by value: " + broken;
    }
  }
  std::vector<std::int32_t> padded = values;
  for (std::int32_t i = 0; i < 600; ++i) {
    padded.push_back(1000000 + (i * 7919) % 1000);
  }
  const std::vector<std::int32_t>* const ranges[] = {&values, &padded};
  for (const auto* range : ranges) {
    CheckedTree checked;
    broken = checked.insert(*range);
    if (broken.empty()) {
      broken = checked.verify();
    }
    if (!broken.empty()) {
      return "as a range of " + std::to_string(range->size()) + ": " + broken;
    }
  }
  return {};
}

struct InsertCase {
  const char* name;
  std::vector<std::int32_t> values;
  const char* expectedDump;
};

TEST(FixedDupBSTInsert, DumpsAscendingUnderTheThreeCopyLimit) {
  const InsertCase cases[] = {
      {"empty tree", {}, ""},
      {"fourth copy refused", {7, 7, 7, 7}, "7\n7\n7\n"},
      {"equal goes right, then left of 8", {5, 3, 8, 5}, "3\n5\n5\n8\n"},
      {"negative before zero", {0, -1}, "-1\n0\n"},
      {"32-bit bounds", {kMax, kMin, 0, kMin, kMax}, "-2147483648\n-2147483648\n0\n2147483647\n2147483647\n"},
      {"limit per value, not per tree", {2, 1, 2, 1, 2, 1, 2, 1}, "1\n1\n1\n2\n2\n2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixedDupBST oneByOne;
    Model model;
    for (const std::int32_t value : c.values) {
      const int liveBefore = model.live(value);
      oneByOne.insert(value);
      model.insert(value);
      EXPECT_EQ(oneByOne.getDupCount(), liveBefore) << "insert(" << value << ")";
      EXPECT_TRUE(holdsInvariants(oneByOne));
    }
    EXPECT_EQ(dumped(oneByOne, dir), c.expectedDump);
    EXPECT_EQ(throughEveryRoute(c.values), "");

    fixedDupBST ranged;
    ranged.insert(c.values.data(), c.values.data() + c.values.size());
    EXPECT_EQ(nodesInOrder(ranged.getRoot()), nodesInOrder(oneByOne.getRoot()));
  }
}

// The tree each sequence of inserts builds, as a compact string: a node's
// value, then "(left,right)" when it has a child. Built one insert at a time
// and by one range insert, which must agree.
struct ShapeCase {
  std::vector<std::int32_t> values;
  const char* shape;
};

TEST(FixedDupBSTInsert, BuildsTheShapeOfItsInsertionOrder) {
  const ShapeCase cases[] = {
      {{5, 3, 8, 5}, "5(3,8(5,))"},     // the second 5 goes right at 5, then left at 8
      {{1, 2, 3, 4}, "1(,2(,3(,4)))"},  // ascending: a chain of right children
      {{4, 3, 2, 1}, "4(3(2(1,),),)"},  // descending: a chain of left children
      {{7, 7, 7, 7}, "7(,7(,7))"},      // the fourth copy changes nothing
      {{0, -1, kMin, kMax}, "0(-1(-2147483648,),2147483647)"},
      {{2, 1, 3, 2, 2, 2, 1}, "2(1(,1),3(2(,2),))"},  // copies stay on their value's descent
      {{5, 5, 5, 6, 5}, "5(,5(,5(,6)))"},             // the last 5 resumes below three live copies: refused
      {{}, ""},
  };
  for (const auto& c : cases) {
    fixedDupBST oneByOne;
    for (const std::int32_t value : c.values) {
      oneByOne.insert(value);
    }
    EXPECT_EQ(testing_support::shapeOf(oneByOne.getRoot()), c.shape) << "one by one: " << c.shape;
    fixedDupBST ranged;
    ranged.insert(c.values.data(), c.values.data() + c.values.size());
    EXPECT_EQ(testing_support::shapeOf(ranged.getRoot()), c.shape) << "as a range: " << c.shape;
    EXPECT_EQ(throughEveryRoute(c.values), "") << c.shape;
  }
}

TEST(FixedDupBSTDump, ReplacesAnExistingFile) {
  TempDir dir;
  const auto file = dir.path() / "out.txt";
  testing_support::writeFile(file, "old contents that are longer than the new\n");
  fixedDupBST tree;
  tree.insert(1);
  ASSERT_TRUE(tree.dumpTree(file.string()));
  EXPECT_EQ(readFile(file), testing_support::asTextFile("1\n"));

  fixedDupBST empty;
  ASSERT_TRUE(empty.dumpTree(file.string()));
  EXPECT_EQ(readFile(file), "");
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(FixedDupBSTDump, ReportsAFileThatCannotBeWritten) {
  TempDir dir;
  fixedDupBST tree;
  tree.insert(1);
  errno = 0;
  EXPECT_FALSE(tree.dumpTree((dir.path() / "missing" / "out.txt").string()));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_FALSE(tree.dumpTree(dir.path().string()));
#ifdef _WIN32
  EXPECT_EQ(errno, EACCES);  // how Windows refuses to open a folder as a file
#else
  EXPECT_EQ(errno, EISDIR);
#endif

  // The name up to a NUL byte is another file: it is left alone.
  const auto prefix = dir.path() / "out.txt";
  testing_support::writeFile(prefix, "kept\n");
  errno = 0;
  EXPECT_FALSE(tree.dumpTree(prefix.string() + std::string(1, '\0') + ".bak"));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(readFile(prefix), "kept\n");

  // A write that fails, in the last chunk of lines or in an earlier one.
  if (access("/dev/full", W_OK) == 0) {
    for (const std::int32_t count : {1, 30000}) {
      SCOPED_TRACE(std::to_string(count) + " nodes");
      fixedDupBST full;
      for (std::int32_t i = 0; i < count; ++i) {
        full.insert(i * 7919 % count);
      }
      errno = 0;
      EXPECT_FALSE(full.dumpTree("/dev/full"));
      EXPECT_EQ(errno, ENOSPC);
    }
  }
}

TEST(FixedDupBSTDump, WritesLargeTreesInOrder) {
  // Many times the output buffer, with runs of equal values and flagged
  // nodes among them, and "caterpillars": chains with a leaf beside each
  // node, where the dump's pending stack grows and shrinks at every step.
  using Draw = std::int32_t (*)(std::mt19937&, int);
  struct Large {
    const char* name;
    Draw value;
    int count;
  };
  const Large cases[] = {
      {"all values",
       [](std::mt19937& r, int) { return std::uniform_int_distribution<std::int32_t>(kMin, kMax)(r); },
       200000},
      {"many copies",
       [](std::mt19937& r, int) { return std::uniform_int_distribution<std::int32_t>(0, 50000)(r); }, 300000},
      {"small tree",
       [](std::mt19937& r, int) { return std::uniform_int_distribution<std::int32_t>(kMin, kMax)(r); },
       30000},
      {"caterpillar leaning right", [](std::mt19937&, int i) { return i ^ 1; }, 20000},
      {"caterpillar leaning left", [](std::mt19937&, int i) { return -(i ^ 1); }, 20000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fixedDupBST tree;
    Model model;
    std::mt19937 random(7);
    for (int i = 0; i < c.count; ++i) {
      const std::int32_t value = c.value(random, i);
      tree.insert(value);
      model.insert(value);
      if (i % 7 == 0) {  // flagged nodes are written too
        tree.deleteValue(value);
        model.deleteValue(value);
      }
    }
    EXPECT_EQ(dumped(tree, dir), linesOf(model.nodesInOrder()));
  }
}

// Runs `body` on a thread whose stack is too small for a walk that recurses
// once per level of a 30,000-node chain (256 KiB), or for a large frame.
void onSmallStack(void (*body)(), std::size_t stackBytes = std::size_t{256} * 1024) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  reinterpret_cast<void (*)()>(arg)();
                  return nullptr;
                },
                reinterpret_cast<void*>(body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(FixedDupBSTTall, ChainIsInsertedDumpedAndReleasedOnASmallStack) {
  static TempDir* dir;
  TempDir here;
  dir = &here;
  onSmallStack([] {
    constexpr std::int32_t kCount = 30000;
    std::string expected;
    for (std::int32_t i = 0; i < kCount; ++i) {
      expected += std::to_string(i) + "\n";
    }
    fixedDupBST ascending;
    fixedDupBST descending;
    for (std::int32_t i = 0; i < kCount; ++i) {
      ascending.insert(i);
      descending.insert(kCount - 1 - i);
    }
    descending.deleteValue(0);
    EXPECT_EQ(descending.search(0), 0);
    EXPECT_EQ(ascending.search(kCount - 1), 1);
    EXPECT_EQ(dumped(ascending, *dir), expected);
    EXPECT_EQ(dumped(descending, *dir), expected);
  });
}

TEST(FixedDupBSTTall, RangesIntoATallZigzagRunOnATinyStack) {
  if (testing_support::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer's redzones outgrow a 24 KiB stack";
  }
  static bool dumpedInOrder;
  static TempDir* dir;
  TempDir here;
  dir = &here;
  onSmallStack(
      [] {
        // Lowest, highest, next lowest, ...: each range walks the whole
        // zigzag and splits at every level.
        constexpr std::int32_t kCount = 20000;
        fixedDupBST tree;
        std::vector<std::int32_t> range;
        for (std::int32_t i = 0; i < kCount; ++i) {
          range.push_back(2 * (i % 2 == 0 ? i / 2 : kCount - 1 - i / 2));
          if (range.size() == 100) {
            tree.insert(range.begin(), range.end());
            range.clear();
          }
        }
        for (std::int32_t i = 0; i < 6000; ++i) {  // scattered: radix-sorted
          range.push_back(i * 7919 % (2 * kCount));
        }
        tree.insert(range.begin(), range.end());
        const std::string name = (dir->path() / "dump.txt").string();
        dumpedInOrder = tree.dumpTree(name);
        std::ifstream in(name);
        std::int32_t previous = -1;
        for (std::int32_t value = 0; in >> value; previous = value) {
          dumpedInOrder = dumpedInOrder && value >= previous;
        }
      },
      std::size_t{24} * 1024);
  EXPECT_TRUE(dumpedInOrder);
}

// Lazy deletion and lookup, as scripts: "i5" inserts 5, "d5" deletes it,
// "s5=1" expects search(5) to return 1. The result is the tree's nodes in
// order, '*' marking flagged ones.
struct Script {
  const char* name;
  const char* steps;
  const char* expected;
};

void play(fixedDupBST& tree, const std::string& steps) {
  std::istringstream in(steps);
  for (std::string step; in >> step;) {
    const std::int32_t value = std::stoi(step.substr(1));
    switch (step[0]) {
      case 'i':
        tree.insert(value);
        break;
      case 'd':
        tree.deleteValue(value);
        break;
      case 's':
        EXPECT_EQ(tree.search(value), std::stoi(step.substr(step.find('=') + 1))) << "at " << step;
        break;
      default:
        FAIL() << "bad step " << step;
    }
    EXPECT_TRUE(holdsInvariants(tree)) << "after " << step;
  }
}

TEST(FixedDupBSTDelete, FlagsTheEarliestLiveCopy) {
  const Script scripts[] = {
      {"deleted twice, then refilled", "i6 i6 d6 d6 s6=0 i6 i6 i6 i6 s6=1", "6* 6* 6 6 6"},
      {"all three deleted, three accepted", "i2 i2 i2 d2 d2 d2 s2=0 i2 i2 i2 i2", "2* 2* 2* 2 2 2"},
      {"earliest of three flagged, one more fits", "i9 i9 i9 d9 s9=1 i9 s9=1 i9", "9* 9 9 9"},
      {"flagged copy frees a place", "i4 i4 i4 d4 i4", "4* 4 4 4"},
      {"absent value", "i1 i3 d2 s2=0 s1=1 s3=1", "1 3"},
      {"all copies already flagged", "i4 d4 d4 s4=0", "4*"},
      {"empty tree", "s5=0 d5 s5=0", ""},
      {"flagged root still routes both ways", "i50 i20 i80 d50 s20=1 s80=1 s50=0 i10 i90 s10=1 s90=1",
       "10 20 50* 80 90"},
      {"copy after a flagged one is found", "i50 i20 i50 d50 s50=1 d50 s50=0", "20 50* 50*"},
      {"32-bit bounds", "i-2147483648 i2147483647 i0 d-2147483648 s-2147483648=0 s2147483647=1 d2147483647",
       "-2147483648* 0 2147483647*"},
      // Values in order resume below the latest node, whose count of the
      // copies above it a deletion has made stale.
      {"copy above the cursor flagged", "i1 i2 i2 i2 d2 i2 i2 i3", "1 2* 2 2 2 3"},
      {"flagged while the cursor is elsewhere", "i5 i5 i5 i1 d5 i6 i5 i5", "1 5* 5 5 5 6"},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    fixedDupBST tree;
    play(tree, script.steps);
    EXPECT_EQ(describe(tree.getRoot()), script.expected);
  }
}

// Random operations through the checker, over a small range so that the
// limit and the deletions bite often.
TEST(FixedDupBSTModel, AgreesWithThePlainDescentAndTheModelOnRandomOperations) {
  for (const unsigned seed : {1U, 2U, 3U, 4U, 5U, 6U}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int32_t> small(-6, 6);
    std::uniform_int_distribution<int> pick(0, 99);
    const auto valueFor = [&] {
      const std::int32_t v = small(random);
      return v == -6 ? kMin : v == 6 ? kMax : v;  // the bounds turn up too
    };
    testing_support::CheckedTree checked;
    for (int step = 0; step < 2000; ++step) {
      const int what = pick(random);
      std::string problem;
      if (what < 40) {
        problem = checked.insert(valueFor());
      } else if (what < 50) {
        std::vector<std::int32_t> block(static_cast<std::size_t>(pick(random) % 90));
        std::generate(block.begin(), block.end(), valueFor);
        problem = checked.insert(block);
      } else if (what < 75) {
        problem = checked.deleteValue(valueFor());
      } else {
        problem = checked.search(valueFor());
      }
      ASSERT_EQ(problem, "") << "step " << step;
      ASSERT_EQ(checked.verify(), "") << "step " << step;
    }
  }
}

}  // namespace
