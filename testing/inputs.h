// The shapes of input that the benchmarks and the whole-run script use, made
// from a fixed seed so that every run sees the same values.
#ifndef DUPCAP_TESTING_INPUTS_H
#define DUPCAP_TESTING_INPUTS_H

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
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
};

constexpr Shape kAllShapes[] = {
    Shape::kRandom,          Shape::kSorted,           Shape::kReversed,         Shape::kNearlySorted,
    Shape::kHeavyDuplicates, Shape::kZigzag,           Shape::kOneValue,         Shape::kAscendingFarPairs,
    Shape::kMostlyAscending, Shape::kInterleavedThree, Shape::kInterleavedEight, Shape::kStrayPairs};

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
  }
  return "?";
}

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
constexpr std::int32_t kSequenceApart = 200000000;
// Of each ten values of the stray pairs' input, the last two land anywhere.
constexpr std::size_t kPairEvery = 10;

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
    case Shape::kInterleavedEight: {
      const std::size_t sequences = shape == Shape::kInterleavedThree ? 3 : kMixedSequences;
      for (std::size_t i = 0; i < count; ++i) {
        const auto sequence = static_cast<std::int32_t>(i % sequences);
        const auto rank = static_cast<std::int32_t>(i / sequences);
        const bool descends = shape == Shape::kInterleavedEight && sequence % 2 == 1;
        values[i] = (sequence - 4) * kSequenceApart + (descends ? -rank : rank);
      }
      break;
    }
    case Shape::kStrayPairs:
      for (std::size_t i = 0; i < count; ++i) {
        values[i] = i % kPairEvery >= kPairEvery - 2 ? any(random) : step(i);
      }
      break;
  }
  return values;
}

#endif  // DUPCAP_TESTING_INPUTS_H
