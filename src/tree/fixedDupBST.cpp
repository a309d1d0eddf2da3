#include "fixedDupBST.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <ios>
#include <limits>
#include <memory>

namespace {

constexpr std::int32_t kMinValue = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMaxValue = std::numeric_limits<std::int32_t>::max();

// Values whose descents are walked side by side. Enough to keep the memory
// system busy with independent misses, few enough to stay in registers/L1.
constexpr std::size_t kPrefetchBlock = 32;

// Copies of one value beyond which a descent stops looking further down.
constexpr int kLiveLimit = 3;

constexpr std::size_t kDumpBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kLongestLine = 12;  // "-2147483648\n"

inline void prefetch(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// A failed call may leave errno at 0; the caller still needs a reason.
int lastError() noexcept { return errno != 0 ? errno : EIO; }

// Writes the subtree's values in order. The pending stack holds ancestors of
// one node only, so its room for `height` nodes is never outgrown. Returns 0
// or the errno of the first failure.
int writeSorted(const std::string& fileName, const Node* root, std::size_t height) {
  std::vector<const Node*> pending;
  pending.reserve(height);
  const std::unique_ptr<char[]> buffer(new char[kDumpBufferSize]);

  std::ofstream out;
  // Unbuffered: the lines are gathered in `buffer` and written in big chunks.
  out.rdbuf()->pubsetbuf(nullptr, 0);
  errno = 0;
  out.open(fileName, std::ios::out | std::ios::trunc);
  if (!out.is_open()) {
    return lastError();
  }

  int error = 0;
  char* const begin = buffer.get();
  char* const full = begin + kDumpBufferSize - kLongestLine;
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

fixedDupBST::fixedDupBST() noexcept : root(nullptr), dupCount(0), height(0) {}

fixedDupBST::~fixedDupBST() { releaseByRotation(root); }

std::size_t fixedDupBST::deepestEntryHolding(std::int32_t value) const noexcept {
  const auto holds = [&](std::size_t i) { return path[i].lo <= value && value <= path[i].hi; };
  // Consecutive values usually part from the path near its end: gallop up
  // from the deepest entry, then bisect. path[0] is the root and holds all.
  std::size_t bad = path.size() - 1;
  if (holds(bad)) {
    return bad;
  }
  std::size_t good = 0;
  for (std::size_t step = 1; step <= bad; step *= 2) {
    if (holds(bad - step)) {
      good = bad - step;
      break;
    }
    bad -= step;
  }
  while (bad - good > 1) {
    const std::size_t mid = good + (bad - good) / 2;
    (holds(mid) ? good : bad) = mid;
  }
  return good;
}

void fixedDupBST::insert(std::int32_t value) {
  dupCount = 0;
  if (path.empty()) {
    if (root == nullptr) {
      path.reserve(1);
      root = new Node{nullptr, nullptr, false, value};
      path.push_back({root, kMinValue, kMaxValue, 0});
      height = 1;
      return;
    }
    path.push_back({root, kMinValue, kMaxValue, 0});
  }

  // The descent of `value` follows the path down to this entry; copies of
  // `value` above it were counted there if `value` is the entry's lo.
  const std::size_t resume = deepestEntryHolding(value);
  path.erase(path.begin() + static_cast<std::ptrdiff_t>(resume) + 1, path.end());
  PathEntry step = path.back();
  std::int32_t live = step.lo == value ? step.liveLoAbove : 0;
  bool right = false;
  Node* node = nullptr;
  while (live < kLiveLimit) {
    node = step.node;
    const bool isLive = !node->deleted;
    if (node->value == value && isLive) {
      ++live;
    }
    right = value >= node->value;
    if (right) {
      step.liveLoAbove = (node->value == step.lo ? step.liveLoAbove : 0) + (isLive ? 1 : 0);
      step.lo = node->value;
      step.node = node->right;
    } else {
      step.hi = node->value - 1;
      step.node = node->left;
    }
    if (step.node == nullptr) {
      break;
    }
    path.push_back(step);  // a throw here leaves the path a valid prefix
  }
  dupCount = live;
  if (live >= kLiveLimit) {
    return;
  }

  // Make room before allocating so that nothing can fail once linked.
  if (path.size() == path.capacity()) {
    path.reserve(2 * path.capacity());
  }
  Node* fresh = new Node{nullptr, nullptr, false, value};
  (right ? node->right : node->left) = fresh;
  step.node = fresh;
  path.push_back(step);
  height = std::max(height, path.size());
}

void fixedDupBST::insert(const std::int32_t* first, const std::int32_t* last) {
  while (first != last) {
    const auto count = std::min(static_cast<std::size_t>(last - first), kPrefetchBlock);
    prefetchDescents(first, count);
    for (std::size_t i = 0; i < count; ++i) {
      insert(first[i]);
    }
    first += count;
  }
}

void fixedDupBST::prefetchDescents(const std::int32_t* values, std::size_t count) const noexcept {
  if (root == nullptr) {
    return;
  }
  const Node* cursor[kPrefetchBlock];
  std::int32_t wanted[kPrefetchBlock];
  int equal[kPrefetchBlock];
  for (std::size_t i = 0; i < count; ++i) {
    cursor[i] = path.empty() ? root : path[deepestEntryHolding(values[i])].node;
    wanted[i] = values[i];
    equal[i] = 0;
    prefetch(cursor[i]);
  }
  // One level per cursor per round: a node is read a whole round after its
  // prefetch was issued. A cursor retires at the bottom or at its third copy.
  std::size_t active = count;
  while (active != 0) {
    for (std::size_t i = 0; i < active;) {
      const Node* node = cursor[i];
      const std::int32_t value = wanted[i];
      equal[i] += node->value == value ? 1 : 0;
      const Node* next = value >= node->value ? node->right : node->left;
      if (next != nullptr && equal[i] < kLiveLimit) {
        prefetch(next);
        cursor[i] = next;
        ++i;
      } else {
        --active;
        cursor[i] = cursor[active];
        wanted[i] = wanted[active];
        equal[i] = equal[active];
      }
    }
  }
}

void fixedDupBST::deleteValue(std::int32_t value) noexcept {
  for (Node* node = root; node != nullptr; node = value >= node->value ? node->right : node->left) {
    if (node->value == value && !node->deleted) {
      node->deleted = true;
      path.clear();  // its live counts may now be stale
      return;
    }
  }
}

int fixedDupBST::search(std::int32_t value) const noexcept {
  for (const Node* node = root; node != nullptr; node = value >= node->value ? node->right : node->left) {
    if (node->value == value && !node->deleted) {
      return 1;
    }
  }
  return 0;
}

bool fixedDupBST::dumpTree(std::string fileName) const {  // NOLINT(performance-unnecessary-value-param)
  const int error = writeSorted(fileName, root, height);
  if (error != 0) {
    errno = error;  // set after writeSorted's cleanup, which may touch errno
    return false;
  }
  return true;
}

void fixedDupBST::releaseByRotation(Node* node) noexcept {
  // Rotating each left child up turns the tree into a right chain as it is
  // freed: no stack, whatever the height.
  while (node != nullptr) {
    if (Node* left = node->left) {
      node->left = left->right;
      left->right = node;
      node = left;
    } else {
      Node* right = node->right;
      delete node;
      node = right;
    }
  }
}
