// Writes one benchmark input file: generate SHAPE COUNT FILE
//
// The shapes are those of inputs.h, and two nearly sorted ones that only the
// whole runs use: values in order with 1.5% of positions swapped at random,
// and segments of 40 written as 5..39 then 0..4.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "inputs.h"

namespace {

std::int32_t step(std::size_t i) { return static_cast<std::int32_t>(i) * 3 - 1000000; }

// In order, then count * 3 / 400 swaps of two positions drawn at random.
std::vector<std::int32_t> swappedAtRandom(std::size_t count) {
  std::vector<std::int32_t> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    values[i] = step(i);
  }
  std::mt19937_64 random(42);
  std::uniform_int_distribution<std::size_t> at(0, count == 0 ? 0 : count - 1);
  for (std::size_t swaps = count * 3 / 400; swaps > 0; --swaps) {
    std::swap(values[at(random)], values[at(random)]);
  }
  return values;
}

// In order, each segment of 40 turned left by 5: a descent every 40 values.
std::vector<std::int32_t> turnedSegments(std::size_t count) {
  constexpr std::size_t kSegment = 40;
  constexpr std::size_t kTurn = 5;
  std::vector<std::int32_t> values(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = i / kSegment * kSegment;
    const std::size_t length = std::min(kSegment, count - start);
    values[i] = step(start + (i - start + (length > kTurn ? kTurn : 0)) % length);
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SHAPE COUNT FILE\n", argv[0]);
    return 2;
  }
  const std::size_t count = std::strtoull(argv[2], nullptr, 10);
  std::vector<std::int32_t> values;
  bool known = false;
  for (const Shape shape : kAllShapes) {
    if (std::strcmp(argv[1], shapeName(shape)) == 0) {
      values = makeInput(shape, count);
      known = true;
    }
  }
  if (std::strcmp(argv[1], "scattered-swaps") == 0) {
    values = swappedAtRandom(count);
    known = true;
  } else if (std::strcmp(argv[1], "turned-segments") == 0) {
    values = turnedSegments(count);
    known = true;
  }
  if (!known) {
    std::fprintf(stderr, "%s: unknown shape %s\n", argv[0], argv[1]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  // One big buffer: the 100,000,000-value inputs are written in seconds.
  std::vector<char> buffer(std::size_t{1} << 20);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  for (const std::int32_t value : values) {
    std::fprintf(out, "%d\n", value);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
