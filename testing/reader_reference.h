// What formatted extraction makes of some bytes: the reference for the
// reader's rules, shared by its tests and its fuzzer; and a source whose
// reads fail on demand.
#ifndef DUPCAP_TESTING_READER_REFERENCE_H
#define DUPCAP_TESTING_READER_REFERENCE_H

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "IntReader.h"

namespace testing_support {

struct Read {
  std::vector<std::int32_t> values;
  std::uint64_t end = 0;  // just past the last digit of the last value

  bool operator==(const Read& other) const { return values == other.values && end == other.end; }
};

// A reader that yields more values than the input has bytes is stuck; the
// reading stops there, so that such a fault fails a comparison rather than
// running out of memory.
inline Read readWithReader(const std::string& input, std::size_t bufferSize) {
  std::stringbuf source(input);
  IntReader reader(source, bufferSize);
  Read out;
  for (std::int32_t value; out.values.size() <= input.size() && reader.next(value);) {
    out.values.push_back(value);
    out.end = reader.offset();
  }
  return out;
}

// The loop of the batch run: peek, stop at the end or a failed state, else
// extract one integer and stop if that fails. Only values that end before
// `cut` are kept.
inline Read readWithStream(const std::string& input, std::uint64_t cut = UINT64_MAX) {
  std::istringstream in(input);
  Read out;
  while (in.peek() != std::char_traits<char>::eof()) {
    std::int32_t value = 0;
    if (!(in >> value)) {
      break;
    }
    const auto pos = in.tellg();  // -1 once the input is used up
    const std::uint64_t end = pos < 0 ? input.size() : static_cast<std::uint64_t>(pos);
    if (end >= cut) {
      break;
    }
    out.values.push_back(value);
    out.end = end;
  }
  return out;
}

// What the reader yields when every read past the first `failAt` bytes
// fails: the values that end before that point. One that ends at it could
// go on in the bytes that were never read.
inline Read readBeforeFailure(const std::string& input, std::uint64_t failAt) {
  return readWithStream(input, failAt);
}

// Delivers the first `failAt` bytes of `text`, then throws from every read
// as std::filebuf does when read() fails, with `code` as the failure's.
class FailingSource : public std::streambuf {
 public:
  FailingSource(std::string text, std::uint64_t failAt, std::error_code code = {EIO, std::generic_category()})
      : text_(std::move(text)), failAt_(failAt), code_(code) {}

 protected:
  std::streamsize xsgetn(char* out, std::streamsize count) override {
    if (delivered_ >= failAt_) {
      throw std::ios_base::failure("read failed", code_);
    }
    const std::uint64_t room =
        std::min<std::uint64_t>(failAt_, text_.size()) - std::min<std::uint64_t>(delivered_, text_.size());
    const auto got =
        static_cast<std::streamsize>(std::min<std::uint64_t>(room, static_cast<std::uint64_t>(count)));
    text_.copy(out, static_cast<std::size_t>(got), static_cast<std::size_t>(delivered_));
    delivered_ += static_cast<std::uint64_t>(got);
    return got;
  }

 private:
  std::string text_;
  std::uint64_t failAt_;
  std::error_code code_;
  std::uint64_t delivered_ = 0;
};

struct FailedRead {
  Read read;
  int error = 0;
  std::uint64_t bytesRead = 0;
  bool staysEnded = true;  // no value after next() first said false
};

// Reads to the end with the reader from a FailingSource, stopping as
// readWithReader does.
inline FailedRead readWithFailingSource(const std::string& input, std::size_t bufferSize,
                                        std::uint64_t failAt,
                                        std::error_code code = {EIO, std::generic_category()}) {
  FailingSource source(input, failAt, code);
  IntReader reader(source, bufferSize);
  FailedRead out;
  for (std::int32_t value; out.read.values.size() <= input.size() && reader.next(value);) {
    out.read.values.push_back(value);
    out.read.end = reader.offset();
  }
  std::int32_t more = 0;
  out.staysEnded = !reader.next(more);
  out.error = reader.error();
  out.bytesRead = reader.bytesRead();
  return out;
}

}  // namespace testing_support

#endif  // DUPCAP_TESTING_READER_REFERENCE_H
