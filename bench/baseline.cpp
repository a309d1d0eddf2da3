// The whole run without the tree: read every value, std::sort, keep at most
// three of each, write. The yardstick that the program is timed against.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <vector>

#include "IntReader.h"

int main() {
  std::vector<std::int32_t> values;
  {
    std::ifstream input("TamloInput1.txt");
    IntReader reader(*input.rdbuf());
    for (std::int32_t value; reader.next(value);) {
      values.push_back(value);
    }
  }
  std::sort(values.begin(), values.end());
  std::ofstream out("TamloOutput1.txt");
  std::vector<char> buffer(1 << 16);
  std::size_t used = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i >= 3 && values[i - 3] == values[i]) {
      continue;
    }
    used = static_cast<std::size_t>(
        std::to_chars(buffer.data() + used, buffer.data() + used + 11, values[i]).ptr - buffer.data());
    buffer[used++] = '\n';
    if (used > buffer.size() - 12) {
      out.write(buffer.data(), static_cast<std::streamsize>(used));
      used = 0;
    }
  }
  out.write(buffer.data(), static_cast<std::streamsize>(used));
  return out.good() ? 0 : 1;
}
