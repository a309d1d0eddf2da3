#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "IntReader.h"
#include "reader_reference.h"

namespace {

using testing_support::Read;
using Values = std::vector<std::int32_t>;

Read readAll(const std::string& input, std::size_t bufferSize) {
  return testing_support::readWithReader(input, bufferSize);
}
Read extracted(const std::string& input) { return testing_support::readWithStream(input); }

// Tiny buffers split numbers, signs and runs of zeros across refills.
constexpr std::size_t kBufferSizes[] = {1, 2, 3, 7, IntReader::kDefaultBufferSize};

struct ReadCase {
  std::string input;
  Values expected;
};

TEST(IntReader, FollowsTheReadingRules) {
  const std::string zeros(100, '0');
  const ReadCase cases[] = {
      {"", {}},
      {" \t\n\v\f\r", {}},             // the six whitespace characters
      {"5 5 5 5 1", {5, 5, 5, 5, 1}},  // the reader keeps repeats; the tree drops them
      {"1 2\n", {1, 2}},               // a final line break changes nothing
      {"1 2", {1, 2}},                 //
      {"3\n-2\n+4\n", {3, -2, 4}},     // at most one sign
      {"1\r\n2\r\n", {1, 2}},          // CR LF lines
      {"1 2 a 3", {1, 2}},             // a letter ends the reading
      {"-2147483648 2147483647", {std::numeric_limits<std::int32_t>::min(), 2147483647}},
      {"1 2147483648 3", {1}},                 // one past the top ends the reading
      {"1 -2147483649 3", {1}},                // one past the bottom
      {"99999999999999999999999 1", {}},       // far past any 64-bit range
      {"00000000002147483647", {2147483647}},  // more than ten digits, in range
      {"-0000000002147483648", {std::numeric_limits<std::int32_t>::min()}},
      {"00000000002147483648", {}},    // leading zeros do not rescue it
      {zeros + "5 " + zeros, {5, 0}},  // zeros longer than the small buffers
      {"007 010 08", {7, 10, 8}},      // never octal
      {"0x1F 5", {0}},                 // the x ends the reading
      {"3.5 4", {3}},                  // so does a point
      {"3,5", {3}},                    // and a comma
      {"- 5", {}},                     // a sign parted from its digits
      {"+-5", {}},                     // two signs
      {"7 -", {7}},                    // a sign at the very end
      {"-0 +0", {0, 0}},               //
      {"5-3+2", {5, -3, 2}},           // a sign may follow digits directly
      {"\xEF\xBB\xBF"
       "5",
       {}},                          // a byte-order mark cannot begin a number
      {std::string("\0 5", 3), {}},  // nor can NUL
      {"4\xFF", {4}},                // nor 0xFF
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("input \"" + c.input + "\"");
    const Read reference = extracted(c.input);
    ASSERT_EQ(reference.values, c.expected) << "the table disagrees with formatted extraction";
    for (const std::size_t bufferSize : kBufferSizes) {
      SCOPED_TRACE("buffer " + std::to_string(bufferSize));
      const Read got = readAll(c.input, bufferSize);
      EXPECT_EQ(got.values, reference.values);
      EXPECT_EQ(got.end, reference.end);
    }
  }
}

TEST(IntReader, ReadsBlocksAndStaysEnded) {
  std::stringbuf source("1 2 3 4 5 x 6");
  IntReader reader(source, 2);
  std::int32_t block[3];
  ASSERT_EQ(reader.read(block, 3), 3U);
  EXPECT_EQ((Values{block[0], block[1], block[2]}), (Values{1, 2, 3}));
  ASSERT_EQ(reader.read(block, 3), 2U);  // fewer than asked: reading ended at the x
  EXPECT_EQ((Values{block[0], block[1]}), (Values{4, 5}));
  EXPECT_EQ(reader.read(block, 3), 0U);
  std::int32_t value = 0;
  EXPECT_FALSE(reader.next(value));
}

// Random mixes of everything the rules speak of, against the reference.
std::string generateInput(std::mt19937_64& random) {
  static const char kSpaces[] = {' ', '\t', '\n', '\v', '\f', '\r'};
  static const std::string kEnders[] = {
      "x", ".", ",", "a", "+ ", "- ", "++", std::string(1, '\0'), "\xFF", "\xEF\xBB\xBF"};
  static const std::int64_t kEdges[] = {0, 1, 2147483647, 2147483648, -2147483648LL, -2147483649LL};
  auto roll = [&](std::uint64_t sides) { return random() % sides; };
  std::string out;
  const std::uint64_t tokens = 1 + roll(60);
  for (std::uint64_t t = 0; t < tokens; ++t) {
    for (std::uint64_t s = roll(4); s > 0; --s) {
      out += kSpaces[roll(6)];
    }
    if (roll(150) == 0) {
      out += kEnders[roll(10)];
    }
    const std::uint64_t sign = roll(6);
    out += sign == 0 ? "-" : sign == 1 ? "+" : "";
    const std::uint64_t zeros = roll(10) == 0 ? roll(40) : roll(2);
    out.append(zeros, '0');
    std::int64_t value = 0;
    switch (roll(4)) {
      case 0:
        value = kEdges[roll(6)] + static_cast<std::int64_t>(roll(3)) - 1;
        break;
      case 1:
        value = static_cast<std::int64_t>(roll(1000));
        break;
      case 2:
        value = static_cast<std::int64_t>(roll(5000000000ULL));  // in and out of range
        break;
      default:
        value = static_cast<std::int64_t>(roll(2147483648ULL));
    }
    out += std::to_string(value < 0 ? -value : value);
  }
  if (roll(4) == 0) {
    out += kSpaces[roll(6)];
  }
  return out;
}

TEST(IntReader, AgreesWithFormattedExtractionOnGeneratedInput) {
  std::mt19937_64 random(20261222);
  for (int round = 0; round < 4000; ++round) {
    const std::string input = generateInput(random);
    const Read reference = extracted(input);
    const std::size_t bufferSize = round % 5 == 4 ? IntReader::kDefaultBufferSize : 1 + random() % 17;
    const Read got = readAll(input, bufferSize);
    ASSERT_EQ(got.values, reference.values) << "buffer " << bufferSize << ", input \"" << input << "\"";
    ASSERT_EQ(got.end, reference.end) << "buffer " << bufferSize << ", input \"" << input << "\"";
  }
}

}  // namespace
