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
//
// A source reports a failed read by throwing std::ios_base::failure, as
// std::filebuf does; its code() carries the errno where it has one. Reading
// then ends too, and the number that the failure cut into is never yielded:
// its digits so far may be the start of a larger one.
class IntReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = std::size_t{64} * 1024;

  explicit IntReader(std::streambuf& source, std::size_t bufferSize = kDefaultBufferSize);

  // Reads one integer; false once reading has ended.
  bool next(std::int32_t& value);

  // Reads up to `capacity` integers into `out`; returns how many. A count
  // below `capacity` means reading has ended.
  std::size_t read(std::int32_t* out, std::size_t capacity);

  // Bytes of input before the next byte the reader will look at: right
  // after next() or read() yields a value, the input up to and including
  // that value's last digit. Worked out when asked, so that reading keeps
  // no count per value.
  std::uint64_t offset() const noexcept {
    return bufferStart_ + static_cast<std::uint64_t>(pos_ - buffer_.get());
  }

  // Bytes that the source delivered.
  std::uint64_t bytesRead() const noexcept {
    return bufferStart_ + static_cast<std::uint64_t>(end_ - buffer_.get());
  }

  // The errno of the read that failed (EIO where the source gave none), or
  // 0 while no read has failed.
  int error() const noexcept { return error_; }

 private:
  bool nextInline(std::int32_t& value);
  bool nextAcrossRefills(std::int32_t& value);
  bool refill();
  bool fail() noexcept;

  std::streambuf& source_;
  std::size_t bufferSize_;
  std::unique_ptr<char[]> buffer_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  std::uint64_t bufferStart_ = 0;  // input offset of buffer_[0]
  bool ended_ = false;
  int error_ = 0;
};

#endif  // DUPCAP_INT_READER_H
