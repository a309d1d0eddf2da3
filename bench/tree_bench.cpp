// Insert, dump and read, each beside a way to get the same result without
// the tree. Run: build/default/bench/dupcap_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "IntReader.h"
#include "fixedDupBST.h"
#include "inputs.h"
#include "plain_tree.h"

namespace {

const std::vector<std::int32_t>& input(Shape shape, std::size_t count) {
  static std::map<std::pair<Shape, std::size_t>, std::vector<std::int32_t>> cache;
  auto& values = cache[{shape, count}];
  if (values.empty()) {
    values = makeInput(shape, count);
  }
  return values;
}

Shape shapeOf(const benchmark::State& state) { return static_cast<Shape>(state.range(0)); }
std::size_t countOf(const benchmark::State& state) { return static_cast<std::size_t>(state.range(1)); }

// Hands the freed nodes of one run back, so that the next run allocates
// from a heap like a fresh process's, not from their free lists in the order
// the release left them.
void freshHeap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void label(benchmark::State& state) {
  state.SetLabel(shapeName(shapeOf(state)));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}

// Releases the tree filled by a timed run, outside the timing.
template <typename Tree>
void releaseUntimed(benchmark::State& state, std::unique_ptr<Tree>& tree) {
  benchmark::DoNotOptimize(tree->getRoot());
  state.PauseTiming();
  tree.reset();
  freshHeap();
  state.ResumeTiming();
}

// The tree as the program fills it: blocks handed to the range insert.
void BM_TreeInsertRange(benchmark::State& state) {
  const auto& values = input(shapeOf(state), countOf(state));
  for (auto _ : state) {
    auto tree = std::make_unique<fixedDupBST>();
    tree->insert(values.data(), values.data() + values.size());
    releaseUntimed(state, tree);
  }
  label(state);
}

// The plain descent behind a call, as the tree's own insert is: that one
// lives in the library and cannot be inlined into the caller's loop, while
// PlainTree's is. The two are timed both ways.
class CalledPlainTree {
 public:
  [[gnu::noinline]] void insert(std::int32_t value) { tree.insert(value); }
  PlainTree::View getRoot() const { return tree.getRoot(); }

 private:
  PlainTree tree;
};

// One insert(value) call per value: with fixedDupBST the cursors
// alone; with PlainTree one descent from the root, nothing remembered.
template <typename Tree>
void BM_InsertEach(benchmark::State& state) {
  const auto& values = input(shapeOf(state), countOf(state));
  for (auto _ : state) {
    auto tree = std::make_unique<Tree>();
    for (const std::int32_t value : values) {
      tree->insert(value);
    }
    releaseUntimed(state, tree);
  }
  label(state);
}

// Two ascending sequences, mixed, each value three times with a
// deleteValue between its second and third copy: the flag falls above the
// cursor that the third copy then starts from.
void BM_InsertEachDeleting(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    auto tree = std::make_unique<fixedDupBST>();
    for (std::size_t i = 0; i < count / 3; ++i) {
      const auto value = static_cast<std::int32_t>(i % 2 == 0 ? i : (1 << 30) + i);
      tree->insert(value);
      tree->insert(value);
      tree->deleteValue(value);
      tree->insert(value);
    }
    releaseUntimed(state, tree);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Baseline: std::sort, then at most three of each value.
void BM_SortBaseline(benchmark::State& state) {
  const auto& values = input(shapeOf(state), countOf(state));
  for (auto _ : state) {
    std::vector<std::int32_t> sorted(values);
    std::sort(sorted.begin(), sorted.end());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      if (i < 3 || sorted[i - 3] != sorted[i]) {
        sorted[kept++] = sorted[i];
      }
    }
    benchmark::DoNotOptimize(kept);
  }
  label(state);
}

// Baseline: a balanced tree from the standard library.
void BM_MultisetBaseline(benchmark::State& state) {
  const auto& values = input(shapeOf(state), countOf(state));
  for (auto _ : state) {
    std::multiset<std::int32_t> set;
    for (const std::int32_t value : values) {
      const auto [from, to] = set.equal_range(value);
      if (std::distance(from, to) < 3) {
        set.insert(to, value);
      }
    }
    benchmark::DoNotOptimize(set.size());
  }
  label(state);
}

void BM_TreeRelease(benchmark::State& state) {
  const auto& values = input(shapeOf(state), countOf(state));
  for (auto _ : state) {
    state.PauseTiming();
    freshHeap();
    auto tree = std::make_unique<fixedDupBST>();
    tree->insert(values.data(), values.data() + values.size());
    state.ResumeTiming();
    tree.reset();
  }
  label(state);
}

// The in-order walk that the tests make, through the read-only view or
// through the raw nodes behind it, on the same tree: the view should cost
// nothing. The raw pointer is copied out of the view, which holds nothing
// else.
struct ThroughView {
  using Link = fixedDupBST::NodeView;
  static Link root(const fixedDupBST& tree) { return tree.getRoot(); }
  static bool present(Link node) { return static_cast<bool>(node); }
  static std::int32_t value(Link node) { return node.value(); }
  static Link left(Link node) { return node.left(); }
  static Link right(Link node) { return node.right(); }
};
struct ThroughPointers {
  using Link = const fixedDupBST::Node*;
  static Link root(const fixedDupBST& tree) {
    static_assert(sizeof(fixedDupBST::NodeView) == sizeof(Link));
    const fixedDupBST::NodeView view = tree.getRoot();
    Link node = nullptr;
    std::memcpy(&node, &view, sizeof(Link));
    return node;
  }
  static bool present(Link node) { return node != nullptr; }
  static std::int32_t value(Link node) { return node->value; }
  static Link left(Link node) { return node->left; }
  static Link right(Link node) { return node->right; }
};

template <typename Walk>
void BM_WalkInOrder(benchmark::State& state) {
  const auto& values = input(shapeOf(state), countOf(state));
  fixedDupBST tree;
  tree.insert(values.data(), values.data() + values.size());
  std::vector<typename Walk::Link> pending;
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (auto node = Walk::root(tree); Walk::present(node) || !pending.empty();) {
      for (; Walk::present(node); node = Walk::left(node)) {
        pending.push_back(node);
      }
      node = pending.back();
      pending.pop_back();
      sum += static_cast<std::uint32_t>(Walk::value(node));
      node = Walk::right(node);
    }
    benchmark::DoNotOptimize(sum);
  }
  label(state);
}

// The tree's own iterator over the same trees, by range-for.
void BM_TreeIterate(benchmark::State& state) {
  const auto& values = input(shapeOf(state), countOf(state));
  fixedDupBST tree;
  tree.insert(values.data(), values.data() + values.size());
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const std::int32_t value : tree) {
      sum += static_cast<std::uint32_t>(value);
    }
    benchmark::DoNotOptimize(sum);
  }
  label(state);
}

// Short ranges into a tall tree: a chain of even values, then ranges of
// random odd values, each walking the chain once.
void BM_ShortRangesIntoChain(benchmark::State& state) {
  constexpr std::int32_t kChain = 1000000;
  constexpr int kRanges = 200;
  const auto length = static_cast<std::size_t>(state.range(0));
  std::vector<std::int32_t> chain(kChain);
  for (std::int32_t i = 0; i < kChain; ++i) {
    chain[static_cast<std::size_t>(i)] = 2 * i;
  }
  std::mt19937 random(1);
  std::uniform_int_distribution<std::int32_t> odd(0, kChain - 1);
  std::vector<std::int32_t> ranges(length * kRanges);
  for (auto& value : ranges) {
    value = 2 * odd(random) + 1;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<fixedDupBST>();
    tree->insert(chain.begin(), chain.end());
    state.ResumeTiming();
    for (std::size_t at = 0; at < ranges.size(); at += length) {
      tree->insert(ranges.data() + at, ranges.data() + at + length);
    }
    releaseUntimed(state, tree);
  }
}

// One range of `runs` ascending runs side by side, whose ranges overlap
// (run r holds r, r + runs, r + 2 runs, ...), into an empty tree: the sort
// merges the runs, and the tree is built in one part. One run is the block
// in order, which takes no sort.
void BM_RunsSideBySide(benchmark::State& state) {
  constexpr std::int32_t kValues = 1000000;
  const auto runs = static_cast<std::int32_t>(state.range(0));
  const std::int32_t length = (kValues + runs - 1) / runs;
  std::vector<std::int32_t> values;
  for (std::int32_t r = 0; r < runs; ++r) {
    for (std::int32_t i = 0; i < length && values.size() < std::size_t{kValues}; ++i) {
      values.push_back(i * runs + r);
    }
  }
  for (auto _ : state) {
    auto tree = std::make_unique<fixedDupBST>();
    tree->insert(values.begin(), values.end());
    releaseUntimed(state, tree);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kValues);
}

std::string scratchFile() { return "/tmp/dupcap-bench-" + std::to_string(::getpid()) + ".txt"; }

void BM_TreeDump(benchmark::State& state) {
  const auto& values = input(shapeOf(state), countOf(state));
  fixedDupBST tree;
  tree.insert(values.data(), values.data() + values.size());
  const std::string file = scratchFile();
  for (auto _ : state) {
    if (!tree.dumpTree(file)) {
      state.SkipWithError("dump failed");
    }
  }
  std::remove(file.c_str());
  label(state);
}

// The same lines to an open stream on the same file.
void BM_TreeDumpToStream(benchmark::State& state) {
  const auto& values = input(shapeOf(state), countOf(state));
  fixedDupBST tree;
  tree.insert(values.data(), values.data() + values.size());
  const std::string file = scratchFile();
  for (auto _ : state) {
    std::ofstream out(file);
    if (!tree.dumpTree(out)) {
      state.SkipWithError("dump failed");
    }
  }
  std::remove(file.c_str());
  label(state);
}

// Baseline: the same lines from a sorted vector, through a stream.
void BM_DumpBaseline(benchmark::State& state) {
  std::vector<std::int32_t> sorted(input(shapeOf(state), countOf(state)));
  std::sort(sorted.begin(), sorted.end());
  const std::string file = scratchFile();
  for (auto _ : state) {
    std::ofstream out(file);
    for (const std::int32_t value : sorted) {
      out << value << '\n';
    }
  }
  std::remove(file.c_str());
  label(state);
}

std::string asText(Shape shape, std::size_t count) {
  std::string text;
  char line[16];
  for (const std::int32_t value : input(shape, count)) {
    char* end = std::to_chars(line, line + 11, value).ptr;
    *end++ = '\n';
    text.append(line, end);
  }
  return text;
}

void BM_Reader(benchmark::State& state) {
  const std::string text = asText(shapeOf(state), countOf(state));
  std::stringbuf source(text);
  for (auto _ : state) {
    source.pubseekpos(0);
    IntReader reader(source);
    std::int32_t block[4096];
    std::size_t total = 0;
    for (std::size_t got; (got = reader.read(block, 4096)) != 0;) {
      total += got;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  label(state);
}

// Baseline: formatted extraction, the rules' reference.
void BM_ReaderStreamBaseline(benchmark::State& state) {
  const std::string text = asText(shapeOf(state), countOf(state));
  std::istringstream in(text);
  for (auto _ : state) {
    in.clear();
    in.seekg(0);
    std::size_t total = 0;
    for (std::int32_t value; in >> value;) {
      ++total;
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  label(state);
}

constexpr std::int64_t kLargest = 10000000;

// Every shape at 10^4 .. 10^7 values, each up to the count that `largest`
// gives it.
void shapesAndSizes(benchmark::internal::Benchmark* bench, std::int64_t (*largest)(Shape)) {
  for (const Shape shape : kAllShapes) {
    for (std::int64_t count = 10000; count <= largest(shape); count *= 10) {
      bench->Args({static_cast<std::int64_t>(shape), count});
    }
  }
  bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

// One insert(value) at a time, a value scattered into a chain walks it from
// the root, cursors or not; the mostly ascending shape has most.
std::int64_t largestForPath(Shape shape) {
  switch (shape) {
    case Shape::kMostlyAscending:
      return 100000;
    case Shape::kNearlySorted:
    case Shape::kAscendingFarPairs:
    case Shape::kStrayPairs:
      return 1000000;
    default:
      return kLargest;
  }
}
// The plain descent walks the whole chain on every insert.
std::int64_t largestForPlain(Shape shape) { return buildsChain(shape) ? 100000 : kLargest; }

// The shapes added for the whole-run targets stop at 10^6, which keeps a
// whole run of this binary within minutes.
std::int64_t largestForRange(Shape shape) {
  const bool added = shape == Shape::kZigzag || shape == Shape::kAscendingFarPairs ||
                     shape == Shape::kMostlyAscending || shape == Shape::kInterleavedThree ||
                     shape == Shape::kInterleavedEight || shape == Shape::kStrayPairs;
  return added ? 1000000 : kLargest;
}

void all(benchmark::internal::Benchmark* bench) { shapesAndSizes(bench, largestForRange); }
void pathFeasible(benchmark::internal::Benchmark* bench) { shapesAndSizes(bench, largestForPath); }
void plainFeasible(benchmark::internal::Benchmark* bench) { shapesAndSizes(bench, largestForPlain); }

BENCHMARK(BM_TreeInsertRange)->Apply(all);
BENCHMARK_TEMPLATE(BM_InsertEach, fixedDupBST)->Apply(pathFeasible);
BENCHMARK_TEMPLATE(BM_InsertEach, PlainTree)->Apply(plainFeasible);
BENCHMARK_TEMPLATE(BM_InsertEach, CalledPlainTree)->Apply(plainFeasible);
BENCHMARK(BM_SortBaseline)->Apply(all);
BENCHMARK(BM_MultisetBaseline)->Apply(all);
BENCHMARK(BM_TreeRelease)->Apply(all);
BENCHMARK(BM_InsertEachDeleting)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreeDump)->Apply(all);
BENCHMARK(BM_TreeDumpToStream)->Apply(all);
BENCHMARK(BM_TreeIterate)->Apply(all);
BENCHMARK(BM_DumpBaseline)->Apply(all);
BENCHMARK_TEMPLATE(BM_WalkInOrder, ThroughView)->Apply(all);
BENCHMARK_TEMPLATE(BM_WalkInOrder, ThroughPointers)->Apply(all);
BENCHMARK(BM_ShortRangesIntoChain)
    ->Arg(1)
    ->Arg(4)
    ->Arg(15)
    ->Arg(16)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RunsSideBySide)->DenseRange(1, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reader)
    ->Args({static_cast<std::int64_t>(Shape::kRandom), 10000000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderStreamBaseline)
    ->Args({static_cast<std::int64_t>(Shape::kRandom), 10000000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
