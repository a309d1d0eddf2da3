#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ios>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "IntReader.h"
#include "reader_reference.h"

namespace {

using testing_support::FailedRead;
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

// Away from the buffer's end the reader parses eight digits at once, from
// wherever the number starts: every count of significant digits, after a
// sign and leading zeros, at each of the eight offsets in a word, ended by
// the bytes just below and above the digits as well as by a space. A first
// value comes before: the one that fills the buffer goes the careful way.
TEST(IntReader, ParsesLongNumbersAtEveryOffset) {
  const std::string digits = "12345678901234567";
  std::vector<std::string> numbers = {"2147483647", "2147483648"};  // the top, and one past it
  for (std::size_t count = 1; count <= digits.size(); ++count) {
    numbers.push_back(digits.substr(0, count));
  }
  const std::string prefixes[] = {"", "-", "+", "00", "-000"};
  const char enders[] = {' ', '/', ':', 'x'};
  const std::string padding = " 7" + std::string(40, ' ');  // keeps the number clear of the buffer's end
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (const std::string& prefix : prefixes) {
      for (const std::string& number : numbers) {
        for (const char ender : enders) {
          std::string input = "0" + std::string(1 + offset, ' ');
          input.append(prefix).append(number).append(1, ender).append(padding);
          SCOPED_TRACE("input \"" + input + "\"");
          const Read reference = extracted(input);
          const Read got = readAll(input, IntReader::kDefaultBufferSize);
          ASSERT_EQ(got.values, reference.values);
          ASSERT_EQ(got.end, reference.end);
        }
      }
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

struct FailureCase {
  const char* name;
  std::string input;
  std::uint64_t failAt;  // reads past this many bytes fail
  Values expected;
  int error;  // what error() tells; 0 where the reading ended first
  std::error_code code{EIO, std::generic_category()};
};

TEST(IntReader, NeverYieldsANumberThatAReadErrorCutInto) {
  const std::string zeros(100, '0');
  const FailureCase cases[] = {
      {"first read fails", "1 2", 0, {}, EIO},
      {"inside a number", "1234567 8", 4, {}, EIO},
      {"inside the second number", "1 1234567 8", 5, {1}, EIO},
      {"just after a number's last digit", "12 34", 2, {}, EIO},
      {"just after the space that ends it", "12 34", 3, {12}, EIO},
      {"after a sign", "1 -5", 3, {1}, EIO},
      {"inside leading zeros", zeros + "5 6", 50, {}, EIO},
      {"at the end of the input", "12 34", 5, {12}, EIO},  // 34 might go on
      {"after a final line break", "12 34\n", 6, {12, 34}, EIO},
      {"past the end of the input", "12 34", 6, {12, 34}, 0},
      {"after the text that ended the reading", "12 x 34", 4, {12}, 0},
      {"the failure's errno kept", "1 2", 2, {1}, EISDIR, {EISDIR, std::generic_category()}},
      {"a failure without an errno reads as EIO",
       "1 2",
       2,
       {1},
       EIO,
       std::make_error_code(std::io_errc::stream)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read reference = testing_support::readBeforeFailure(c.input, c.failAt);
    ASSERT_EQ(reference.values, c.expected) << "the table disagrees with formatted extraction";
    for (const std::size_t bufferSize : kBufferSizes) {
      SCOPED_TRACE("buffer " + std::to_string(bufferSize));
      const FailedRead got = testing_support::readWithFailingSource(c.input, bufferSize, c.failAt, c.code);
      EXPECT_EQ(got.read.values, c.expected);
      EXPECT_EQ(got.read.end, reference.end);
      EXPECT_EQ(got.error, c.error);
      if (c.error != 0) {
        EXPECT_EQ(got.bytesRead, c.failAt);
      }
      EXPECT_TRUE(got.staysEnded);
    }
  }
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
    out.append(static_cast<std::size_t>(zeros), '0');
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
    const std::size_t bufferSize =
        round % 5 == 4 ? IntReader::kDefaultBufferSize : 1 + static_cast<std::size_t>(random() % 17);
    const Read got = readAll(input, bufferSize);
    ASSERT_EQ(got.values, reference.values) << "buffer " << bufferSize << ", input \"" << input << "\"";
    ASSERT_EQ(got.end, reference.end) << "buffer " << bufferSize << ", input \"" << input << "\"";
  }
}

// Failures at random points of random input, the default buffer's bounds
// among them: exactly the values that end before the point are yielded.
TEST(IntReader, StopsCleanlyAtAReadErrorOnGeneratedInput) {
  std::mt19937_64 random(20261223);
  for (int round = 0; round < 4000; ++round) {
    std::string input = generateInput(random);
    const bool large = round % 40 == 39;
    if (large) {
      while (input.size() < 3 * IntReader::kDefaultBufferSize) {
        input += " " + generateInput(random);
      }
    }
    const std::size_t bufferSize =
        large ? IntReader::kDefaultBufferSize : 1 + static_cast<std::size_t>(random() % 17);
    const std::uint64_t failAt = large && round / 40 % 2 == 0
                                     ? IntReader::kDefaultBufferSize * (1 + random() % 2)
                                     : random() % (input.size() + 2);
    const Read reference = testing_support::readBeforeFailure(input, failAt);
    const FailedRead got = testing_support::readWithFailingSource(input, bufferSize, failAt);
    const std::string where = "buffer " + std::to_string(bufferSize) + ", failing after " +
                              std::to_string(failAt) + " bytes of \"" +
                              (large ? input.substr(0, 200) + "..." : input) + "\"";
    ASSERT_EQ(got.read.values, reference.values) << where;
    ASSERT_EQ(got.read.end, reference.end) << where;
    ASSERT_TRUE(got.error == 0 || got.error == EIO) << where;
    if (got.error == 0) {
      ASSERT_EQ(reference.values, extracted(input).values)
          << where << ": the reading went past the failure unharmed";
    } else {
      ASSERT_EQ(got.bytesRead, failAt) << where;
    }
  }
}

}  // namespace
