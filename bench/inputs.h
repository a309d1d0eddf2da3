// The shapes of input that the benchmarks and the whole-run script use, made
// from a fixed seed so that every run sees the same values.
#ifndef DUPCAP_BENCH_INPUTS_H
#define DUPCAP_BENCH_INPUTS_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Builds benchmark input in memory: makeInput turns a shape, a count and a seed into 32-bit
// values, and shapeName gives the shape's text. Each call seeds its own generator, so no state
// carries over between calls.
enum class Shape { kRandom, kSorted, kReversed, kNearlySorted, kHeavyDuplicates };

// The generate program matches its SHAPE argument against these strings, so renaming one changes
// its command line.
inline const char* shapeName(Shape shape) {
  switch (shape) {
    case Shape::kRandom:
      return "random";
    case Shape::kSorted:
      return "sorted";
    case Shape::kReversed:
      return "reversed";
    case Shape::kNearlySorted:
      return "nearly-sorted";
    case Shape::kHeavyDuplicates:
      return "heavy-duplicates";
  }
  return "?";
}

inline std::vector<std::int32_t> makeInput(Shape shape, std::size_t count, std::uint64_t seed = 42) {
  std::mt19937_64 random(seed);
  std::vector<std::int32_t> values(count);
  // Strictly ascending: index 0 gives -1000000, index 1 gives -999997. An index above 715827882
  // would overflow the product.
  const auto step = [&](std::size_t i) { return static_cast<std::int32_t>(i) * 3 - 1000000; };
  switch (shape) {
    case Shape::kRandom: {
      std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
      std::generate(values.begin(), values.end(), [&] { return any(random); });
      break;
    }
    case Shape::kSorted:
    case Shape::kNearlySorted:
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = step(i);
      }
      if (shape == Shape::kNearlySorted) {  // 1% of positions swapped in pairs
        std::uniform_int_distribution<std::size_t> at(0, count - 1);
        // 1000 values get 5 swaps, so at most 10 positions move. Below 200 there are none, so an
        // empty vector never draws from the wrapped bound.
        for (std::size_t swaps = count / 200; swaps > 0; --swaps) {
          std::swap(values[at(random)], values[at(random)]);
        }
      }
      break;
    case Shape::kReversed:
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = step(count - 1 - i);
      }
      break;
    case Shape::kHeavyDuplicates: {
      // 1000 values are drawn from 0 to 99, about ten copies each; the max keeps the upper bound
      // at 0 for counts under 10.
      std::uniform_int_distribution<std::int32_t> few(
          0, static_cast<std::int32_t>(std::max<std::size_t>(count / 10, 1)) - 1);
      std::generate(values.begin(), values.end(), [&] { return few(random); });
      break;
    }
  }
  return values;
}

#endif  // DUPCAP_BENCH_INPUTS_H
