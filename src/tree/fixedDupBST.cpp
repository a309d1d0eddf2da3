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

// Descents walked side by side: enough independent misses in flight to keep
// the memory system busy; measured best between 32 and 64 on the machines
// this was tuned on.
constexpr std::size_t kLanes = 48;
// Walked values that may wait, parked, for an earlier one's walk to end.
constexpr std::size_t kWindow = 256;

// Live copies of one value that the tree keeps.
constexpr std::int32_t kLiveLimit = 3;

// Levels below the remembered path within which a value counts as near it.
constexpr std::size_t kShallowSteps = 4;
// Far inserts in a row that mark the input as scattered, and how many
// scattered inserts go by before a pair along the path checks again.
constexpr std::size_t kFarInARow = 8;
constexpr std::size_t kProbeEvery = 4096;
// Below this many nodes the tree is cache-resident and walking descents
// side by side gains nothing over one descent after another.
constexpr std::size_t kLargeTree = std::size_t{1} << 13;

constexpr std::size_t kDumpBufferSize = std::size_t{64} * 1024;
constexpr std::size_t kLongestLine = 12;  // "-2147483648\n"
// Nodes of a subtree gathered at once, ahead of the dump's walk and for the
// release: small enough that they are still cached when they are used and
// that a try on a larger subtree costs little; measured best from 128 to 512.
constexpr std::size_t kGatherLimit = 256;
// Nodes that failed tries to gather may read, for each node handled: a random
// tree's failed tries read about two.
constexpr std::size_t kGatherCredit = 4;
// Enough for the failed tries down the first long descent.
constexpr std::size_t kFailedTriesUpFront = 64;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

inline void prefetch(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

// A node may straddle two cache lines; its first and last fields bound them.
inline void prefetchNode(const Node* node) noexcept {
  prefetch(node);
  prefetch(&node->value);
}

// free() reads the allocator's size word just below a block and the next
// block's just above it; the two ends bound every line the release touches.
inline void prefetchForRelease(const Node* node) noexcept {
  const auto at = reinterpret_cast<std::uintptr_t>(node);
  // NOLINTBEGIN(performance-no-int-to-ptr): addresses only prefetched
  prefetch(reinterpret_cast<const void*>(at - sizeof(std::size_t)));
  prefetch(reinterpret_cast<const void*>(at + sizeof(Node)));
  // NOLINTEND(performance-no-int-to-ptr)
}

// The child that the descent of `value` takes at `node`: equal goes right.
// Chosen without a branch, which would mispredict half the time on random
// values and stall the overlapped walks behind it.
inline Node* childToward(const Node* node, std::int32_t value) noexcept {
  const auto left = reinterpret_cast<std::uintptr_t>(node->left);
  const auto right = reinterpret_cast<std::uintptr_t>(node->right);
  const std::uintptr_t takeRight = std::uintptr_t{0} - static_cast<std::uintptr_t>(value >= node->value);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): one of the two pointers, intact
  return reinterpret_cast<Node*>((left & ~takeRight) | (right & takeRight));
}

// Gathers small subtrees whole, breadth first, so that many of their nodes
// are in flight at once, each fetched by `Fetch`. A try on a larger subtree
// fails after reading kGatherLimit of its nodes. Failed tries are paid from a
// budget that grows with the nodes handled, so that shapes where most tries
// would fail, such as long chains, lose little to them.
template <void (*Fetch)(const Node*) noexcept>
class SubtreeGatherer {
 public:
  // The number of nodes gathered into nodes(); 0 when the subtree is too
  // large or the budget is spent.
  std::size_t gather(const Node* top) noexcept {
    // A node with one child starts no try: its child gets a turn next.
    if (budget_ < kGatherLimit || top->left == nullptr || top->right == nullptr) {
      return 0;
    }
    std::size_t tail = 0;
    queue_[tail++] = top;
    Fetch(top);
    for (std::size_t head = 0; head != tail; ++head) {
      for (const Node* child : {queue_[head]->left, queue_[head]->right}) {
        if (child != nullptr) {
          if (tail == kGatherLimit) {
            budget_ -= kGatherLimit;
            return 0;
          }
          Fetch(child);
          queue_[tail++] = child;
        }
      }
    }
    return tail;
  }
  const Node* const* nodes() const noexcept { return queue_; }
  void handled(std::size_t count) noexcept { budget_ += count * kGatherCredit; }

 private:
  const Node* queue_[kGatherLimit];
  std::size_t budget_ = kGatherLimit * kFailedTriesUpFront;
};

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
  char* const full = begin + kDumpBufferSize - kLongestLine;
  char* pos = begin;
  const auto drain = [&] {
    out.write(begin, pos - begin);
    pos = begin;
    if (!out) {
      error = lastError();
    }
  };

  // The walk itself would wait on one miss after another; each subtree small
  // enough is fetched whole, side by side, before the walk enters it.
  SubtreeGatherer<prefetchNode> gatherer;
  std::size_t fetchedBelow = kNone;  // pending depth at which that subtree was entered
  const Node* node = root;
  while (error == 0) {
    for (; node != nullptr; node = node->left) {
      if (pending.size() < fetchedBelow) {
        fetchedBelow = gatherer.gather(node) != 0 ? pending.size() : kNone;
      }
      pending.push_back(node);
    }
    if (pending.empty()) {
      break;
    }
    node = pending.back();
    pending.pop_back();
    gatherer.handled(1);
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
  if (!scattered) {
    notePathInsert(insertAlongPath(value));
    return;
  }
  if (--untilProbe > 1) {
    insertFromRoot(value);
    return;
  }
  // The first of the pair lays the path, the second measures against it.
  const std::size_t steps = insertAlongPath(value);
  if (untilProbe == 0) {
    scattered = steps > kShallowSteps;
    farInARow = 0;
    untilProbe = kProbeEvery;
  }
}

void fixedDupBST::notePathInsert(std::size_t stepsBelowPath) noexcept {
  farInARow = stepsBelowPath > kShallowSteps ? farInARow + 1 : 0;
  if (farInARow >= kFarInARow) {
    scattered = true;
    untilProbe = kProbeEvery;
  }
}

void fixedDupBST::insertFromRoot(std::int32_t value) {
  // The plain descent: on a tree that fits in the cache, the predicted
  // branch runs ahead better than anything cleverer.
  dupCount = 0;
  Node** link = &root;
  std::size_t depth = 0;
  for (; *link != nullptr; ++depth) {
    Node* node = *link;
    if (node->value == value && !node->deleted && ++dupCount == kLiveLimit) {
      return;
    }
    link = value >= node->value ? &node->right : &node->left;
  }
  *link = new Node{nullptr, nullptr, false, value};
  height = std::max(height, depth + 1);
  ++nodeCount;
}

std::size_t fixedDupBST::insertAlongPath(std::int32_t value) {
  dupCount = 0;
  if (path.empty()) {
    if (root == nullptr) {
      path.reserve(1);
      root = new Node{nullptr, nullptr, false, value};
      path.push_back({root, kMinValue, kMaxValue, 0});
      height = 1;
      nodeCount = 1;
      return 0;
    }
    path.push_back({root, kMinValue, kMaxValue, 0});
  }

  // The descent of `value` follows the path down to this entry; copies of
  // `value` above it were counted there if `value` is the entry's lo.
  const std::size_t resume = deepestEntryHolding(value);
  const auto stepsBelow = [&] { return path.size() - 1 - resume; };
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
    return stepsBelow();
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
  ++nodeCount;
  return stepsBelow();
}

void fixedDupBST::insert(const std::int32_t* first, const std::int32_t* last) {
  while (first != last) {
    if (scattered && nodeCount >= kLargeTree && untilProbe > 2) {
      // Scattered values in a large tree, up to the pair that probes.
      const std::size_t count = std::min(static_cast<std::size_t>(last - first), untilProbe - 2);
      untilProbe -= count;
      insertSideBySide(first, count);
      first += count;
    } else {
      insert(*first++);  // along the path, from the root, or a probe
    }
  }
}

void fixedDupBST::insertSideBySide(const std::int32_t* values, std::size_t count) {
  // Each lane walks one descent, read-only, a level per round, so that a node
  // is read a whole round after its prefetch and the misses of all lanes
  // overlap. A lane that reaches the bottom parks where it stopped and takes
  // the next value. Values are attached strictly in order, from where their
  // walk stopped, so no walk can meet a node of a value after its own.
  struct Lane {
    Descent at;
    std::int32_t value;
    std::size_t index;
  };
  Lane lanes[kLanes];
  Descent stopped[kWindow];
  bool walked[kWindow];
  std::size_t active = 0;
  std::size_t started = 0;
  std::size_t inserted = 0;
  const auto mayStart = [&] { return started != count && started - inserted < kWindow; };
  const auto start = [&](Lane& lane) {
    lane = {{root, 0, 1}, values[started], started};
    walked[started % kWindow] = false;
    ++started;
  };

  while (inserted != count) {
    for (; active < kLanes && mayStart(); ++active) {
      start(lanes[active]);
    }
    for (std::size_t j = 0; j < active;) {
      Lane& lane = lanes[j];
      Descent& at = lane.at;
      if (at.node->value == lane.value && !at.node->deleted) {
        ++at.live;
      }
      Node* next = childToward(at.node, lane.value);
      if (next != nullptr && at.live < kLiveLimit) {
        prefetchNode(next);
        at.node = next;
        ++at.depth;
        ++j;
        continue;
      }
      stopped[lane.index % kWindow] = at;
      walked[lane.index % kWindow] = true;
      if (mayStart()) {
        start(lane);
        ++j;
      } else {
        lane = lanes[--active];
      }
    }
    for (; inserted != started && walked[inserted % kWindow]; ++inserted) {
      insertBelow(values[inserted], stopped[inserted % kWindow]);
    }
  }
}

void fixedDupBST::insertBelow(std::int32_t value, Descent from) {
  std::int32_t live = from.live;
  Node* node = from.node;
  for (std::size_t depth = from.depth; live < kLiveLimit; ++depth) {
    Node* next = childToward(node, value);
    if (next == nullptr) {
      dupCount = live;
      (value >= node->value ? node->right : node->left) = new Node{nullptr, nullptr, false, value};
      height = std::max(height, depth + 1);
      ++nodeCount;
      return;
    }
    node = next;
    if (node->value == value && !node->deleted) {
      ++live;
    }
  }
  dupCount = live;
}

void fixedDupBST::deleteValue(std::int32_t value) noexcept {
  for (Node* node = root; node != nullptr; node = childToward(node, value)) {
    if (node->value == value && !node->deleted) {
      node->deleted = true;
      path.clear();  // its live counts may now be stale
      return;
    }
  }
}

int fixedDupBST::search(std::int32_t value) const noexcept {
  for (const Node* node = root; node != nullptr; node = childToward(node, value)) {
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

void fixedDupBST::releaseByRotation(Node* top) noexcept {
  // Rotating each left child up turns the tree into a right chain as it is
  // freed: no stack, whatever the height. A left subtree small enough is
  // gathered whole, its misses overlapping, and freed at once.
  SubtreeGatherer<prefetchForRelease> gatherer;
  while (top != nullptr) {
    Node* const left = top->left;
    if (left == nullptr) {
      Node* const right = top->right;
      delete top;
      gatherer.handled(1);
      top = right;
    } else if (const std::size_t count = gatherer.gather(left)) {
      for (std::size_t i = 0; i < count; ++i) {
        delete gatherer.nodes()[i];
      }
      gatherer.handled(count);
      top->left = nullptr;
    } else {
      top->left = left->right;
      left->right = top;
      top = left;
    }
  }
}
