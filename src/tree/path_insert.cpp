// Single inserts along the remembered path: values that come in order part
// from the previous descent near its end, so they skip the walk from the
// root. A scattered value searches a tall path and walks on from where its
// descent leaves it, or walks from the root when the path is no taller than
// a balanced tree's, as the plain descent would; it moves the path only if
// that walk went deep.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "fixedDupBST.h"
#include "rule.h"

namespace {

using fixedDupBST_rule::goesRight;
using fixedDupBST_rule::isLiveCopy;
using fixedDupBST_rule::kLiveLimit;
using fixedDupBST_rule::kMaxValue;
using fixedDupBST_rule::kMinValue;
using fixedDupBST_rule::liveLoBelowRightTurn;
using fixedDupBST_rule::newNode;

// Entries the path keeps: its deepest kWindow levels at least, 2 * kWindow
// at most. A value that parts from the path above them walks from the root.
constexpr std::size_t kWindow = 512;

constexpr std::size_t kNotOnPath = static_cast<std::size_t>(-1);

// Levels from the path's end within which an insert counts as near it; and
// the slack over twice the height of a balanced tree beyond which a descent
// counts as deep.
constexpr std::size_t kNear = 8;

// Whether a descent of `levels` is deep in a tree of `nodes`: more than
// kNear levels past twice the bits of `nodes`, about the height of a
// balanced tree. One shift, not a count of the bits: it runs on every insert.
bool isDeep(std::size_t levels, std::size_t nodes) noexcept {
  if (levels <= kNear) {
    return false;
  }
  // levels - kNear > 2 * bits(nodes) exactly when bits(nodes) <= this
  const std::size_t bitsAtMost = (levels - kNear - 1) / 2;
  return bitsAtMost >= std::numeric_limits<std::size_t>::digits || (nodes >> bitsAtMost) == 0;
}

}  // namespace

fixedDupBST::PathEntry fixedDupBST::PathEntry::below(bool right) const noexcept {
  if (right) {
    return {node->right, node->value, hi, liveLoBelowRightTurn(*node, lo, liveLoAbove)};
  }
  return {node->left, lo, node->value - 1, liveLoAbove};
}

// Inline: every single insert starts here. Values in order, or copies of
// one value, part at the path's end, found by the first check.
inline std::size_t fixedDupBST::entryToDescendFrom(std::int32_t value) const noexcept {
  const auto holds = [value](const PathEntry& entry) { return entry.lo <= value && value <= entry.hi; };
  // The last entry is checked before the path's size is worked out: on a
  // hit, nothing else is needed.
  if (holds(path.back())) {
    return path.size() - 1;
  }
  // On a path no taller than a balanced tree's, a search would save a
  // scattered value a level or two of its walk from the root, and cost more
  // than those in mispredicted steps.
  if (pathTopDepth == 0 && !isDeep(path.size(), nodeCount)) {
    return 0;
  }
  if (!holds(path[0])) {
    return kNotOnPath;  // only when the path's top is below the root
  }
  // The intervals shrink downwards, so the entries that hold `value` are a
  // prefix: bisect.
  std::size_t holdsAt = 0;
  std::size_t misses = path.size() - 1;  // known not to hold
  while (misses - holdsAt > 1) {
    const std::size_t mid = holdsAt + (misses - holdsAt) / 2;
    (holds(path[mid]) ? holdsAt : misses) = mid;
  }
  return holdsAt;
}

void fixedDupBST::dropPathTop() noexcept {
  // Moving entries within the capacity cannot fail.
  path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(kWindow));
  pathTopDepth += kWindow;
}

bool fixedDupBST::insertFromRoot(std::int32_t value, Node* spare) {
  // Room for the whole window, made before the path first takes an entry:
  // no later step allocates, so the descent runs as lean as a plain one. A
  // throw here changes nothing.
  path.reserve(2 * kWindow);
  path.clear();
  pathTopDepth = 0;
  if (root == nullptr) {
    root = spare != nullptr ? spare : newNode(value);
    path.push_back({root, kMinValue, kMaxValue, 0});
    dupCount = 0;
    height = 1;
    nodeCount = 1;
    return spare != nullptr;
  }
  path.push_back({root, kMinValue, kMaxValue, 0});
  return insertAlongPath(value, spare);  // from the root's entry, which holds every value
}

bool fixedDupBST::insertAlongPath(std::int32_t value, Node* spare) {
  const std::size_t resume = path.empty() ? kNotOnPath : entryToDescendFrom(value);
  if (resume == kNotOnPath) {
    return insertFromRoot(value, spare);
  }
  // The descent of `value` follows the path down to this entry; the copies
  // of `value` above it were counted there if `value` is the entry's lo.
  // Read in place: a copy of the entry on the stack would be read back
  // before its store has landed, which stalls on every call.
  const PathEntry& from = path[resume];
  std::int32_t live = from.lo == value ? from.liveLoAbove : 0;
  // On from there as a plain descent, kept lean so that the predicted branch
  // runs ahead of the misses, as it does in a walk from the root.
  Node* node = from.node;
  std::size_t levels = 0;  // below `from`
  for (;; ++levels) {
    if (isLiveCopy(*node, value)) {
      ++live;
    }
    if (live >= kLiveLimit) {  // three may stand above `from` already
      dupCount = live;
      return false;
    }
    Node* const next = goesRight(value, *node) ? node->right : node->left;
    if (next == nullptr) {
      break;
    }
    node = next;
  }
  return linkBelow(value, spare, resume, node, levels, live);
}

bool fixedDupBST::linkBelow(std::int32_t value, Node* spare, std::size_t resume, Node* node,
                            std::size_t levels, std::int32_t live) {
  // The path follows this insert when it parted near the path's end (values
  // in order) or went deep (a chain, where the next values in order would
  // walk it again). A shallow descent from far above the end, a scattered
  // value in a bushy tree, would gain nothing from it, and leaves the path as
  // it was: its entries still hold, as the new node hangs off their way.
  const std::size_t freshDepth = pathTopDepth + resume + levels + 1;
  const bool follow = resume + kNear >= path.size() || isDeep(levels, nodeCount);
  if (follow) {
    layPathDown(value, resume, node);
  }
  // A throw here leaves the tree, dupCount included, as it was.
  Node* const fresh = spare != nullptr ? spare : newNode(value);
  const bool right = goesRight(value, *node);
  (right ? node->right : node->left) = fresh;
  if (follow) {
    PathEntry last = path.back().below(right);
    last.node = fresh;
    path.push_back(last);
  }
  dupCount = live;
  height = std::max(height, freshDepth + 1);
  ++nodeCount;
  return spare != nullptr;
}

void fixedDupBST::layPathDown(std::int32_t value, std::size_t resume, const Node* node) noexcept {
  // Over the same nodes, now cached. Within the room made before the path
  // took its first entry, nothing here allocates.
  path.resize(resume + 1);
  for (PathEntry step = path[resume]; step.node != node;) {
    step = step.below(goesRight(value, *step.node));
    if (path.size() == 2 * kWindow) {
      dropPathTop();
    }
    path.push_back(step);
  }
  if (path.size() == 2 * kWindow) {
    dropPathTop();  // room for the entry of the node to come
  }
}

void fixedDupBST::insertEachAlongPath(const std::int32_t* first, std::size_t count) {
  // Every node the range may need, and the path's room, up front: a failed
  // allocation then leaves the tree as it was. The nodes left over are
  // freed.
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
