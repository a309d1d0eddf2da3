// Single operations, each beside a std::multiset capped at three copies a
// value by a count before each insert, as a library user would cap one.
// Run: build/default/bench/dupcap_single_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include "fixedDupBST.h"
#include "inputs.h"

namespace {

using Values = std::vector<std::int32_t>;

// A std::multiset with the tree's limit, and no flags: a delete erases one.
struct CappedMultiset {
  std::multiset<std::int32_t> set;
  void insert(std::int32_t v) {
    if (set.count(v) < 3) {
      set.insert(v);
    }
  }
  template <typename It>
  void insert(It first, It last) {
    for (; first != last; ++first) {
      insert(*first);
    }
  }
  void deleteValue(std::int32_t v) {
    const auto at = set.find(v);
    if (at != set.end()) {
      set.erase(at);
    }
  }
  std::size_t count(std::int32_t v) const { return set.count(v); }
  bool contains(std::int32_t v) const { return set.find(v) != set.end(); }
};

// The input of the benchmark's shape and count.
Values shapeInput(const benchmark::State& state) {
  return makeInput(static_cast<Shape>(state.range(0)), static_cast<std::size_t>(state.range(1)));
}

// 10^4 values drawn from the input, the same each run.
Values randomProbes(const Values& values) {
  std::mt19937 random(5);
  std::uniform_int_distribution<std::size_t> at(0, values.size() - 1);
  Values probes(10000);
  for (std::int32_t& v : probes) {
    v = values[at(random)];
  }
  return probes;
}

template <typename Tree>
void insertEach(benchmark::State& state, const Values& values) {
  for (auto _ : state) {
    Tree tree;
    for (const std::int32_t v : values) {
      tree.insert(v);
    }
    benchmark::DoNotOptimize(&tree);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

template <typename Tree, Way kWay>
void BM_InsertInterleaved(benchmark::State& state) {
  insertEach<Tree>(state, interleaved(static_cast<std::size_t>(state.range(0)), kWay,
                                      static_cast<std::size_t>(state.range(1))));
}

template <typename Tree>
void BM_InsertInOrder(benchmark::State& state) {
  const auto order = static_cast<Order>(state.range(0));
  insertEach<Tree>(state, inOrder(order, static_cast<std::size_t>(state.range(1))));
  state.SetLabel(orderName(order));
}

// Each value deleted 100 inserts after its own: a value far behind the
// latest ones.
template <typename Tree>
void BM_DeleteLongAfter(benchmark::State& state) {
  constexpr std::int32_t kLater = 100;
  const auto count = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    Tree tree;
    for (std::int32_t i = 0; i < count; ++i) {
      tree.insert(i);
      tree.deleteValue(i - kLater);
    }
    benchmark::DoNotOptimize(&tree);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Random lookups, then random deletes, after one range insert of a shape.
enum class Lookup { kCount, kContains };

template <typename Tree, Lookup kLookup>
void BM_LookupsAfterRange(benchmark::State& state) {
  const Values values = shapeInput(state);
  Tree tree;
  tree.insert(values.begin(), values.end());
  const Values probes = randomProbes(values);
  for (auto _ : state) {
    std::size_t found = 0;
    for (const std::int32_t v : probes) {
      if constexpr (kLookup == Lookup::kCount) {
        found += tree.count(v);
      } else {
        found += tree.contains(v) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(shapeName(static_cast<Shape>(state.range(0))));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}

template <typename Tree>
void BM_DeletesAfterRange(benchmark::State& state) {
  const Values values = shapeInput(state);
  const Values probes = randomProbes(values);
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<Tree>();
    tree->insert(values.begin(), values.end());
    state.ResumeTiming();
    for (const std::int32_t v : probes) {
      tree->deleteValue(v);
    }
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.SetLabel(shapeName(static_cast<Shape>(state.range(0))));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 10000);
}

// Cycles of one value inserted and deleted, then lookups of it.
template <typename Tree>
void BM_DeleteReinsertCycles(benchmark::State& state) {
  for (auto _ : state) {
    Tree tree;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      tree.insert(5);
      tree.deleteValue(5);
    }
    std::size_t found = 0;
    for (int i = 0; i < 10000; ++i) {
      found += tree.count(5);
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Standard algorithms through the iterator, beside a std::forward_list of
// the same values: std::search with a needle whose first element matches
// everywhere (a copy steps ahead at each node), std::lower_bound and
// std::adjacent_find.
template <typename Range>
void runAlgorithms(benchmark::State& state, const Range& range, std::int32_t middle) {
  const std::int32_t needle[] = {0, 1};
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::search(range.begin(), range.end(), needle, needle + 2,
                                         [](std::int32_t, std::int32_t wanted) { return wanted == 0; }));
    benchmark::DoNotOptimize(std::lower_bound(range.begin(), range.end(), middle));
    benchmark::DoNotOptimize(std::adjacent_find(range.begin(), range.end(), std::greater<>()));
  }
  state.SetLabel(shapeName(static_cast<Shape>(state.range(0))));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(1));
}

// The list either copies the tree's values out, its nodes then laid out in
// order, or is made from the input as the tree was, one node per value in
// the input's order, and put in order by its own sort: its nodes then lie
// where the input's order put them, as the tree's do.
enum class Walked { kTree, kListLaidOutInOrder, kListMadeFromInput };

template <Walked kWalked>
void BM_Algorithms(benchmark::State& state) {
  const Values values = shapeInput(state);
  fixedDupBST tree;
  tree.insert(values.begin(), values.end());
  const std::int32_t middle = values[values.size() / 2];
  if constexpr (kWalked == Walked::kListLaidOutInOrder) {
    runAlgorithms(state, std::forward_list<std::int32_t>(tree.begin(), tree.end()), middle);
  } else if constexpr (kWalked == Walked::kListMadeFromInput) {
    // Each value's first three copies, the ones the tree keeps, told apart
    // first, so that the list's nodes are made one after another.
    std::vector<bool> kept(values.size());
    {
      std::unordered_map<std::int32_t, int> copies;
      for (std::size_t i = 0; i < values.size(); ++i) {
        kept[i] = ++copies[values[i]] <= 3;
      }
    }
    std::forward_list<std::int32_t> list;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (kept[i]) {
        list.push_front(values[i]);
      }
    }
    list.sort();
    runAlgorithms(state, list, middle);
  } else {
    runAlgorithms(state, tree, middle);
  }
}

void sequences(benchmark::internal::Benchmark* bench) {
  for (const std::int64_t count : {100000, 1000000}) {
    for (const std::int64_t k : {1, 2, 8, 9, 16, 100, 1000, 10000}) {
      bench->Args({k, count});
    }
  }
  bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

void orders(benchmark::internal::Benchmark* bench) {
  for (const std::int64_t count : {100000, 1000000}) {
    for (const Order order : kAllOrders) {
      bench->Args({static_cast<std::int64_t>(order), count});
    }
  }
  bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

void shapes(benchmark::internal::Benchmark* bench) {
  for (const Shape shape :
       {Shape::kSorted, Shape::kReversed, Shape::kZigzag, Shape::kNearlySorted, Shape::kRandom}) {
    bench->Args({static_cast<std::int64_t>(shape), 1000000});
  }
  bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_TEMPLATE(BM_InsertInterleaved, fixedDupBST, Way::kAscending)->Apply(sequences);
BENCHMARK_TEMPLATE(BM_InsertInterleaved, CappedMultiset, Way::kAscending)->Apply(sequences);
BENCHMARK_TEMPLATE(BM_InsertInterleaved, fixedDupBST, Way::kDescending)->Apply(sequences);
BENCHMARK_TEMPLATE(BM_InsertInterleaved, CappedMultiset, Way::kDescending)->Apply(sequences);
BENCHMARK_TEMPLATE(BM_InsertInterleaved, fixedDupBST, Way::kMixed)->Apply(sequences);
BENCHMARK_TEMPLATE(BM_InsertInterleaved, CappedMultiset, Way::kMixed)->Apply(sequences);
BENCHMARK_TEMPLATE(BM_InsertInOrder, fixedDupBST)->Apply(orders);
BENCHMARK_TEMPLATE(BM_InsertInOrder, CappedMultiset)->Apply(orders);
BENCHMARK_TEMPLATE(BM_DeleteLongAfter, fixedDupBST)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DeleteLongAfter, CappedMultiset)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_LookupsAfterRange, fixedDupBST, Lookup::kCount)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_LookupsAfterRange, CappedMultiset, Lookup::kCount)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_LookupsAfterRange, fixedDupBST, Lookup::kContains)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_LookupsAfterRange, CappedMultiset, Lookup::kContains)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_DeletesAfterRange, fixedDupBST)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_DeletesAfterRange, CappedMultiset)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Algorithms, Walked::kTree)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Algorithms, Walked::kListLaidOutInOrder)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_Algorithms, Walked::kListMadeFromInput)->Apply(shapes);
BENCHMARK_TEMPLATE(BM_DeleteReinsertCycles, fixedDupBST)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DeleteReinsertCycles, CappedMultiset)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
