// The program's heap at its fullest, as a test build that counts what
// operator new holds reports it: within kBytesPerStored bytes per stored
// value and kFixedBytes, on every input, however much of each block the tree
// keeps. Inputs of a million or two stored values, so that the fixed part is
// small beside what a loosened budget adds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "inputs.h"
#include "tree_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::TempDir;

constexpr std::size_t kBytesPerStored = 48;
constexpr std::size_t kFixedBytes = std::size_t{5} << 19;  // 2.5 MiB

using Values = std::vector<std::int32_t>;

// Each of `distinct` values (multiples of 7) three times, shuffled: every one
// becomes a node.
Values keptThrice(std::size_t distinct, std::mt19937_64& random) {
  Values values;
  values.reserve(3 * distinct);
  for (std::size_t i = 0; i < 3 * distinct; ++i) {
    values.push_back(static_cast<std::int32_t>(i / 3 * 7));
  }
  std::shuffle(values.begin(), values.end(), random);
  return values;
}

// `count` values drawn from the first `distinct` of keptThrice's: once they
// are in, the tree refuses every one.
Values refused(std::size_t distinct, std::size_t count, std::mt19937_64& random) {
  std::uniform_int_distribution<std::size_t> any(0, distinct - 1);
  Values values(count);
  std::generate(values.begin(), values.end(), [&] { return static_cast<std::int32_t>(any(random) * 7); });
  return values;
}

void append(Values& to, const Values& more) { to.insert(to.end(), more.begin(), more.end()); }

// A tree of a million nodes, then one and a half times as many values that
// it refuses: whatever the block sizes, some block after the tree stops
// growing is all refused values, as large as the tree allows.
Values keptThenRefused() {
  std::mt19937_64 random(1);
  Values values = keptThrice(341334, random);
  values.resize(1024000);
  append(values, refused(341333, 1536000, random));
  return values;
}

// The same in turns: the tree grows by new values, then is given one and a
// half times its size in values it holds three copies of.
Values keptAndRefusedInTurn() {
  std::mt19937_64 random(2);
  Values values;
  std::size_t held = 0;  // distinct values in the tree: the first `held` multiples of 7
  for (const std::size_t more :
       {std::size_t{40000}, std::size_t{40000}, std::size_t{80000}, std::size_t{160000}}) {
    Values grown = keptThrice(more, random);
    const auto shift = static_cast<std::int32_t>(held * 7);
    std::transform(grown.begin(), grown.end(), grown.begin(), [&](std::int32_t v) { return v + shift; });
    append(values, grown);
    held += more;
    append(values, refused(held, 3 * held * 3 / 2, random));
  }
  return values;
}

// A chain of nodes in order, then values refused all along it.
Values chainThenRefused() {
  std::mt19937_64 random(3);
  Values values;
  for (std::size_t i = 0; i < std::size_t{3} * 200000; ++i) {
    values.push_back(static_cast<std::int32_t>(i / 3 * 7));
  }
  append(values, refused(200000, 900000, random));
  return values;
}

struct PeakCase {
  std::string name;
  std::function<Values()> values;
};
void PrintTo(const PeakCase& c, std::ostream* out) { *out << c.name; }

std::vector<PeakCase> peakCases() {
  std::vector<PeakCase> cases = {
      {"kept-then-refused", keptThenRefused},
      {"kept-and-refused-in-turn", keptAndRefusedInTurn},
      {"chain-then-refused", chainThenRefused},
      {"one-value-many-times", [] { return Values(1000000, 7); }},
  };
  for (const Shape shape : kAllShapes) {
    cases.push_back({shapeName(shape), [shape] { return makeInput(shape, 2000000); }});
  }
  return cases;
}

void writeValues(const fs::path& file, const Values& values) {
  std::ofstream out(file, std::ios::binary);
  for (const std::int32_t v : values) {
    out << v << '\n';
  }
}

// What the counting build reported: the most the heap held, and what it
// still held at exit.
struct HeapReport {
  std::size_t peak;
  std::size_t liveAtExit;
};

// Runs the counting build in `dir`; returns what it reported.
HeapReport heapOfRun(const fs::path& dir) {
  const fs::path report = dir / "peak.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) == 0 && ::setenv("DUPCAP_PEAK_FILE", report.c_str(), 1) == 0) {
      ::execl(DUPCAP_COUNTING_NEW_PROGRAM, DUPCAP_COUNTING_NEW_PROGRAM, static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const std::string text = readFile(report);
  EXPECT_FALSE(text.empty()) << "no report in " << report;
  char* rest = nullptr;
  const std::size_t peak = std::strtoull(text.c_str(), &rest, 10);
  return {peak, std::strtoull(rest, nullptr, 10)};
}

class PeakMemory : public ::testing::TestWithParam<PeakCase> {};

// And frees all of it: a release that lost a branch of the tree fails here.
TEST_P(PeakMemory, StaysWithinTheBoundPerStoredValue) {
  TempDir dir;
  writeValues(dir.path() / "TamloInput1.txt", GetParam().values());
  const auto [peak, liveAtExit] = heapOfRun(dir.path());
  EXPECT_EQ(liveAtExit, 0U) << "bytes still held at exit";
  const std::string output = readFile(dir.path() / "TamloOutput1.txt");
  const auto stored = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
  ASSERT_GT(stored, 0U);
  EXPECT_LE(peak, kBytesPerStored * stored + kFixedBytes)
      << peak << " bytes at the peak for " << stored
      << " stored values: " << static_cast<double>(peak) / static_cast<double>(stored) << " per value";
}

INSTANTIATE_TEST_SUITE_P(Inputs, PeakMemory, ::testing::ValuesIn(peakCases()),
                         [](const ::testing::TestParamInfo<PeakCase>& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
