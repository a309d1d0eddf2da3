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

#if defined(__linux__) && defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "IntReader.h"
#include "fixedDupBST.h"

namespace {

constexpr const char* kProgram = "dupcap-sort";
constexpr const char* kInputName = "TamloInput1.txt";
constexpr const char* kOutputName = "TamloOutput1.txt";

// Values handed to the tree at a time; the program keeps no other copy.
constexpr std::size_t kBlockSize = 4096;

// A large tree's nodes lie scattered over hundreds of megabytes, and every
// step between them can miss the TLB as well as the cache. Asking for huge
// pages on the heap as it grows saves most of those misses. Only a hint: it
// does nothing where the system ignores it.
class HugePageHeap {
#if defined(__linux__) && defined(__GLIBC__)
 public:
  HugePageHeap() noexcept
      : page_(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE))),
        end_(reinterpret_cast<std::uintptr_t>(::sbrk(0))) {
    // Grow in big steps, so that little of each is touched before advise().
    mallopt(M_TOP_PAD, kGrowth);
  }
  // Advises what the heap grew by since the last call.
  void advise() noexcept {
    const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (end > end_) {
      const std::uintptr_t from = end_ / page_ * page_;
      // NOLINTNEXTLINE(performance-no-int-to-ptr): the heap's own pages
      ::madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
    }
    end_ = end;
  }

 private:
  static constexpr int kGrowth = 32 << 20;
  std::uintptr_t page_;
  std::uintptr_t end_;  // the heap's end at the last call
#else
 public:
  void advise() noexcept {}
#endif
};

// A missing or unreadable input is no error: it reads as empty.
void fileInput(fixedDupBST& tree) {
  std::ifstream input;
  input.rdbuf()->pubsetbuf(nullptr, 0);  // the reader has its own buffer
  input.open(kInputName, std::ios::in);
  if (!input.is_open()) {
    return;
  }
  IntReader reader(*input.rdbuf());
  HugePageHeap heap;
  std::int32_t block[kBlockSize];
  for (std::size_t count; (count = reader.read(block, kBlockSize)) != 0;) {
    tree.insert(block, block + count);
    heap.advise();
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
