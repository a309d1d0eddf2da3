// What formatted extraction makes of some bytes: the reference for the
// reader's rules, shared by its tests and its fuzzer.
#ifndef DUPCAP_TESTS_READER_REFERENCE_H
#define DUPCAP_TESTS_READER_REFERENCE_H

#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "IntReader.h"

namespace testing_support {

struct Read {
  std::vector<std::int32_t> values;
  std::uint64_t end = 0;  // just past the last digit of the last value

  bool operator==(const Read& other) const { return values == other.values && end == other.end; }
};

inline Read readWithReader(const std::string& input, std::size_t bufferSize) {
  std::stringbuf source(input);
  IntReader reader(source, bufferSize);
  Read out;
  for (std::int32_t value; reader.next(value);) {
    out.values.push_back(value);
  }
  out.end = reader.consumed();
  return out;
}

// The loop of the batch run: peek, stop at the end or a failed state, else
// extract one integer and stop if that fails.
inline Read readWithStream(const std::string& input) {
  std::istringstream in(input);
  Read out;
  while (in.peek() != std::char_traits<char>::eof()) {
    std::int32_t value = 0;
    if (!(in >> value)) {
      break;
    }
    out.values.push_back(value);
    const auto pos = in.tellg();  // -1 once the input is used up
    out.end = pos < 0 ? input.size() : static_cast<std::uint64_t>(pos);
  }
  return out;
}

}  // namespace testing_support

#endif  // DUPCAP_TESTS_READER_REFERENCE_H
