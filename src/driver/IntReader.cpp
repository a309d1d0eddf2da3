#include "IntReader.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ios>
#include <system_error>

#if defined(__GNUC__) || defined(__clang__)
#define DUPCAP_ALWAYS_INLINE __attribute__((always_inline))
#else
#define DUPCAP_ALWAYS_INLINE
#endif

// The eight-digit parse needs the compiler's builtins and a byte order it
// can put right.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__BYTE_ORDER__) && \
    (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
#define DUPCAP_EIGHT_DIGITS 1
#else
#define DUPCAP_EIGHT_DIGITS 0
#endif

namespace {

// The classic locale's whitespace: space, \t, \n, \v, \f, \r.
inline bool isSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool isDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

constexpr std::uint64_t kMaxMagnitude = 2147483647;  // and one more below zero
constexpr int kMaxDigits = 10;                       // significant digits of kMaxMagnitude + 1
constexpr std::uint64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
// Bytes the fast path may read from the first significant digit on: two
// words of eight, the second one ending past an eleventh digit.
constexpr std::ptrdiff_t kFastDigitRoom = 16;
// Bytes that must follow the whitespace for the fast path to be tried.
constexpr std::ptrdiff_t kFastRoom = kFastDigitRoom + 8;

#if DUPCAP_EIGHT_DIGITS
// The eight bytes at p as one word, p[0] in its low byte whatever the
// machine's byte order: the parse below takes the first digit to be lowest.
inline std::uint64_t loadLittleEndian(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}
#endif

// Parses the run of up to eight digits that starts at p, all at once, into
// `magnitude` and `count`. p[0..7] must be readable. False without
// DUPCAP_EIGHT_DIGITS; the caller then goes digit by digit.
inline bool parseEightDigits(const char* p, std::uint64_t& magnitude, int& count) noexcept {
#if DUPCAP_EIGHT_DIGITS
  const std::uint64_t word = loadLittleEndian(p);
  // A byte's top bit is set where it is no digit: under '0' the subtraction
  // borrows, over '9' the addition carries into it. Borrows and carries only
  // spoil bytes after the first non-digit.
  const std::uint64_t nonDigits =
      ((word - 0x3030303030303030ULL) | (word + 0x4646464646464646ULL)) & 0x8080808080808080ULL;
  count = nonDigits == 0 ? 8 : __builtin_ctzll(nonDigits) / 8;
  if (count == 0) {
    magnitude = 0;
    return true;
  }
  // Keep the digits' bytes only, at the high end, so the low end reads as
  // leading zeros; then combine pairs, quads and octets of digits.
  std::uint64_t v = (word - 0x3030303030303030ULL) << (8 * (8 - count));
  v = ((v & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
  v = ((v & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
  magnitude = ((v & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
  return true;
#else
  (void)p;
  magnitude = 0;
  count = 0;
  return false;
#endif
}

// Stores the value that a sign and a magnitude within range make; true.
inline bool yield(std::int32_t& value, bool negative, std::uint64_t magnitude) noexcept {
  const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
  return true;
}

}  // namespace

IntReader::IntReader(std::streambuf& source, std::size_t bufferSize)
    : source_(source),
      bufferSize_(bufferSize == 0 ? 1 : bufferSize),
      buffer_(new char[bufferSize_]),
      pos_(buffer_.get()),
      end_(buffer_.get()) {}

bool IntReader::refill() {
  std::streamsize got = 0;
  try {
    got = source_.sgetn(buffer_.get(), static_cast<std::streamsize>(bufferSize_));
  } catch (const std::ios_base::failure& failure) {
    // libstdc++'s filebuf throws when read() fails (a directory, an I/O
    // error), with the errno in code(); other categories hold no errno.
    const std::error_code code = failure.code();
    const bool isErrno =
        code.category() == std::generic_category() || code.category() == std::system_category();
    error_ = isErrno && code.value() != 0 ? code.value() : EIO;
    return false;
  }
  if (got <= 0) {
    return false;
  }
  bufferStart_ += static_cast<std::uint64_t>(end_ - buffer_.get());
  pos_ = buffer_.get();
  end_ = pos_ + got;
  return true;
}

bool IntReader::fail() noexcept {
  ended_ = true;
  return false;
}

DUPCAP_ALWAYS_INLINE inline bool IntReader::nextInline(std::int32_t& value) {
  if (ended_) {
    return false;
  }
  // Fast path: the number and the byte after it lie well inside the buffer,
  // so no byte needs a bounds check. Anything near the buffer's end goes the
  // careful way, which refills as it goes.
  const char* p = pos_;
  while (p != end_ && isSpace(*p)) {
    ++p;
  }
  pos_ = p;
  if (end_ - p < kFastRoom) {
    return nextAcrossRefills(value);
  }
  const bool negative = *p == '-';
  p += (negative || *p == '+') ? 1 : 0;
  if (!isDigit(*p)) {
    return fail();
  }
  const char* const roomForDigits = end_ - kFastDigitRoom;
  while (*p == '0' && p < roomForDigits) {
    ++p;
  }
  if (p >= roomForDigits) {
    return nextAcrossRefills(value);  // a run of zeros up to the buffer's end
  }
  // At most ten significant digits fit in 32 bits; an eleventh means the
  // value is out of range.
  std::uint64_t magnitude = 0;
  int digits = 0;
  if (!parseEightDigits(p, magnitude, digits)) {
    for (; digits <= kMaxDigits && isDigit(p[digits]); ++digits) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(p[digits] - '0');
    }
  } else if (digits == 8) {
    std::uint64_t rest = 0;
    int more = 0;
    parseEightDigits(p + 8, rest, more);
    magnitude = magnitude * kPowersOfTen[more] + rest;
    digits += more;
  }
  if (digits > kMaxDigits || magnitude > kMaxMagnitude + (negative ? 1 : 0)) {
    return fail();
  }
  pos_ = p + digits;
  return yield(value, negative, magnitude);
}

bool IntReader::nextAcrossRefills(std::int32_t& value) {
  for (;;) {
    if (pos_ == end_ && !refill()) {
      return fail();
    }
    if (!isSpace(*pos_)) {
      break;
    }
    ++pos_;
  }

  bool negative = false;
  if (*pos_ == '+' || *pos_ == '-') {
    negative = *pos_ == '-';
    ++pos_;
    if (pos_ == end_ && !refill()) {
      return fail();
    }
  }
  if (!isDigit(*pos_)) {
    return fail();
  }

  // Digits may run across any number of refills (a long run of leading
  // zeros, or a number split by the buffer's end).
  const std::uint64_t limit = kMaxMagnitude + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (;;) {
    const char* p = pos_;
    for (; p != end_ && isDigit(*p); ++p) {
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(*p - '0');
      if (magnitude > limit) {
        return fail();
      }
    }
    pos_ = p;
    if (p != end_ || !refill()) {
      break;
    }
  }
  if (error_ != 0) {
    return fail();  // the digits may go on in the input that was not read
  }
  return yield(value, negative, magnitude);
}

bool IntReader::next(std::int32_t& value) { return nextInline(value); }

std::size_t IntReader::read(std::int32_t* out, std::size_t capacity) {
  std::size_t count = 0;
  while (count < capacity && nextInline(out[count])) {
    ++count;
  }
  return count;
}
