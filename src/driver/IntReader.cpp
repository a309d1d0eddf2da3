#include "IntReader.h"

#include <cstdint>
#include <ios>

namespace {

// The classic locale's whitespace: space, \t, \n, \v, \f, \r.
inline bool isSpace(char c) noexcept { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline bool isDigit(char c) noexcept { return static_cast<unsigned char>(c - '0') < 10; }

constexpr std::uint64_t kMaxMagnitude = 2147483647;  // and one more below zero

}  // namespace

IntReader::IntReader(std::streambuf& source, std::size_t bufferSize)
    : source_(source),
      bufferSize_(bufferSize == 0 ? 1 : bufferSize),
      buffer_(new char[bufferSize_]),
      pos_(buffer_.get()),
      end_(buffer_.get()) {}

bool IntReader::refill() {
  const std::streamsize got = source_.sgetn(buffer_.get(), static_cast<std::streamsize>(bufferSize_));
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

bool IntReader::next(std::int32_t& value) {
  if (ended_) {
    return false;
  }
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
  lastEnd_ = bufferStart_ + static_cast<std::uint64_t>(pos_ - buffer_.get());
  const auto signedMagnitude = static_cast<std::int64_t>(magnitude);
  value = static_cast<std::int32_t>(negative ? -signedMagnitude : signedMagnitude);
  return true;
}

std::size_t IntReader::read(std::int32_t* out, std::size_t capacity) {
  std::size_t count = 0;
  while (count < capacity && next(out[count])) {
    ++count;
  }
  return count;
}
