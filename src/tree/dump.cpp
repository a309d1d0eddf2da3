// The dump: every node's value, in order, one per line, to a file.
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <fstream>
#include <ios>
#include <memory>
#include <string>
#include <vector>

#include "fixedDupBST.h"

namespace {

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kLongestLine = 12;  // "-2147483648\n"

// A failed call may leave errno at 0; the caller still needs a reason.
int lastError() noexcept { return errno != 0 ? errno : EIO; }

// Writes the values below `root` in order. The pending stack holds the
// ancestors of one node only, so its room for `height` nodes is never
// outgrown, and everything that could throw is allocated before the file is
// touched. Returns 0 or the errno of the first failure.
int writeInOrder(const std::string& fileName, const Node* root, std::size_t height) {
  std::vector<const Node*> pending;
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
      pending.push_back(node);
    }
    if (pending.empty()) {
      break;
    }
    node = pending.back();
    pending.pop_back();
    pos = std::to_chars(pos, pos + kLongestLine, node->value).ptr;
    *pos++ = '\n';
    if (pos > full) {
      drain();
    }
    node = node->right;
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
