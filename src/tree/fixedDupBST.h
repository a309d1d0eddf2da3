// An unbalanced binary search tree of 32-bit integers that keeps at most
// three live copies of any value. Deletion is lazy: a deleted copy stays in
// the tree, flagged, and is still written by the dump.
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

  // Same result as insert() on each value of [first, last) in order, but
  // faster on large trees: when the values are scattered, the descents of
  // dozens of them are walked side by side, so that their cache misses
  // overlap.
  void insert(const std::int32_t* first, const std::int32_t* last);

  // Flags the earliest live copy of `value`, if there is one.
  void deleteValue(std::int32_t value) noexcept;

  // 1 when a live copy of `value` is present, else 0.
  int search(std::int32_t value) const noexcept;

  // Creates or empties `fileName` and writes every node's value to it, in
  // ascending order, one per line; flagged nodes are written too. Returns
  // false, with errno telling why, unless every line reached the file.
  // std::bad_alloc is thrown, if at all, before the file is touched.
  [[nodiscard]] bool dumpTree(std::string fileName) const;  // NOLINT(performance-unnecessary-value-param)

  // Read-only view of the nodes, for tests and tools.
  const Node* getRoot() const noexcept { return root; }
  // Live copies of its value that the latest insert found (at most 3).
  std::int32_t getDupCount() const noexcept { return dupCount; }
  // Nodes in the tree, flagged ones included.
  std::size_t size() const noexcept { return nodeCount; }

 private:
  // One step of the latest insert's descent: the node reached, the values
  // [lo, hi] whose descent passes through it, and how many live copies of lo
  // lie above it. The intervals are nested, so a later insert can find where
  // its own descent leaves this one by a search over the path.
  struct PathEntry {
    Node* node;
    std::int32_t lo;
    std::int32_t hi;
    std::int32_t liveLoAbove;
  };

  // Where a read-only descent stopped: the deepest node reached (already
  // counted), the live copies met down to it, and its depth from the root.
  struct Descent {
    Node* node;
    std::int32_t live;
    std::size_t depth;
  };

  std::size_t deepestEntryHolding(std::int32_t value) const noexcept;
  // Inserts along the remembered path and keeps it; returns how many levels
  // the descent went below the point where it left the path.
  std::size_t insertAlongPath(std::int32_t value);
  void insertFromRoot(std::int32_t value);
  void notePathInsert(std::size_t stepsBelowPath) noexcept;
  // Inserts scattered values into a large tree, their descents walked side
  // by side.
  void insertSideBySide(const std::int32_t* values, std::size_t count);
  void insertBelow(std::int32_t value, Descent from);
  static void releaseByRotation(Node* top) noexcept;

  Node* root = nullptr;
  std::int32_t dupCount = 0;
  std::vector<PathEntry> path;  // empty when it has to be rebuilt from the root
  std::size_t height = 0;       // nodes on the longest root-to-leaf path
  std::size_t nodeCount = 0;

  // Which way inserts go. Values that part from the remembered path near its
  // end (sorted input, say) go along it; scattered ones gain nothing from it
  // and go from the root, side by side on large trees. While scattered, a
  // pair of inserts along the path now and then tells whether that changed.
  bool scattered = false;
  std::size_t farInARow = 0;   // path inserts in a row that parted far above its end
  std::size_t untilProbe = 0;  // inserts left before the next pair along the path
};

#endif  // FIXEDDUPBST_H
