// Any bytes: the reader must yield the integers that formatted extraction
// yields, and stop where it stops, whatever its buffer size. Where reads
// fail after some bytes, it must yield exactly the integers that end before
// that point, and tell the failure if it read up to it.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IntReader.h"
#include "reader_reference.h"

namespace {

[[noreturn]] void mismatch(const char* what, std::size_t bufferSize, const testing_support::Read& got,
                           const testing_support::Read& expected) {
  std::fprintf(stderr, "%s, buffer %zu: %zu values ending at %llu, expected %zu ending at %llu\n", what,
               bufferSize, got.values.size(), static_cast<unsigned long long>(got.end),
               expected.values.size(), static_cast<unsigned long long>(expected.end));
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto expected = testing_support::readWithStream(input);
  for (const std::size_t bufferSize : {std::size_t{1}, 2 + size % 7, IntReader::kDefaultBufferSize}) {
    const auto got = testing_support::readWithReader(input, bufferSize);
    if (!(got == expected)) {
      mismatch("whole input", bufferSize, got, expected);
    }
    // Mid-way, on a bound of the small buffer, and at the very end.
    for (const std::size_t failAt : {size / 2, size / 2 / bufferSize * bufferSize, size}) {
      const auto beforeFailure = testing_support::readBeforeFailure(input, failAt);
      const auto failed = testing_support::readWithFailingSource(input, bufferSize, failAt);
      if (!(failed.read == beforeFailure) || !failed.staysEnded) {
        mismatch("failing reads", bufferSize, failed.read, beforeFailure);
      }
      const bool toldRightly =
          failed.error == 0 ? beforeFailure == expected : failed.error == EIO && failed.bytesRead == failAt;
      if (!toldRightly) {
        std::fprintf(stderr, "buffer %zu, failing after %zu bytes: error %d after %llu bytes\n", bufferSize,
                     failAt, failed.error, static_cast<unsigned long long>(failed.bytesRead));
        std::abort();
      }
    }
  }
  return 0;
}
