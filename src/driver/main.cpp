// Files the integers of TamloInput1.txt into a tree that keeps at most three
// live copies of a value, and writes them in ascending order to
// TamloOutput1.txt. Silent on success; on failure one line on stderr and
// exit status 1.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ios>
#include <new>
#include <string>

#include "IntReader.h"
#include "fixedDupBST.h"

namespace {

constexpr const char* kProgram = "dupcap-sort";
constexpr const char* kInputName = "TamloInput1.txt";
constexpr const char* kOutputName = "TamloOutput1.txt";

// Values handed to the tree at a time; the program keeps no other copy.
constexpr std::size_t kBlockSize = 4096;

// A missing or unreadable input is no error: it reads as empty.
void fileInput(fixedDupBST& tree) {
  std::ifstream input;
  input.rdbuf()->pubsetbuf(nullptr, 0);  // the reader has its own buffer
  input.open(kInputName, std::ios::in);
  if (!input.is_open()) {
    return;
  }
  IntReader reader(*input.rdbuf());
  std::int32_t block[kBlockSize];
  for (std::size_t count; (count = reader.read(block, kBlockSize)) != 0;) {
    tree.insert(block, block + count);
  }
}

int run() {
  fixedDupBST tree;
  fileInput(tree);
  if (!tree.dumpTree(kOutputName)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, kOutputName, std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", kProgram);
    return 1;
  }
}
