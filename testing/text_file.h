// What a text file holds on this platform: each "\n" written as its text
// line terminator, "\r\n" on Windows, as the tree's dump to a file and the
// program write their lines.
#ifndef DUPCAP_TESTING_TEXT_FILE_H
#define DUPCAP_TESTING_TEXT_FILE_H

#include <string>

namespace testing_support {

#ifdef _WIN32
inline constexpr const char* kTextLineEnd = "\r\n";
#else
inline constexpr const char* kTextLineEnd = "\n";
#endif

// The bytes of a text file whose text is `text`.
inline std::string asTextFile(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      bytes += kTextLineEnd;
    } else {
      bytes += c;
    }
  }
  return bytes;
}

}  // namespace testing_support

#endif  // DUPCAP_TESTING_TEXT_FILE_H
