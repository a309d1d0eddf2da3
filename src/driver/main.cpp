// Files the integers of TamloInput1.txt into a tree that keeps at most three
// live copies of a value, and writes them in ascending order to
// TamloOutput1.txt. Silent on success; on failure one line on stderr and
// exit status 1. `--help` and `--version`, as the one argument, print and
// touch no file; any other argument is ignored.
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/stat.h>
#include <unistd.h>
#else
#include <filesystem>
#include <system_error>
#endif

#include "InputFile.h"
#include "IntReader.h"
#include "fixedDupBST.h"

#ifndef DUPCAP_VERSION
#define DUPCAP_VERSION "2.0.0"
#endif

namespace {

constexpr const char* kProgram = "dupcap-sort";
constexpr const char* kInputName = "TamloInput1.txt";
constexpr const char* kOutputName = "TamloOutput1.txt";

constexpr const char* kVersion = "dupcap-sort " DUPCAP_VERSION "\n";
constexpr const char* kUsage =
    "Usage: dupcap-sort [--help | --version]\n"
    "Reads the integers of TamloInput1.txt in the working directory and writes\n"
    "them in ascending order, at most three copies of each value, to\n"
    "TamloOutput1.txt there, one per line.\n"
    "Exit status: 0 on success (a missing input reads as empty); 1 if a read\n"
    "of the input failed, the output could not be written, or memory ran out.\n"
    "See dupcap-sort(1).\n";

// Values handed to the tree at a time: blocks that grow with the tree, so
// that memory stays bounded by the tree, not by the input. Each block walks
// the tree once, so the larger the blocks, the fewer the walks.
//
// The bound: at any moment the heap holds at most kPeakPerStored bytes per
// value that ends up stored, plus kFixedBlockBytes and the reader's and the
// dump's buffers. The nodes take kNodeBytes each; each node already in the
// tree leaves the rest for the block (its values here and what the tree
// allocates beside its nodes to take them). Nodes the block will add are not
// counted on: a block none of whose values are kept stays within the bound.
constexpr std::size_t kPeakPerStored = 48;
constexpr std::size_t kFixedBlockBytes = std::size_t{2} << 20;
// What a node is counted: the tree makes its nodes in slabs, 24 bytes each,
// and counting 32 leaves room for the newest slab's unused end (at most
// 192 KiB: within the fixed bytes while the tree is small, within the 8
// bytes a node once it has 24,576).
constexpr std::size_t kNodeBytes = 32;
static_assert(sizeof(fixedDupBST::Node) + 8 <= kNodeBytes, "a node's count leaves room for its slab");
static_assert(kNodeBytes < kPeakPerStored, "a node leaves room for the block");
static_assert(kNodeBytes + fixedDupBST::indexBytes(std::size_t{1} << 30) / (std::size_t{1} << 30) <
                  kPeakPerStored,
              "a node and its share of the index fit in the bound");

// What a block of `count` values costs at its largest: its values here and
// the tree's workspace.
std::size_t blockBytes(std::size_t count) noexcept {
  return count * sizeof(std::int32_t) + fixedDupBST::insertWorkspace(count);
}

// Block-sized memory comes from the heap, below an mmap threshold fixed at
// 32 MiB, the most that glibc moves it to itself (a glibc that refuses that
// much gets 512 KiB). Each block's arrays (its entries, the sort's spare,
// its links) are freed before the next block's are made, which then reuse
// their pages: as mappings of their own, every block's would be fresh
// pages, a fault for each 4 KiB. At 10^7 values of nearly sorted input that
// was 101k faults against 74k from the heap, and a tenth of the run's time.
// The threshold is fixed, not left to move as glibc would: moving, it also
// raises the trim threshold to twice itself, and up to 64 MiB freed at the
// heap's top would stay resident; fixed, what is freed there past 128 KiB
// goes back at once.
// Freed arrays below the nodes stay resident until new arrays, nodes or the
// dump's pending stack take them; the bound leaves room for that.
void keepBlockMemoryOnTheHeap() noexcept {
#if defined(__GLIBC__)
  for (const int threshold : {32 << 20, 512 << 10}) {
    if (mallopt(M_MMAP_THRESHOLD, threshold) != 0) {
      return;
    }
  }
#endif
}

// The largest block whose cost fits the budget that a tree of `treeSize`
// nodes, whose index holds `indexHeld` bytes, leaves; at least one value.
std::size_t blockCapacity(std::size_t treeSize, std::size_t indexHeld) noexcept {
  // The tree's index of checkpoints, if it has one, stays beside the
  // block. What the block's nodes add to it is made once the block's own
  // arrays are freed, and a node and its share of the index take less than
  // kPeakPerStored.
  const std::size_t kept = (kPeakPerStored - kNodeBytes) * treeSize + kFixedBlockBytes;
  const std::size_t budget = kept > indexHeld ? kept - indexHeld : 0;
  std::size_t fits = 1;  // the workspace is taken to grow with the count
  std::size_t over = budget / sizeof(std::int32_t) + 1;
  while (over - fits > 1) {
    const std::size_t mid = fits + (over - fits) / 2;
    if (blockBytes(mid) <= budget) {
      fits = mid;
    } else {
      over = mid;
    }
  }
  return fits;
}

// Reads the whole input into the tree. Returns 0, or the errno of a read
// that failed, wherever it failed: the first read's failure is as real as a
// later one's. An input that cannot be opened (missing, no permission) or is
// a folder is no error: it reads as empty.
int insertInputInto(fixedDupBST& tree) {
  InputFile input(kInputName);
  if (!input.isOpen()) {
    return 0;
  }
  IntReader reader(input);
  std::unique_ptr<std::int32_t[]> block;
  std::size_t blockSize = 0;
  for (;;) {
    const std::size_t capacity = blockCapacity(tree.size(), tree.indexHeld());
    if (blockSize < capacity) {
      // The old block is freed before the larger one is taken. The new one
      // is left unfilled: the pages that the reader does not reach are never
      // touched, and the last block is often far larger than what is left.
      block.reset();
      block.reset(new std::int32_t[capacity]);
      blockSize = capacity;
    }
    const std::size_t count = reader.read(block.get(), capacity);
    tree.insert(block.get(), block.get() + count);
    if (count < capacity) {
      break;  // reading has ended
    }
  }
  return reader.error();
}

// A failed dump leaves the file ending in a line cut short, which reads as a
// value. Only a regular file keeps it; a device or a FIFO has passed the
// bytes on, and is left alone (opening a FIFO could block; truncate() and
// stat() open nothing).
void emptyIfRegularFile(const char* name) noexcept {
#if defined(__linux__)
  struct stat info {};
  if (::stat(name, &info) == 0 && S_ISREG(info.st_mode)) {
    if (::truncate(name, 0) != 0) {
      return;  // nothing more to try: the dump's own error is what the caller reports
    }
  }
#else
  try {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(name, ignored)) {
      std::filesystem::resize_file(name, 0, ignored);
    }
  } catch (const std::bad_alloc&) {
    // the path could not be built; the file stays as the dump left it
  }
#endif
}

// Writing past the file-size limit or into a pipe with no reader raises a
// signal that ends the run without a word. Ignored, the write fails with
// EFBIG or EPIPE instead and is reported like any other.
void ignoreWriteSignals() noexcept {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);
#endif
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int run() {
  fixedDupBST tree;
  if (const int error = insertInputInto(tree); error != 0) {
    // Nothing was written: the output, if any, stays as it was.
    std::fprintf(stderr, "%s: cannot read %s: %s\n", kProgram, kInputName, std::strerror(error));
    return 1;
  }
  if (!tree.dumpTree(kOutputName)) {
    const int error = errno;
    emptyIfRegularFile(kOutputName);
    std::fprintf(stderr, "%s: cannot write %s: %s\n", kProgram, kOutputName, std::strerror(error));
    return 1;
  }
  return 0;
}

// The runtime calls terminate with no exception active when it cannot
// allocate the exception it is to throw: memory was so short at start-up
// that its emergency pool for exceptions could not be made either, and the
// std::bad_alloc that a failed allocation throws has nowhere to live. That is
// running out of memory like any other, so it gets the same line and status;
// nothing was written yet (the dump opens the file only once all it needs is
// allocated). Memory is short then still: nothing was freed since. Where
// room for an exception can be had, the terminate has another cause (a
// joinable std::thread destroyed, say), and it keeps the runtime's own
// report, as does one with an exception active.
constexpr std::size_t kExceptionRoom = 1024;  // more than the runtime needs for any exception thrown here
std::terminate_handler runtimeTerminate = nullptr;
[[noreturn]] void terminateOnExceptionAllocation() noexcept {
  if (std::current_exception() == nullptr) {
    void* const room = std::malloc(kExceptionRoom);  // as the runtime asks for it
    if (room == nullptr) {
      std::fprintf(stderr, "%s: out of memory\n", kProgram);  // stderr has no buffer to allocate
      std::_Exit(1);
    }
    std::free(room);
  }
  if (runtimeTerminate != nullptr) {
    runtimeTerminate();
  }
  std::abort();
}

int print(const char* text) {
  if (std::fputs(text, stdout) == EOF || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", kProgram, std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

// The range insert throws std::invalid_argument only for a range that ends
// before it starts, which a block never does.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  ignoreWriteSignals();
  keepBlockMemoryOnTheHeap();
  runtimeTerminate = std::set_terminate(terminateOnExceptionAllocation);
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    return print(kUsage);
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    return print(kVersion);
  }
  try {
    return run();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", kProgram);
    return 1;
  }
}
