// Bytes as operations on a CheckedTree, which runs each one on the tree, on
// the plain-descent reference and on the model, and compares them. This
// file only generates the operations.
//
// Each operation starts with a byte: its top three bits choose the
// operation, its low five bits, x, a value, a count or a block.
//   0, 1, 2  insert(kValues[x])
//   3        deleteValue(kValues[x])
//   4        search(kValues[x])
//   5        range insert of kValues[b & 31] for each of the next n bytes b
//   6        range insert of kValues[x] + (b & 3), clamped to the 32-bit
//            range, for each of the next n bytes b
//            (n is x, or for x = 31, 31 plus the next byte: up to 286)
//   7        range insert of a generated block: shape x & 7, centre x >> 3,
//            then three bytes, length L and seed S0 + 256 * S1 (bytes past
//            the end of the input read as 0)
// Length: L below 160 is the length itself, so that every short length has
// a byte of its own; L from 160 to 255 spreads 160 to 100,000 on a cubic
// scale.
// Centre c: 0, 1000, INT32_MIN, INT32_MAX. A run is the n consecutive values
// from c - n / 2, moved inside the 32-bit range; other values are clamped to
// that range. Shape:
//   0 random in [c - 500, c + 500)     4 descending run
//   1 random over all 32-bit values    5 zigzag run: lo, hi, lo + 1, hi - 1, ...
//   2 random in [c - 2, c + 2]         6 c, n times
//   3 ascending run                    7 ascending run, but the last two of
//                                        every 16 << (seed % 6) are random
//                                        32-bit values
// The budget below may cut a block, or the rest of the input, short.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "checked_tree.h"

namespace {

using testing_support::CheckedTree;

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// A few values, so that the three-copy limit and the deletions bite, and the
// 32-bit bounds.
constexpr std::int32_t kValues[32] = {-10, -9, -8,   -7,    -6,   -5,       -4,       -3,   -2,  -1,  0,
                                      1,   2,  3,    4,     5,    6,        7,        8,    9,   10,  50,
                                      51,  52, 1000, -1000, kMin, kMin + 1, kMax - 1, kMax, 100, -100};

constexpr std::int64_t kCentres[4] = {0, 1000, kMin, kMax};

enum Shape : unsigned {
  kRandomSmall,
  kRandomWide,
  kHeavyDuplicates,
  kAscending,
  kDescending,
  kZigzag,
  kOneValue,
  kAscendingFarOff,
};

// Runs build chains: each value may lengthen the tree by one level.
bool buildsChain(unsigned shape) {
  return shape == kAscending || shape == kDescending || shape == kZigzag || shape == kAscendingFarOff;
}

constexpr std::size_t kMaxBlock = 100'000;

std::size_t blockLength(std::uint8_t byte) {
  if (byte < 160) {
    return byte;
  }
  const std::size_t k = byte - 159u;  // 1 to 96
  constexpr std::size_t kTop = 96;
  return 160 + k * k * k * (kMaxBlock - 160) / (kTop * kTop * kTop);
}

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15U);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
  return z ^ (z >> 31);
}

std::int32_t clamped(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, kMin, kMax));
}

std::vector<std::int32_t> generate(unsigned shape, std::int64_t centre, std::size_t count,
                                   std::uint16_t seed) {
  std::uint64_t state = seed;
  const auto below = [&state](std::uint64_t bound) {
    return static_cast<std::int64_t>(splitmix64(state) % bound);
  };
  const auto n = static_cast<std::int64_t>(count);
  // The run [lo, lo + n) around the centre, inside the 32-bit range.
  const std::int64_t lo = std::clamp<std::int64_t>(centre - n / 2, kMin, std::int64_t{kMax} - n + 1);
  const std::int64_t period = std::int64_t{16} << (seed % 6);
  std::vector<std::int32_t> values;
  values.reserve(count);
  for (std::int64_t i = 0; i < n; ++i) {
    std::int64_t value = 0;
    switch (shape) {
      case kRandomSmall:
        value = centre - 500 + below(1000);
        break;
      case kRandomWide:
        value = kMin + below(std::uint64_t{1} << 32);
        break;
      case kHeavyDuplicates:
        value = centre - 2 + below(5);
        break;
      case kAscending:
        value = lo + i;
        break;
      case kDescending:
        value = lo + n - 1 - i;
        break;
      case kZigzag:
        value = i % 2 == 0 ? lo + i / 2 : lo + n - 1 - i / 2;
        break;
      case kOneValue:
        value = centre;
        break;
      default:
        value = i % period >= period - 2 ? kMin + below(std::uint64_t{1} << 32) : lo + i;
    }
    values.push_back(clamped(value));
  }
  return values;
}

// What one input may cost, so that none takes more than a few seconds
// under the sanitizers. The plain descent pays the depth of each value it
// inserts, so each value, and each single operation, is charged a bound on
// the tree's height, and a block is cut to what the budget still pays for.
// kRandomHeight covers what the random and few-valued blocks add: random
// values in random order (a tree of 200,000 is about 50 deep, and three
// copies of each add little), or a fixed few values around each centre,
// with at most three live copies of each. On top of that, each node that may
// lengthen a path adds one: a byte-coded insert, a deletion (it lets one
// more copy in), and each value of a run, which builds a chain. Runs are
// capped much lower than other blocks: every later value may walk the
// chain, so a chain of n leaves kMaxSteps / n values for the rest.
// kMaxSteps is set for the slowest steps, those down a chain late in a
// fuzzing run, when its nodes lie scattered over the heap.
class Budget {
 public:
  // Of `wanted` values, how many this input may still insert; charges them.
  // `lengthens`: each of them may add a level to the tree.
  std::size_t take(std::size_t wanted, bool lengthens) {
    const std::size_t count = std::min({wanted, kMaxValues - values_, (kMaxSteps - steps_) / height_});
    values_ += count;
    steps_ += count * height_;
    height_ += lengthens ? count : 0;
    return count;
  }
  std::size_t takeRun(std::size_t wanted) {
    const std::size_t count = take(std::min(wanted, kMaxRunValues - runValues_), true);
    runValues_ += count;
    return count;
  }

 private:
  static constexpr std::size_t kMaxValues = 200'000;  // values inserted and single operations
  static constexpr std::size_t kMaxRunValues = 3'000;
  static constexpr std::size_t kMaxSteps = 60'000'000;  // charged steps
  static constexpr std::size_t kRandomHeight = 256;
  std::size_t values_ = 0;
  std::size_t runValues_ = 0;
  std::size_t steps_ = 0;
  std::size_t height_ = kRandomHeight;
};

// verify() walks the whole tree, so running it after every operation would
// cost the square of the tree's size over an input. It runs after every
// operation while the tree is small, and otherwise once the work since the
// last one (one per single operation, one per value of a block) reaches
// half the tree's size, as a block of that size does on its own. Each
// verification is then paid for by the work before it: together they cost
// at most twice the work, plus kSmallTree per operation, plus the last one.
constexpr std::size_t kSmallTree = 64;
constexpr std::size_t kVerifyRatio = 2;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  std::abort();
}

// Checks the operations of bytes [from, to).
void verify(const CheckedTree& checked, std::size_t from, std::size_t to) {
  const std::string wrong = checked.verify();
  if (!wrong.empty()) {
    fail("after the operations of bytes " + std::to_string(from) + " to " + std::to_string(to - 1), wrong);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckedTree checked;  // dumps into a folder of its own, removed with it
  Budget budget;
  std::size_t sinceVerified = 0;  // work
  std::size_t unverifiedFrom = 0;
  std::size_t pos = 0;
  const auto next = [&] { return pos < size ? data[pos++] : std::uint8_t{0}; };
  while (pos < size) {
    const std::size_t at = pos;
    const std::uint8_t byte = next();
    const unsigned x = byte & 31u;
    const std::int32_t value = kValues[x];
    const unsigned op = byte >> 5u;
    // A single operation that no longer fits ends the input.
    if (op < 5 && budget.take(1, op != 4) == 0) {
      break;
    }
    std::string wrong;
    std::size_t work = 1;
    switch (op) {
      case 0:
      case 1:
        wrong = checked.insert(value);
        break;
      case 2:
        // The last three values stand for a move through another tree, by
        // construction, assignment or swap: the tree's state goes whole.
        wrong = x < 29 ? checked.insert(value) : checked.moveThrough(static_cast<CheckedTree::Move>(x - 29));
        break;
      case 3:
        wrong = checked.deleteValue(value);
        break;
      case 4:
        wrong = checked.search(value);
        break;
      case 5:
      case 6: {
        // x values, or for x = 31, 31 and as many as the next byte says: long
        // blocks whose every value the fuzzer picks.
        const std::size_t count = x < 31 ? x : 31u + next();
        std::vector<std::int32_t> block;
        for (std::size_t n = count; n > 0 && pos < size; --n) {
          const std::uint8_t b = next();
          block.push_back(op == 5 ? kValues[b & 31u] : clamped(std::int64_t{value} + (b & 3)));
        }
        block.resize(budget.take(block.size(), true));
        work = block.size();
        wrong = checked.insert(block);
        break;
      }
      default: {
        const unsigned shape = x & 7u;
        const std::size_t wanted = blockLength(next());
        const std::uint8_t low = next();
        const auto seed = static_cast<std::uint16_t>(low | next() << 8u);
        const std::size_t count = buildsChain(shape) ? budget.takeRun(wanted) : budget.take(wanted, false);
        work = count;
        wrong = checked.insert(generate(shape, kCentres[x >> 3], count, seed));
      }
    }
    if (!wrong.empty()) {
      fail("operation at byte " + std::to_string(at), wrong);
    }
    sinceVerified += work;
    if (checked.tree().size() <= kSmallTree || sinceVerified * kVerifyRatio >= checked.tree().size()) {
      verify(checked, unverifiedFrom, pos);
      sinceVerified = 0;
      unverifiedFrom = pos;
    }
  }
  if (unverifiedFrom < pos) {
    verify(checked, unverifiedFrom, pos);
  }
  return 0;
}
