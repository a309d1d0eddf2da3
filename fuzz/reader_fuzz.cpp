// Any bytes: the reader must yield the integers that formatted extraction
// yields, and stop where it stops, whatever its buffer size.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IntReader.h"
#include "reader_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto expected = testing_support::readWithStream(input);
  for (const std::size_t bufferSize : {std::size_t{1}, 2 + size % 7, IntReader::kDefaultBufferSize}) {
    const auto got = testing_support::readWithReader(input, bufferSize);
    if (!(got == expected)) {
      std::fprintf(stderr, "buffer %zu: %zu values ending at %llu, expected %zu ending at %llu\n", bufferSize,
                   got.values.size(), static_cast<unsigned long long>(got.end), expected.values.size(),
                   static_cast<unsigned long long>(expected.end));
      std::abort();
    }
  }
  return 0;
}
