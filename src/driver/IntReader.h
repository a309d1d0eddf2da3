// Reads whitespace-separated decimal integers the way `stream >> int32_t`
// does in the classic locale, from a fixed-size buffer.
#ifndef DUPCAP_INT_READER_H
#define DUPCAP_INT_READER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <streambuf>

// The rules: skip space, \t, \n, \v, \f and \r; take at most one sign, then
// decimal digits (leading zeros are plain zeros, never octal); the value must
// fit in 32 bits. Reading ends for good at the end of the input or at the
// first text that is not such an integer; the integers before it stand.
// Input that cannot be read counts as ended there.
class IntReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = std::size_t{64} * 1024;

  explicit IntReader(std::streambuf& source, std::size_t bufferSize = kDefaultBufferSize);

  // Reads one integer; false once reading has ended.
  bool next(std::int32_t& value);

  // Reads up to `capacity` integers into `out`; returns how many. A count
  // below `capacity` means reading has ended.
  std::size_t read(std::int32_t* out, std::size_t capacity);

  // Bytes of input up to and including the last digit of the last integer.
  std::uint64_t consumed() const noexcept { return lastEnd_; }

 private:
  bool nextInline(std::int32_t& value);
  bool nextAcrossRefills(std::int32_t& value);
  bool finish(std::int32_t& value, bool negative, std::uint64_t magnitude) noexcept;
  bool refill();
  bool fail() noexcept;

  std::streambuf& source_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t bufferStart_ = 0;  // input offset of buffer_[0]
  std::uint64_t lastEnd_ = 0;
  bool ended_ = false;
};

#endif  // DUPCAP_INT_READER_H
