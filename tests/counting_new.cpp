// Linked into a test build of the program: operator new and delete that
// count the bytes the heap holds for them and, when the program ends, write
// the most it held at once to the file that DUPCAP_PEAK_FILE names.
//
// A block is counted as glibc's malloc lays it out: the bytes it can be used
// for and the size word in front of it, so that a node of 24 bytes counts 32.
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

std::size_t live = 0;
std::size_t peak = 0;

std::size_t held(void* memory) noexcept { return malloc_usable_size(memory) + sizeof(std::size_t); }

void* allocate(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  live += held(memory);
  if (live > peak) {
    peak = live;
  }
  return memory;
}

void release(void* memory) noexcept {
  if (memory != nullptr) {
    live -= held(memory);
    std::free(memory);
  }
}

// Written from a static destructor: after main has returned and the tree,
// the last thing the run frees, is gone.
struct ReportAtExit {
  ReportAtExit() = default;
  ReportAtExit(const ReportAtExit&) = delete;
  ReportAtExit& operator=(const ReportAtExit&) = delete;
  ~ReportAtExit() {
    const char* name = std::getenv("DUPCAP_PEAK_FILE");
    if (name == nullptr) {
      return;
    }
    if (std::FILE* file = std::fopen(name, "w")) {
      std::fprintf(file, "%zu %zu\n", peak, live);
      std::fclose(file);
    }
  }
} const reportAtExit;

}  // namespace

#include "replaced_new.h"
