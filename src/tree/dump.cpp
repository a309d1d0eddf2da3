// The dump: every node's value, in order, one per line, to a file or a
// stream.
#include <algorithm>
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
// The shortest left run that waits as one: a short one, as a tree of values
// in random order has at every other node, waits node by node, which a walk
// takes at no more cost and with no branch that it cannot foretell.
constexpr std::uint16_t kRunFrom = 16;
// The stack's depth from which nodes next to each other that wait one above
// the other merge into a run.
constexpr std::size_t kMergeFrom = 64;

// A failed call may leave errno at 0; the caller still needs a reason.
int lastError() noexcept { return errno != 0 ? errno : EIO; }

using DumpNode = fixedDupBST::Node;

// A pending entry is what is left of a node once its left subtree is
// written: its value, and its right subtree if it has one. It is read from
// the node once, when it is pushed: down a left chain, every node is then
// read once, not again when its turn comes. Nodes next to each other in
// memory wait instead as one run, in two entries: the node of the run to
// come next, and above it the run's last. A left chain that a range insert
// made in order (Node::leftRun) is one: it is gone down in one step, not a
// load of a link a level, and each node is read when its turn comes, in the
// order of memory. So are nodes that wait one above the other next to each
// other, as the turns of a zigzag that a range insert made: so the stack of
// such a tall tree takes a few entries a slab, not one a level. Two forms
// of an entry follow.
//
// The packed form, where a pointer has room for a value and two tag bits:
// a node with a right subtree, or one deep in the stack, is kept as its
// address, any other as its value alone in the pointer's bits with the low
// bit set, which no node's address has, and a run's last as its address
// with the next bit set. Half the plain form's size, so the stack of a tall
// tree takes half the cache.
class PackedPending {
 public:
  PackedPending() noexcept = default;  // left unset: written when pushed
  explicit PackedPending(const DumpNode* node) noexcept
      : bits(node->right != nullptr ? addressOf(node)
                                    : std::uintptr_t{static_cast<std::uint32_t>(node->value)} << 1 | 1) {}
  // A node kept by its address, so that the next node pushed can join it.
  static PackedPending at(const DumpNode* node) noexcept { return PackedPending(addressOf(node)); }
  static PackedPending runAt(const DumpNode* next) noexcept { return PackedPending(addressOf(next)); }
  static PackedPending runEnd(const DumpNode* last) noexcept {
    return PackedPending(addressOf(last) | kRunEnd);
  }
  std::int32_t value() const noexcept {
    return isValueAlone() ? static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 1)) : node()->value;
  }
  const DumpNode* right() const noexcept { return isValueAlone() ? nullptr : node()->right; }
  bool isRunEnd() const noexcept { return (bits & kTags) == kRunEnd; }
  // The node of an entry on top kept by its address, else null. (A runAt is
  // never on top: its runEnd is above it.)
  const DumpNode* nodeAlone() const noexcept { return (bits & kTags) == 0 ? node() : nullptr; }
  // The node of a runAt or a runEnd.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the address it was made from
  const DumpNode* runNode() const noexcept { return reinterpret_cast<const DumpNode*>(bits & ~kTags); }

 private:
  static constexpr std::uintptr_t kTags = 3;
  static constexpr std::uintptr_t kRunEnd = 2;
  explicit PackedPending(std::uintptr_t from) noexcept : bits(from) {}
  static std::uintptr_t addressOf(const DumpNode* node) noexcept {
    return reinterpret_cast<std::uintptr_t>(node);
  }
  bool isValueAlone() const noexcept { return (bits & 1) != 0; }
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the address it was made from
  const DumpNode* node() const noexcept { return reinterpret_cast<const DumpNode*>(bits); }
  std::uintptr_t bits;
};

// The plain form: the value and the right subtree side by side; a run's
// entries keep their node in place of the right subtree, a run's last with
// the low bit set, and a node kept by its address has it there with the
// next bit set.
class PlainPending {
 public:
  PlainPending() noexcept = default;  // left unset: written when pushed
  explicit PlainPending(const DumpNode* node) noexcept : rightNode(node->right), nodeValue(node->value) {}
  static PlainPending at(const DumpNode* node) noexcept { return {tagged(node, kAt), node->value}; }
  static PlainPending runAt(const DumpNode* next) noexcept { return {next, 0}; }
  static PlainPending runEnd(const DumpNode* last) noexcept { return {tagged(last, kRunEnd), 0}; }
  std::int32_t value() const noexcept { return nodeValue; }
  const DumpNode* right() const noexcept { return (bits() & kAt) != 0 ? untagged()->right : rightNode; }
  bool isRunEnd() const noexcept { return (bits() & kRunEnd) != 0; }
  const DumpNode* nodeAlone() const noexcept { return (bits() & kAt) != 0 ? untagged() : nullptr; }
  const DumpNode* runNode() const noexcept { return untagged(); }

 private:
  static constexpr std::uintptr_t kRunEnd = 1;
  static constexpr std::uintptr_t kAt = 2;
  PlainPending(const DumpNode* right, std::int32_t value) noexcept : rightNode(right), nodeValue(value) {}
  static const DumpNode* tagged(const DumpNode* node, std::uintptr_t tag) noexcept {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): read back only through untagged
    return reinterpret_cast<const DumpNode*>(reinterpret_cast<std::uintptr_t>(node) | tag);
  }
  std::uintptr_t bits() const noexcept { return reinterpret_cast<std::uintptr_t>(rightNode); }
  const DumpNode* untagged() const noexcept {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the address it was made from
    return reinterpret_cast<const DumpNode*>(bits() & ~(kRunEnd | kAt));
  }
  const DumpNode* rightNode;
  std::int32_t nodeValue;
};
static_assert(alignof(DumpNode) >= 4, "a node's address leaves the two low bits clear");

// A 32-bit pointer has no room for a value beside the tag bit.
// FIXEDDUPBST_PLAIN_PENDING forces the plain form, so that it is tested on
// machines that would pack.
#if defined(FIXEDDUPBST_PLAIN_PENDING)
constexpr bool kPackedFits = false;
#else
constexpr bool kPackedFits = sizeof(std::uintptr_t) * CHAR_BIT > 32;
#endif
using Pending = std::conditional_t<kPackedFits, PackedPending, PlainPending>;

}  // namespace

// The lines of the nodes below `root`, in order, gathered in a buffer and
// written to a stream in big chunks. The pending stack holds the ancestors
// of one node only, an entry for each, or two for a run's two or more (the
// node of the run written last is above the walk too, once its right
// subtree is walked), so its room for `height` entries is never outgrown,
// and everything that could throw is allocated when the writer is made,
// before anything is written.
class fixedDupBST::LineWriter {
 public:
  // NOLINTNEXTLINE(modernize-make-unique): left unset, as make_unique would not; each entry is written when
  // pushed
  explicit LineWriter(std::size_t height)
      : pending(new Pending[height]), room(height), buffer(new char[kBufferSize]) {}

  // Writes the lines to the file `fileName`. Returns 0 or the errno of the
  // first failure.
  static int writeFile(const std::string& fileName, const DumpNode* root, std::size_t height);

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
    // A plain array and its top, in locals: a vector's growth path, though
    // never taken, kept its end in memory, a store and a load a node.
    Pending* const bottomOfStack = pending.get();
    Pending* top = bottomOfStack;
    Pending* const mergeFrom = bottomOfStack + std::min(room, kMergeFrom);
    for (const DumpNode* node = root;;) {
      while (node != nullptr) {
        if (node->leftRun < kRunFrom) {
          // Past the first few cache lines of the stack, a node just before
          // the next to come waits as one run with it: nodes that wait one
          // above the other, next to each other in memory, as a zigzag's
          // turns do. There a node waits by its address, so that the next
          // can join it. A short stack costs nothing, and there the test
          // would be a branch that the walk of a random tree cannot foretell.
          if (top < mergeFrom) {
            *top++ = Pending(node);
          } else if (!mergedOnTop(node, top)) {
            assert(top != bottomOfStack + room && "the height counts every level");
            *top++ = Pending::at(node);
          }
          node = node->left;
        } else {
          // A run's two entries stand for two of its nodes at least, and
          // while it waits, two of the nodes above the walk are its own.
          assert(bottomOfStack + room - top >= 2 && "the height counts every level");
          const DumpNode* const first = node - node->leftRun;
          *top++ = Pending::runAt(first);
          *top++ = Pending::runEnd(node);
          node = first->left;
        }
      }
      fixedDupBST_work::atLeast(&fixedDupBST_work::Counts::dumpStackMost,
                                static_cast<std::uint64_t>(top - bottomOfStack));
      if (top == bottomOfStack) {
        break;
      }
      std::int32_t value = 0;
      if (const Pending last = top[-1]; !last.isRunEnd()) {
        --top;
        value = last.value();
        node = last.right();
      } else {
        const DumpNode* const next = top[-2].runNode();
        value = next->value;
        node = next->right;
        if (next == last.runNode()) {
          top -= 2;
        } else {
          top[-2] = Pending::runAt(next + 1);
        }
      }
      fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
      // A hand-written writer, two digits per multiply, was no faster in
      // whole runs.
      pos = std::to_chars(pos, pos + kLongestValue, value).ptr;
      *pos++ = '\n';
      if (pos > full && !drain()) {
        return;
      }
    }
    if (pos != begin) {
      drain();
    }
  }

 private:
  // Takes `node` into the entry on top, when that entry is a run whose next
  // node to come lies just after it, or a node kept by its address that lies
  // just after it, which becomes a run of the two; `top` follows.
  static bool mergedOnTop(const DumpNode* node, Pending*& top) noexcept {
    if (const DumpNode* const alone = top[-1].nodeAlone(); alone != nullptr) {
      if (!justBefore(node, alone)) {
        return false;
      }
      top[-1] = Pending::runAt(node);
      *top++ = Pending::runEnd(alone);
      return true;
    }
    if (top[-1].isRunEnd() && justBefore(node, top[-2].runNode())) {
      top[-2] = Pending::runAt(node);
      return true;
    }
    return false;
  }

  std::unique_ptr<Pending[]> pending;
  [[maybe_unused]] std::size_t room;  // read by the checks alone
  std::unique_ptr<char[]> buffer;
};

int fixedDupBST::LineWriter::writeFile(const std::string& fileName, const DumpNode* root,
                                       std::size_t height) {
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

bool fixedDupBST::dumpTree(std::string fileName) const {  // NOLINT(performance-unnecessary-value-param)
  const int error = LineWriter::writeFile(fileName, state.root, state.height);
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
