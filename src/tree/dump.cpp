// The dump: every node's value, in order, one per line, to a file.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "decimal.h"
#include "fixedDupBST.h"

namespace {

using Node = fixedDupBST::Node;

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kLongestLine = fixedDupBST_decimal::kMaxWritten + 1;  // and the newline

// A failed call may leave errno at 0; the caller still needs a reason.
int lastError() noexcept { return errno != 0 ? errno : EIO; }

// What is left of a node once its left subtree is written: its value, and
// its right subtree if it has one. A node with no right subtree is kept as
// its value alone, in the bits of a pointer with the low bit set, which no
// node's address has: down a left chain, every node is then read once, not
// again when its turn comes.
class Pending {
 public:
  explicit Pending(const Node* node) noexcept
      : bits(node->right != nullptr ? reinterpret_cast<std::uintptr_t>(node)
                                    : std::uintptr_t{static_cast<std::uint32_t>(node->value)} << 1 | 1) {}
  std::int32_t value() const noexcept {
    return isValueAlone() ? static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 1)) : node()->value;
  }
  const Node* right() const noexcept { return isValueAlone() ? nullptr : node()->right; }

 private:
  bool isValueAlone() const noexcept { return (bits & 1) != 0; }
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the address it was made from
  const Node* node() const noexcept { return reinterpret_cast<const Node*>(bits); }
  std::uintptr_t bits;
};
static_assert(alignof(Node) > 1, "a node's address leaves the low bit clear");
static_assert(sizeof(std::uintptr_t) >= 5, "a value and the low bit fit in a pointer's bits");

// Writes the values below `root` in order. The pending stack holds the
// ancestors of one node only, so its room for `height` nodes is never
// outgrown, and everything that could throw is allocated before the file is
// touched. Returns 0 or the errno of the first failure.
int writeInOrder(const std::string& fileName, const Node* root, std::size_t height) {
  // The system would take the name up to the NUL, a file the caller did not
  // name.
  if (fileName.find('\0') != std::string::npos) {
    return EINVAL;
  }
  std::vector<Pending> pending;
  pending.reserve(height);
  const std::unique_ptr<char[]> buffer(new char[kBufferSize]);

  std::ofstream out;
  // The lines are gathered in `buffer` and written in big chunks, so the
  // stream needs no buffer of its own; handing it one byte also spares it an
  // allocation that could fail after the file was already emptied.
  char unbuffered = 0;
  out.rdbuf()->pubsetbuf(&unbuffered, 1);
  errno = 0;
  out.open(fileName, std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    return lastError();
  }

  int error = 0;
  char* const begin = buffer.get();
  char* const full = begin + kBufferSize - kLongestLine;
  char* pos = begin;
  const auto drain = [&] {
    out.write(begin, pos - begin);
    pos = begin;
    if (!out) {
      error = lastError();
    }
  };

  const Node* node = root;
  while (error == 0) {
    for (; node != nullptr; node = node->left) {
      pending.emplace_back(node);
    }
    if (pending.empty()) {
      break;
    }
    const Pending next = pending.back();
    pending.pop_back();
    pos = fixedDupBST_decimal::writeDecimal(pos, next.value());
    *pos++ = '\n';
    if (pos > full) {
      drain();
    }
    node = next.right();
  }
  if (error == 0 && pos != begin) {
    drain();
  }
  out.close();
  if (error == 0 && out.fail()) {
    error = lastError();
  }
  return error;
}

}  // namespace

bool fixedDupBST::dumpTree(std::string fileName) const {  // NOLINT(performance-unnecessary-value-param)
  const int error = writeInOrder(fileName, root, height);
  if (error != 0) {
    errno = error;  // set after the stream's cleanup, which may touch errno
    return false;
  }
  return true;
}
