// Single inserts along the remembered path: values that come in order part
// from the previous descent near its end, so they skip the walk from the
// root, while a scattered value searches the path and walks on from where
// its descent leaves it, as the plain descent would.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fixedDupBST.h"
#include "rule.h"

namespace {

using fixedDupBST_rule::goesRight;
using fixedDupBST_rule::kLiveLimit;
using fixedDupBST_rule::kMaxValue;
using fixedDupBST_rule::kMinValue;
using fixedDupBST_rule::newNode;

// Entries the path keeps: its deepest kWindow levels at least, 2 * kWindow
// at most. A value that parts from the path above them walks from the root.
constexpr std::size_t kWindow = 512;

constexpr std::size_t kNotOnPath = static_cast<std::size_t>(-1);

}  // namespace

std::size_t fixedDupBST::deepestEntryHolding(std::int32_t value) const noexcept {
  const auto holds = [&](std::size_t i) { return path[i].lo <= value && value <= path[i].hi; };
  std::size_t misses = path.size() - 1;  // known not to hold, once past this check
  if (holds(misses)) {
    return misses;
  }
  if (!holds(0)) {
    return kNotOnPath;  // only when the path's top is below the root
  }
  // The intervals shrink downwards, so the entries that hold `value` are a
  // prefix. Gallop up from the deepest, then bisect.
  std::size_t holdsAt = 0;
  for (std::size_t step = 1; step < misses - holdsAt; step *= 2) {
    if (holds(misses - step)) {
      holdsAt = misses - step;
      break;
    }
    misses -= step;
  }
  while (misses - holdsAt > 1) {
    const std::size_t mid = holdsAt + (misses - holdsAt) / 2;
    (holds(mid) ? holdsAt : misses) = mid;
  }
  return holdsAt;
}

void fixedDupBST::makeRoomForStep() {
  if (path.size() == 2 * kWindow) {
    // Moving entries within the capacity cannot fail.
    path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(kWindow));
    pathTopDepth += kWindow;
  } else if (path.size() == path.capacity()) {
    path.reserve(std::min(2 * kWindow, std::max<std::size_t>(16, 2 * path.capacity())));
  }
}

bool fixedDupBST::insertAlongPath(std::int32_t value, Node* spare) {
  std::size_t resume = path.empty() ? kNotOnPath : deepestEntryHolding(value);
  if (resume == kNotOnPath) {
    path.clear();
    pathTopDepth = 0;
    makeRoomForStep();  // a throw here leaves the path empty, still valid
    if (root == nullptr) {
      root = spare != nullptr ? spare : newNode(value);
      path.push_back({root, kMinValue, kMaxValue, 0});
      dupCount = 0;
      height = 1;
      nodeCount = 1;
      return spare != nullptr;
    }
    path.push_back({root, kMinValue, kMaxValue, 0});
    resume = 0;
  }

  // The descent of `value` follows the path down to this entry; the copies
  // of `value` above it were counted there if `value` is the entry's lo.
  path.resize(resume + 1);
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
    right = goesRight(value, *node);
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
    makeRoomForStep();  // a throw here leaves the path a valid prefix
    path.push_back(step);
  }
  if (live >= kLiveLimit) {
    dupCount = live;
    return false;
  }

  // Make room before allocating, so that nothing can fail once linked; a
  // throw leaves the tree, dupCount included, as it was.
  makeRoomForStep();
  Node* fresh = spare != nullptr ? spare : newNode(value);
  dupCount = live;
  (right ? node->right : node->left) = fresh;
  step.node = fresh;
  path.push_back(step);
  height = std::max(height, pathTopDepth + path.size());
  ++nodeCount;
  return spare != nullptr;
}

void fixedDupBST::insertEachAlongPath(const std::int32_t* first, std::size_t count) {
  // Every node the range may need, and the path's whole room, up front: a
  // failed allocation then leaves the tree as it was. The nodes left over
  // are freed.
  Node* spares[kShortRange];
  std::size_t made = 0;
  try {
    path.reserve(2 * kWindow);
    for (; made < count; ++made) {
      spares[made] = newNode(0);
    }
  } catch (...) {
    while (made > 0) {
      delete spares[--made];
    }
    throw;
  }
  std::size_t used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    spares[used]->value = first[i];
    if (insertAlongPath(first[i], spares[used])) {
      ++used;
    }
  }
  while (made > used) {
    delete spares[--made];
  }
}
