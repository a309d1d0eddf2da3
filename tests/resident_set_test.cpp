// The program's resident set at its fullest, dump included: within
// kBytesPerStored bytes per stored value, kFixedBytes, and what an empty run
// holds (the program's code, libraries and stack). Beside the heap, that
// takes in the pages that malloc keeps after the tree frees a block's arrays
// and the dump's pending stack, 8 bytes a level of the tree, all of it
// touched on a tall left chain whose runs are short. The inputs keep little
// of their last blocks, so that the nodes do not take those pages over, and
// end in tall chains, with arrays below glibc's mmap threshold (32 MiB),
// whose pages the heap keeps when they are freed, and above it.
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
#include <iterator>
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

// Which way the chain at the end of an input runs.
enum class Chain { kLeft, kRight };

// What fills the last blocks: copies of `held` values that the tree holds
// three of, in random order so that each block is sorted, with a new value
// at the chain's end every `newEvery` values.
struct Tail {
  std::size_t length;
  std::size_t newEvery;
};

// The end of a chain that the input extends value by value. A left chain
// that a range insert makes in order waits on the dump's stack as runs of
// nodes next to each other, a few entries a run; a right leaf every few
// levels (the value just above a chain value, which the chain steps over)
// keeps its runs too short for that, so that each level waits as an entry
// of its own, the most the stack holds.
struct ChainEnd {
  static constexpr std::size_t kLeafEvery = 8;
  Chain way;
  std::int32_t next;
  std::size_t made = 0;

  void extend(Values& values) {
    values.push_back(next);
    if (way == Chain::kLeft) {
      if (++made % kLeafEvery == 0) {
        values.push_back(next + 1);
      }
      next -= 2;
    } else {
      ++next;
    }
  }
};

// `held` values (multiples of 7 from 0) three times each, shuffled; a chain
// of `chain` values below them (left) or above them (right); then the
// tails, which extend the chain.
Values build(std::size_t held, std::size_t chain, Chain way, const std::vector<Tail>& tails) {
  std::mt19937_64 random(held + chain);
  Values values;
  for (std::size_t i = 0; i < 3 * held; ++i) {
    values.push_back(static_cast<std::int32_t>(i / 3 * 7));
  }
  std::shuffle(values.begin(), values.end(), random);
  ChainEnd end{way, way == Chain::kLeft ? -2 : static_cast<std::int32_t>(7 * held)};
  for (std::size_t i = 0; i < chain; ++i) {
    end.extend(values);
  }
  std::uniform_int_distribution<std::size_t> any(0, held - 1);
  for (const Tail& tail : tails) {
    for (std::size_t i = 0; i < tail.length; ++i) {
      if (i % tail.newEvery == tail.newEvery - 1) {
        end.extend(values);
      } else {
        values.push_back(static_cast<std::int32_t>(any(random) * 7));
      }
    }
  }
  return values;
}

// Rounds that each add new values, three copies each in random order, and
// then give one and a half times the tree's size in copies it refuses; then
// a chain.
Values roundsThenChain(std::size_t chain, Chain way) {
  std::mt19937_64 random(7);
  Values values;
  std::size_t held = 0;
  for (const std::size_t more :
       {std::size_t{40000}, std::size_t{40000}, std::size_t{80000}, std::size_t{160000}}) {
    Values grown;
    for (std::size_t i = 0; i < 3 * more; ++i) {
      grown.push_back(static_cast<std::int32_t>((held + i / 3) * 7));
    }
    std::shuffle(grown.begin(), grown.end(), random);
    values.insert(values.end(), grown.begin(), grown.end());
    held += more;
    std::uniform_int_distribution<std::size_t> any(0, held - 1);
    for (std::size_t i = 0; i < 3 * held * 3 / 2; ++i) {
      values.push_back(static_cast<std::int32_t>(any(random) * 7));
    }
  }
  ChainEnd end{way, way == Chain::kLeft ? -2 : static_cast<std::int32_t>(7 * held)};
  for (std::size_t i = 0; i < chain; ++i) {
    end.extend(values);
  }
  return values;
}

struct ResidentCase {
  std::string name;
  std::function<Values()> values;
};
void PrintTo(const ResidentCase& c, std::ostream* out) { *out << c.name; }

// The chain of 1.5 million values makes blocks of about 1.3 million, whose
// arrays lie below the mmap threshold; refused copies for two blocks and an
// eighth free such arrays on the heap with no new nodes to take their pages,
// and a short tail that keeps a few values leaves the last block's arrays
// freed below its nodes. The chain of 5 million makes blocks whose arrays
// lie above it.
std::vector<ResidentCase> residentCases() {
  std::vector<ResidentCase> cases;
  for (const Chain way : {Chain::kLeft, Chain::kRight}) {
    const std::string side = way == Chain::kLeft ? "left" : "right";
    cases.push_back({"refused-then-few-kept-" + side + "-chain", [way] {
                       return build(1000, 1500000, way, {{2 * 1300000 + 1300000 / 8, 1U << 30}, {2000, 100}});
                     }});
    cases.push_back({"one-in-eight-kept-" + side + "-chain", [way] {
                       return build(50000, 0, way, {{11000000, 8}});
                     }});
    cases.push_back(
        {"rounds-of-refused-then-" + side + "-chain", [way] { return roundsThenChain(1000000, way); }});
  }
  cases.push_back({"large-refused-then-few-kept-left-chain", [] {
                     return build(1000, 5000000, Chain::kLeft, {{5000000, 1U << 30}, {2000, 100}});
                   }});
  return cases;
}

void writeValues(const fs::path& file, const Values& values) {
  std::string text;
  text.reserve(values.size() * 9);
  for (const std::int32_t v : values) {
    text += std::to_string(v);
    text += '\n';
  }
  std::ofstream(file, std::ios::binary) << text;
}

// What a run of the program reports: the most it held resident, in bytes,
// and its minor page faults (each page of memory it touches first is one).
struct RunReport {
  std::size_t peak;
  std::uint64_t faults;
};

// Runs the program in `dir`.
RunReport reportOfRun(const fs::path& dir) {
  const fs::path report = dir / "rss.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(dir.c_str()) == 0) {
      ::execl(DUPCAP_MAX_RSS, DUPCAP_MAX_RSS, report.c_str(), DUPCAP_PROGRAM, static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  const std::string text = readFile(report);
  EXPECT_FALSE(text.empty()) << "no report in " << report;
  char* faults = nullptr;
  const std::size_t peak = std::strtoull(text.c_str(), &faults, 10) * 1024;
  return {peak, std::strtoull(faults, nullptr, 10)};
}

class ResidentSet : public ::testing::TestWithParam<ResidentCase> {
 protected:
  void SetUp() override {
    if (testing_support::kAddressSanitizer) {
      GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine are resident too";
    }
  }
};

TEST_P(ResidentSet, StaysWithinTheBoundPerStoredValue) {
  TempDir empty;
  std::ofstream(empty.path() / "TamloInput1.txt").close();
  const std::size_t emptyRun = reportOfRun(empty.path()).peak;

  TempDir dir;
  Values values = GetParam().values();
  writeValues(dir.path() / "TamloInput1.txt", values);
  const std::size_t peak = reportOfRun(dir.path()).peak;
  const std::string output = readFile(dir.path() / "TamloOutput1.txt");
  // Inputs built to strain the memory strain the sort too: the output must
  // still be the values in order, three copies of each at most.
  std::sort(values.begin(), values.end());
  std::string expected;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i < 3 || values[i - 3] != values[i]) {
      expected += std::to_string(values[i]);
      expected += '\n';
    }
  }
  EXPECT_TRUE(output == expected) << "the output is not the values in order, three copies of each at most";
  const auto stored = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
  ASSERT_GT(stored, 0U);
  EXPECT_LE(peak, kBytesPerStored * stored + kFixedBytes + emptyRun)
      << peak / 1024 << " KiB resident at the peak, " << emptyRun / 1024 << " KiB for an empty run, for "
      << stored << " stored values: "
      << static_cast<double>(peak - std::min(peak, emptyRun)) / static_cast<double>(stored) << " per value";
}

// The pages that a block's arrays free are the next block's: a run touches
// each page it holds at its peak about once, not once for each block whose
// arrays lay there. With each block's arrays a mapping of its own, fresh
// pages each time, a run on input that its blocks sort took a quarter more
// faults than its peak holds pages. The shapes that refuse most of what
// they read are left out: their few nodes leave the blocks' arrays at the
// heap's top, which goes back to the system as soon as they are freed.
class EveryShape : public ::testing::TestWithParam<Shape> {
 protected:
  void SetUp() override {
    if (testing_support::kAddressSanitizer) {
      GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine are resident too";
    }
  }
};

TEST_P(EveryShape, TouchesEachPageOfItsPeakAboutOnce) {
  constexpr std::size_t kValues = 1000000;
  TempDir empty;
  std::ofstream(empty.path() / "TamloInput1.txt").close();
  const RunReport emptyRun = reportOfRun(empty.path());
  TempDir dir;
  writeValues(dir.path() / "TamloInput1.txt", makeInput(GetParam(), kValues));
  const RunReport run = reportOfRun(dir.path());
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t peakPages = (run.peak - std::min(run.peak, emptyRun.peak)) / page;
  const std::uint64_t faults = run.faults - std::min(run.faults, emptyRun.faults);
  EXPECT_LE(faults, peakPages + peakPages / 10)
      << faults << " page faults for " << peakPages << " pages at the peak, beside an empty run's";
}

std::vector<Shape> shapesThatKeepWhatTheyRead() {
  std::vector<Shape> shapes;
  std::copy_if(std::begin(kAllShapes), std::end(kAllShapes), std::back_inserter(shapes),
               [](Shape shape) { return shape != Shape::kHeavyDuplicates && shape != Shape::kOneValue; });
  return shapes;
}

INSTANTIATE_TEST_SUITE_P(Shapes, EveryShape, ::testing::ValuesIn(shapesThatKeepWhatTheyRead()),
                         [](const ::testing::TestParamInfo<Shape>& param) {
                           std::string name = shapeName(param.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

INSTANTIATE_TEST_SUITE_P(Inputs, ResidentSet, ::testing::ValuesIn(residentCases()),
                         [](const ::testing::TestParamInfo<ResidentCase>& param) {
                           std::string name = param.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
