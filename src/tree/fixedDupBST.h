// fixedDupBST: an unbalanced binary search tree of 32-bit integers that keeps
// at most three live copies of any value.
//
// A tree starts empty and only grows: insert() adds a node unless three live
// copies of its value are present, deleteValue() flags a copy, which then no
// longer counts (lazy deletion: the node stays, steers descents and is still
// dumped), and nothing is freed until the tree is destroyed, which frees
// every node. The tree's shape is the one that inserting the values in turn,
// each by one plain descent from the root, builds: equal values go right.
// Single-threaded: no operation may run while another changes the tree.
//
// Sources: fixedDupBST.cpp (the public operations), rule.h (the copy limit
// and the descent's step, shared by all), path_insert.cpp (single inserts),
// block_insert.cpp (the range insert), dump.cpp, release.cpp.
#ifndef FIXEDDUPBST_H
#define FIXEDDUPBST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One stored copy of a value. Smaller values lie to the left, equal and
// larger ones to the right, so every copy of a value lies on its descent.
struct Node {
  Node* left;
  Node* right;
  bool deleted;  // set by deleteValue, never cleared
  std::int32_t value;
};

class fixedDupBST {
 public:
  fixedDupBST() noexcept = default;
  ~fixedDupBST();
  fixedDupBST(const fixedDupBST&) = delete;
  fixedDupBST& operator=(const fixedDupBST&) = delete;

  // Adds a node holding `value` unless three live copies of it are present.
  // If the node cannot be allocated, std::bad_alloc leaves the tree as it was.
  void insert(std::int32_t value);

  // Same result as insert() on each value of [first, last) in turn, dupCount
  // included. A large range is sorted and split down the tree, and each part
  // that reaches an empty link is built there in one pass: it costs about a
  // sort, whatever the tree's shape. If a node cannot be allocated,
  // std::bad_alloc leaves the tree as it was before the call (a range of
  // more than 2^31 values is taken in parts of that size, each part all or
  // nothing).
  void insert(const std::int32_t* first, const std::int32_t* last);

  // The most bytes that insert(first, last) on `count` values allocates at
  // any moment beside the nodes it adds, for a caller that budgets memory.
  static std::size_t insertWorkspace(std::size_t count) noexcept;

  // Flags the earliest live copy of `value`, if there is one.
  void deleteValue(std::int32_t value) noexcept;

  // 1 when a live copy of `value` is present, else 0.
  int search(std::int32_t value) const noexcept;

  // Creates or empties `fileName` and writes every node's value to it, in
  // ascending order, one per line; flagged nodes are written too. Returns
  // false, with errno telling why, unless every line reached the file; a
  // name that holds a NUL byte names no file (EINVAL, no file touched).
  // std::bad_alloc is thrown, if at all, before the file is touched. The
  // file is opened and written as any other: a FIFO waits for its reader,
  // and a write into a pipe whose reader has gone raises SIGPIPE, which the
  // caller ignores to get false with EPIPE instead.
  [[nodiscard]] bool dumpTree(std::string fileName) const;  // NOLINT(performance-unnecessary-value-param)

  // Read-only view of the nodes, for tests and tools.
  const Node* getRoot() const noexcept { return root; }
  // Live copies of its value that the latest insert found (at most 3).
  std::int32_t getDupCount() const noexcept { return dupCount; }
  // Nodes in the tree, flagged ones included.
  std::size_t size() const noexcept { return nodeCount; }

 private:
  // The remembered path (path_insert.cpp): the descent of a recent single
  // insert (the latest that parted near the path's end or went deep), one
  // entry per level, each with the values [lo, hi] whose descent passes
  // through its node and the live copies of lo above it. The intervals are
  // nested, so the next insert finds where its own descent leaves the path
  // by a search over it (or walks from the root, on a path no taller than a
  // balanced tree's), and values that come in order skip the walk from the
  // root. Only the deepest levels are kept, so that a tall tree costs the
  // path no more than a window's worth of entries.
  struct PathEntry {
    Node* node;
    std::int32_t lo;
    std::int32_t hi;
    std::int32_t liveLoAbove;

    // The entry one level down, on the given side of `node`: a right turn
    // raises lo to its value, counting it if it is a live copy of lo; a left
    // turn lowers hi below it.
    PathEntry below(bool right) const noexcept;
  };
  // The entry whose node the descent of `value` walks on from.
  std::size_t entryToDescendFrom(std::int32_t value) const noexcept;
  // Keeps the deepest levels only, when the path is full.
  void dropPathTop() noexcept;
  // Inserts `value` from where its descent leaves the path. The node, if
  // one is linked, is `spare` when given, else a new one; returns whether
  // `spare` was used.
  bool insertAlongPath(std::int32_t value, Node* spare);
  // The same with the path laid afresh from the root.
  bool insertFromRoot(std::int32_t value, Node* spare);
  // The end of an insert whose descent found room below `node`, `levels`
  // below the path's entry `resume`, with `live` copies on its way: moves
  // the path if it follows, then links the node. Out of line, so that a
  // refused insert, and the descent itself, run without its frame.
  bool linkBelow(std::int32_t value, Node* spare, std::size_t resume, Node* node, std::size_t levels,
                 std::int32_t live);
  // Moves the path down the descent of `value` from its entry `resume` to
  // `node`, with room left for the entry of the node to be linked there.
  void layPathDown(std::int32_t value, std::size_t resume, const Node* node) noexcept;
  // Ranges shorter than this go value by value along the path. Measured on
  // a large random tree, blocks of 16 cost as much as inserting each value,
  // and blocks of 256 a quarter less; on a tall chain even a block of 4
  // costs half as much.
  static constexpr std::size_t kShortRange = 16;
  // A short range, value by value along the path, all or nothing.
  void insertEachAlongPath(const std::int32_t* first, std::size_t count);

  // The block insert (block_insert.cpp): 0 < count <= 2^31.
  void insertBlock(const std::int32_t* first, std::size_t count);

  Node* root = nullptr;
  std::int32_t dupCount = 0;
  std::vector<PathEntry> path;   // empty when it has to be laid from the root
  std::size_t pathTopDepth = 0;  // depth of path.front()'s node; the root's is 0
  std::size_t height = 0;        // at least the nodes on the longest root-to-leaf path
  std::size_t nodeCount = 0;
};

#endif  // FIXEDDUPBST_H
