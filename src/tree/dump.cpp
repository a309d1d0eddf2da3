// The dump: every node's value, in order, one per line, to a file or a
// stream.
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ios>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "fixedDupBST.h"
#include "work_count.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kLongestValue = 11;                // "-2147483648"
constexpr std::size_t kLongestLine = kLongestValue + 1;  // and the newline

// A failed call may leave errno at 0; the caller still needs a reason.
int lastError() noexcept { return errno != 0 ? errno : EIO; }

using DumpNode = fixedDupBST::Node;

// A pending entry is what is left of a node once its left subtree is
// written: its value, and its right subtree if it has one. It is read from
// the node once, when it is pushed: down a left chain, every node is then
// read once, not again when its turn comes. Two forms of it follow.
//
// The packed form, where a pointer has room for a value and a tag bit: a
// node with a right subtree is kept as its address, one without as its value
// alone in the pointer's bits with the low bit set, which no node's address
// has. Half the plain form's size, so the stack of a tall tree takes half
// the cache.
class PackedPending {
 public:
  explicit PackedPending(const DumpNode* node) noexcept
      : bits(node->right != nullptr ? reinterpret_cast<std::uintptr_t>(node)
                                    : std::uintptr_t{static_cast<std::uint32_t>(node->value)} << 1 | 1) {}
  std::int32_t value() const noexcept {
    return isValueAlone() ? static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 1)) : node()->value;
  }
  const DumpNode* right() const noexcept { return isValueAlone() ? nullptr : node()->right; }

 private:
  bool isValueAlone() const noexcept { return (bits & 1) != 0; }
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the address it was made from
  const DumpNode* node() const noexcept { return reinterpret_cast<const DumpNode*>(bits); }
  std::uintptr_t bits;
};
static_assert(alignof(DumpNode) > 1, "a node's address leaves the low bit clear");

// The plain form: the value and the right subtree side by side.
class PlainPending {
 public:
  explicit PlainPending(const DumpNode* node) noexcept : rightNode(node->right), nodeValue(node->value) {}
  std::int32_t value() const noexcept { return nodeValue; }
  const DumpNode* right() const noexcept { return rightNode; }

 private:
  const DumpNode* rightNode;
  std::int32_t nodeValue;
};

// A 32-bit pointer has no room for a value beside the tag bit.
// FIXEDDUPBST_PLAIN_PENDING forces the plain form, so that it is tested on
// machines that would pack.
#if defined(FIXEDDUPBST_PLAIN_PENDING)
constexpr bool kPackedFits = false;
#else
constexpr bool kPackedFits = sizeof(std::uintptr_t) * CHAR_BIT > 32;
#endif
using Pending = std::conditional_t<kPackedFits, PackedPending, PlainPending>;

// The lines of the nodes below `root`, in order, gathered in a buffer and
// written to a stream in big chunks. The pending stack holds the ancestors
// of one node only, so its room for `height` nodes is never outgrown, and
// everything that could throw is allocated when the writer is made, before
// anything is written.
class LineWriter {
 public:
  explicit LineWriter(std::size_t height) : buffer(new char[kBufferSize]) { pending.reserve(height); }

  // Stops at the first write that fails, which leaves the stream failed:
  // its state is the one report of how the writing went, read by the
  // caller alone.
  void writeTo(std::ostream& out, const DumpNode* root) {
    char* const begin = buffer.get();
    char* const full = begin + kBufferSize - kLongestLine;
    char* pos = begin;
    const auto drain = [&] {
      out.write(begin, pos - begin);
      pos = begin;
      return !out.fail();
    };
    for (const DumpNode* node = root;;) {
      for (; node != nullptr; node = node->left) {
        assert(pending.size() < pending.capacity() && "the height counts every level");
        pending.emplace_back(node);
      }
      if (pending.empty()) {
        break;
      }
      const Pending next = pending.back();
      pending.pop_back();
      fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
      // A hand-written writer, two digits per multiply, was no faster in
      // whole runs.
      pos = std::to_chars(pos, pos + kLongestValue, next.value()).ptr;
      *pos++ = '\n';
      if (pos > full && !drain()) {
        return;
      }
      node = next.right();
    }
    if (pos != begin) {
      drain();
    }
  }

 private:
  std::vector<Pending> pending;
  std::unique_ptr<char[]> buffer;
};

// Writes the lines to the file `fileName`. Returns 0 or the errno of the
// first failure.
int writeFile(const std::string& fileName, const DumpNode* root, std::size_t height) {
  // The system would take the name up to the NUL, a file the caller did not
  // name.
  if (fileName.find('\0') != std::string::npos) {
    return EINVAL;
  }
  LineWriter lines(height);
  std::ofstream out;
  // The writer hands the stream big chunks, so it needs no buffer of its
  // own; handing it one byte also spares it an allocation that could fail
  // after the file was already emptied.
  char unbuffered = 0;
  out.rdbuf()->pubsetbuf(&unbuffered, 1);
  errno = 0;
  out.open(fileName, std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    // Memory ran out before the file was opened (the stream's FILE, or the
    // kernel's own): the caller's out of memory, with the file as it was.
    if (errno == ENOMEM) {
      throw std::bad_alloc();
    }
    return lastError();
  }
  // A failed write leaves the stream failed, and close() fails it if the
  // last bytes do not reach the file: one check after both. errno is still
  // the failed write's, as close() sets it only when it fails itself.
  lines.writeTo(out, root);
  out.close();
  return out.fail() ? lastError() : 0;
}

}  // namespace

bool fixedDupBST::dumpTree(std::string fileName) const {  // NOLINT(performance-unnecessary-value-param)
  const int error = writeFile(fileName, state.root, state.height);
  if (error != 0) {
    errno = error;  // set after the stream's cleanup, which may touch errno
    return false;
  }
  return true;
}

std::ostream& fixedDupBST::dumpTree(std::ostream& out) const {
  // A stream that is not good() would take none of the lines, yet without
  // a failed write none would say so.
  if (!out.good()) {
    out.setstate(std::ios::failbit);
    return out;
  }
  LineWriter(state.height).writeTo(out, state.root);
  return out;
}
