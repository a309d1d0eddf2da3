// The shapes of input that the benchmarks and the whole-run script use, made
// from a fixed seed so that every run sees the same values.
#ifndef DUPCAP_TESTING_INPUTS_H
#define DUPCAP_TESTING_INPUTS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

enum class Shape {
  kRandom,
  kSorted,
  kReversed,
  kNearlySorted,
  kHeavyDuplicates,
  kZigzag,
  kOneValue,
  kAscendingFarPairs,
  kMostlyAscending,
  kInterleavedThree,
  kInterleavedEight,
  kStrayPairs,
  kScatteredSwaps,
  kTurnedSegments,
  kGapsAscending,
  kGapsDescending,
  kGapsShuffled,
  kSawtooth,
  kInterleavedThousand,
  kStraysEvery33,
  kTurnedRuns,
};

constexpr Shape kAllShapes[] = {Shape::kRandom,
                                Shape::kSorted,
                                Shape::kReversed,
                                Shape::kNearlySorted,
                                Shape::kHeavyDuplicates,
                                Shape::kZigzag,
                                Shape::kOneValue,
                                Shape::kAscendingFarPairs,
                                Shape::kMostlyAscending,
                                Shape::kInterleavedThree,
                                Shape::kInterleavedEight,
                                Shape::kStrayPairs,
                                Shape::kScatteredSwaps,
                                Shape::kTurnedSegments,
                                Shape::kGapsAscending,
                                Shape::kGapsDescending,
                                Shape::kGapsShuffled,
                                Shape::kSawtooth,
                                Shape::kInterleavedThousand,
                                Shape::kStraysEvery33,
                                Shape::kTurnedRuns};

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
    case Shape::kZigzag:
      return "zigzag";
    case Shape::kOneValue:
      return "one-value";
    case Shape::kAscendingFarPairs:
      return "ascending-far-pairs";
    case Shape::kMostlyAscending:
      return "mostly-ascending";
    case Shape::kInterleavedThree:
      return "interleaved-three";
    case Shape::kInterleavedEight:
      return "interleaved-eight";
    case Shape::kStrayPairs:
      return "stray-pairs";
    case Shape::kScatteredSwaps:
      return "scattered-swaps";
    case Shape::kTurnedSegments:
      return "turned-segments";
    case Shape::kGapsAscending:
      return "gaps-ascending";
    case Shape::kGapsDescending:
      return "gaps-descending";
    case Shape::kGapsShuffled:
      return "gaps-shuffled";
    case Shape::kSawtooth:
      return "sawtooth";
    case Shape::kInterleavedThousand:
      return "interleaved-1000";
    case Shape::kStraysEvery33:
      return "strays-every-33";
    case Shape::kTurnedRuns:
      return "turned-runs";
  }
  return "?";
}

// How gtest names a shape in its output.
inline void PrintTo(Shape shape, std::ostream* out) { *out << shapeName(shape); }

// Shapes whose tree is about as tall as the input: a plain descent walks
// the whole chain on each insert.
inline bool buildsChain(Shape shape) {
  return shape != Shape::kRandom && shape != Shape::kHeavyDuplicates && shape != Shape::kOneValue;
}

// Ascending values with far-off ones among them: alternately low and high
// at the start, then a pair every 4,096 values. The low ones and the high
// ones build short chains of their own beside the long one, so single
// inserts keep leaving the chain and coming back to it.
constexpr std::size_t kFarPairPeriod = 4096;
constexpr std::size_t kFarLeadIn = 17;  // the first value and the alternating ones after it
inline bool isFarOff(std::size_t i) {
  return (i > 0 && i < kFarLeadIn) ||
         (i >= kFarLeadIn && (i - kFarLeadIn) % kFarPairPeriod >= kFarPairPeriod - 2);
}
// One value in this many of the mostly ascending input lands anywhere.
constexpr std::size_t kStrayEvery = 64;
// Sequences mixed in the interleaved inputs, value by value in turn; of the
// eight, every other one descends.
constexpr std::size_t kMixedSequences = 8;
// Of each ten values of the stray pairs' input, the last two land anywhere.
constexpr std::size_t kPairEvery = 10;
// Segments of 40 turned left by 5 (5..39, then 0..4): a descent every 40.
constexpr std::size_t kTurnSegment = 40;
constexpr std::size_t kTurn = 5;
// Ascending runs one after another, each through the whole range of values:
// every run after the first fills gaps the earlier ones left.
constexpr std::size_t kSawtoothRuns = 8;
// Runs mixed value by value in the interleaved thousand.
constexpr std::size_t kManySequences = 1000;
// Descending runs of this many values, the runs in ascending order.
constexpr std::size_t kTurnedRun = 1000;

inline std::vector<std::int32_t> makeInput(Shape shape, std::size_t count, std::uint64_t seed = 42) {
  std::mt19937_64 random(seed);
  std::vector<std::int32_t> values(count);
  const auto step = [&](std::size_t i) { return static_cast<std::int32_t>(i) * 3 - 1000000; };
  std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
  switch (shape) {
    case Shape::kRandom:
      std::generate(values.begin(), values.end(), [&] { return any(random); });
      break;
    case Shape::kSorted:
    case Shape::kNearlySorted:
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = step(i);
      }
      if (shape == Shape::kNearlySorted) {  // 1% of positions swapped in pairs
        std::uniform_int_distribution<std::size_t> at(0, count - 1);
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
      std::uniform_int_distribution<std::int32_t> few(
          0, static_cast<std::int32_t>(std::max<std::size_t>(count / 10, 1)) - 1);
      std::generate(values.begin(), values.end(), [&] { return few(random); });
      break;
    }
    case Shape::kZigzag:  // lowest, highest, next lowest, next highest, ...
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = step(i % 2 == 0 ? i / 2 : count - 1 - i / 2);
      }
      break;
    case Shape::kOneValue:
      std::fill(values.begin(), values.end(), 42);
      break;
    case Shape::kAscendingFarPairs: {
      // The low ones and the high ones each ascend, so that each builds a
      // chain of its own, which later ones of its kind walk down.
      std::int32_t low = INT32_MIN;
      std::int32_t high = INT32_MAX - (1 << 24);
      bool lowNext = true;
      for (std::size_t i = 0; i < count; ++i) {
        if (!isFarOff(i)) {
          values[i] = step(i);
        } else {
          values[i] = lowNext ? low++ : high++;
          lowNext = !lowNext;
        }
      }
      break;
    }
    case Shape::kMostlyAscending:
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = i % kStrayEvery == kStrayEvery - 1 ? any(random) : step(i);
      }
      break;
    case Shape::kInterleavedThree:
    case Shape::kInterleavedEight:
    case Shape::kInterleavedThousand: {  // each sequence a range of values of its own, in turn
      const std::size_t sequences = shape == Shape::kInterleavedThree   ? 3
                                    : shape == Shape::kInterleavedEight ? kMixedSequences
                                                                        : kManySequences;
      const std::size_t length = (count + sequences - 1) / sequences;
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t sequence = i % sequences;
        const std::size_t rank = i / sequences;
        const bool descends = shape == Shape::kInterleavedEight && sequence % 2 == 1;
        values[i] = step(sequence * length + (descends ? length - 1 - rank : rank));
      }
      break;
    }
    case Shape::kStrayPairs:
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = i % kPairEvery >= kPairEvery - 2 ? any(random) : step(i);
      }
      break;
    case Shape::kScatteredSwaps: {  // 1.5% of positions drawn at random, swapped in pairs
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = step(i);
      }
      std::uniform_int_distribution<std::size_t> at(0, count == 0 ? 0 : count - 1);
      for (std::size_t swaps = count * 3 / 400; swaps > 0; --swaps) {
        std::swap(values[at(random)], values[at(random)]);
      }
      break;
    }
    case Shape::kTurnedSegments:
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = i / kTurnSegment * kTurnSegment;
        const std::size_t length = std::min(kTurnSegment, count - start);
        values[i] = step(start + (i - start + (length > kTurn ? kTurn : 0)) % length);
      }
      break;
    case Shape::kGapsAscending:
    case Shape::kGapsDescending:
    case Shape::kGapsShuffled: {
      // The evens in order build a chain; then the odds, each of which falls
      // into a gap of it.
      const std::size_t evens = (count + 1) / 2;
      for (std::size_t i = 0; i < evens; ++i) {
        values[i] = step(2 * i);
      }
      for (std::size_t i = evens; i < count; ++i) {
        const std::size_t odd = shape == Shape::kGapsDescending ? count - 1 - i : i - evens;
        values[i] = step(2 * odd + 1);
      }
      if (shape == Shape::kGapsShuffled) {
        std::shuffle(values.begin() + static_cast<std::ptrdiff_t>(evens), values.end(), random);
      }
      break;
    }
    case Shape::kSawtooth: {
      const std::size_t runLength = (count + kSawtoothRuns - 1) / kSawtoothRuns;
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = step(i % runLength * kSawtoothRuns + i / runLength);
      }
      break;
    }
    case Shape::kStraysEvery33:
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = i % 33 == 32 ? any(random) : step(i);
      }
      break;
    case Shape::kTurnedRuns:
      for (std::size_t i = 0; i < count; ++i) {
        const std::size_t start = i / kTurnedRun * kTurnedRun;
        const std::size_t length = std::min(kTurnedRun, count - start);
        values[i] = step(start + length - 1 - (i - start));
      }
      break;
  }
  return values;
}

// `k` sequences interleaved value by value, each over a range of its own:
// all ascending, all descending, or every other one descending. Single
// inserts of it are what a descent that starts near its end is for.
enum class Way { kAscending, kDescending, kMixed };
inline std::vector<std::int32_t> interleaved(std::size_t k, Way way, std::size_t count) {
  const auto span = static_cast<std::int32_t>(count / k + 1);
  std::vector<std::int32_t> values;
  values.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto sequence = static_cast<std::int32_t>(i % k);
    const auto step = static_cast<std::int32_t>(i / k);
    const bool down = way == Way::kDescending || (way == Way::kMixed && sequence % 2 == 1);
    values.push_back(sequence * span + (down ? span - 1 - step : step));
  }
  return values;
}

// Orders of single inserts that a cursor kept for each of a few sequences
// would not cover: each value twice in five sequences, the same ascending
// values a second time, the odds into a chain of the evens; and random.
enum class Order { kEachValueTwiceInFiveSequences, kSecondAscendingPass, kOddsIntoAChainOfEvens, kRandom };
constexpr Order kAllOrders[] = {Order::kEachValueTwiceInFiveSequences, Order::kSecondAscendingPass,
                                Order::kOddsIntoAChainOfEvens, Order::kRandom};

inline const char* orderName(Order order) {
  switch (order) {
    case Order::kEachValueTwiceInFiveSequences:
      return "each-value-twice-in-five-sequences";
    case Order::kSecondAscendingPass:
      return "a-second-ascending-pass";
    case Order::kOddsIntoAChainOfEvens:
      return "odds-into-a-chain-of-evens";
    case Order::kRandom:
      return "random";
  }
  return "?";
}

inline std::vector<std::int32_t> inOrder(Order order, std::size_t count) {
  std::vector<std::int32_t> values;
  switch (order) {
    case Order::kEachValueTwiceInFiveSequences:
      for (const std::int32_t v : interleaved(5, Way::kAscending, count / 2)) {
        values.insert(values.end(), {v, v});
      }
      break;
    case Order::kSecondAscendingPass:
      values = interleaved(1, Way::kAscending, count / 2);
      values.reserve(2 * values.size());
      std::copy_n(values.begin(), values.size(), std::back_inserter(values));
      break;
    case Order::kOddsIntoAChainOfEvens:
      for (std::size_t i = 0, half = (count + 1) / 2; i < count; ++i) {
        values.push_back(static_cast<std::int32_t>(i < half ? 2 * i : 2 * (i - half) + 1));
      }
      break;
    case Order::kRandom:
      values = makeInput(Shape::kRandom, count);
      break;
  }
  return values;
}

#endif  // DUPCAP_TESTING_INPUTS_H
