// Writes one benchmark input file: generate SHAPE COUNT FILE, the shapes
// those of inputs.h.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "inputs.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SHAPE COUNT FILE\n", argv[0]);
    return 2;
  }
  const std::size_t count = std::strtoull(argv[2], nullptr, 10);
  std::vector<std::int32_t> values;
  bool known = false;
  for (const Shape shape : kAllShapes) {
    if (std::strcmp(argv[1], shapeName(shape)) == 0) {
      values = makeInput(shape, count);
      known = true;
    }
  }
  if (!known) {
    std::fprintf(stderr, "%s: unknown shape %s\n", argv[0], argv[1]);
    return 2;
  }
  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  // One big buffer: the 100,000,000-value inputs are written in seconds.
  std::vector<char> buffer(std::size_t{1} << 20);
  std::setvbuf(out, buffer.data(), _IOFBF, buffer.size());
  for (const std::int32_t value : values) {
    std::fprintf(out, "%d\n", value);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
