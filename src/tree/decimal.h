// The dump's decimal writer: std::to_chars's digits for an int32, written two
// at a time from one fixed-point number instead of one division per pair.
// Internal to the tree's own sources.
#ifndef FIXEDDUPBST_DECIMAL_H
#define FIXEDDUPBST_DECIMAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fixedDupBST_decimal {

// Room that writeDecimal may write into, past the digits it returns too.
constexpr std::size_t kMaxWritten = 11;  // "-" and 10 digits

constexpr char kPairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void writePair(char* out, std::uint32_t pair) noexcept {
  std::memcpy(out, &kPairs[std::size_t{2} * pair], 2);
}

// Writes `x` < 10^8 as exactly eight digits. y holds x / 10^6 with 48 bits
// after the point, rounded up: the integer part is the first pair, and each
// multiply of the fraction by 100 brings the next pair above the point. The
// rounding adds less than x / 2^48, which the three multiplies keep below
// 0.36 of the last digit: never enough to carry into a digit.
inline void writeEight(char* out, std::uint32_t x) noexcept {
  constexpr int kPoint = 48;
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << kPoint) - 1;
  constexpr std::uint64_t kScale = (std::uint64_t{1} << kPoint) / 1000000 + 1;
  std::uint64_t y = x * kScale;
  writePair(out, static_cast<std::uint32_t>(y >> kPoint));
  for (int at = 2; at < 8; at += 2) {
    y = (y & kFraction) * 100;
    writePair(out + at, static_cast<std::uint32_t>(y >> kPoint));
  }
}

// Writes `value` as std::to_chars does and returns the end of its digits.
// Up to kMaxWritten bytes from `out` may be written: a number of fewer than
// nine digits is written as eight, and what follows overwrites the rest.
inline char* writeDecimal(char* out, std::int32_t value) noexcept {
  auto n = static_cast<std::uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    n = 0U - n;
  }
  constexpr std::uint32_t kEightDigits = 100000000;
  if (n >= kEightDigits) {
    const std::uint32_t high = n / kEightDigits;  // 1 to 42
    if (high >= 10) {
      writePair(out, high);
      out += 2;
    } else {
      *out++ = static_cast<char>('0' + high);
    }
    writeEight(out, n - high * kEightDigits);
    return out + 8;
  }
  if (n < 10) {
    *out = static_cast<char>('0' + n);
    return out + 1;
  }
  // The dump writes values in order, so these branches are nearly always
  // foreseen.
  const int digits = n < 10000      ? (n < 100    ? 2
                                       : n < 1000 ? 3
                                                  : 4)
                     : n < 1000000  ? (n < 100000 ? 5 : 6)
                     : n < 10000000 ? 7
                                    : 8;
  // Shifted up to eight digits, so that its own come first.
  static constexpr std::uint32_t kShift[] = {0, 0, 1000000, 100000, 10000, 1000, 100, 10, 1};
  writeEight(out, n * kShift[digits]);
  return out + digits;
}

}  // namespace fixedDupBST_decimal

#endif  // FIXEDDUPBST_DECIMAL_H
