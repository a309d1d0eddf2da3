// fixedDupBST: an unbalanced binary search tree of 32-bit integers that keeps
// at most three live copies of any value.
//
// A tree starts empty and only grows: insert() adds a node unless three live
// copies of its value are present, deleteValue() flags a copy, which then no
// longer counts (lazy deletion: the node stays, steers descents and is still
// dumped), and nothing is freed until the tree is destroyed, which frees
// every node. The tree's shape is the one that inserting the values in turn,
// each by one plain descent from the root, builds: equal values go right.
// A tree can be moved and swapped, never copied. Single-threaded: no
// operation may run while another changes the tree.
//
// Sources: fixedDupBST.cpp (the public operations), rule.h (the copy limit
// and the descent's step, shared by all), single_insert.cpp,
// block_insert.cpp (the range insert), dump.cpp, release.cpp.
#ifndef FIXEDDUPBST_H
#define FIXEDDUPBST_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class fixedDupBST {
 public:
  // One stored copy of a value. Smaller values lie to the left, equal and
  // larger ones to the right, so every copy of a value lies on its descent.
  struct Node {
    Node* left;
    Node* right;
    bool deleted;  // set by deleteValue, never cleared
    std::int32_t value;
  };

  // A read-only view of one node, or of none (a null link): it converts to
  // false then, and nothing else may be asked of it. Valid while the tree
  // that gave it lives and is not moved from.
  class NodeView {
   public:
    constexpr NodeView() noexcept = default;
    explicit operator bool() const noexcept { return node != nullptr; }
    std::int32_t value() const noexcept { return node->value; }
    bool deleted() const noexcept { return node->deleted; }
    NodeView left() const noexcept { return NodeView(node->left); }
    NodeView right() const noexcept { return NodeView(node->right); }
    // The same node, or both empty.
    friend bool operator==(NodeView a, NodeView b) noexcept { return a.node == b.node; }
    friend bool operator!=(NodeView a, NodeView b) noexcept { return a.node != b.node; }

   private:
    friend class fixedDupBST;
    constexpr explicit NodeView(const Node* at) noexcept : node(at) {}
    const Node* node = nullptr;
  };

  fixedDupBST() noexcept = default;
  ~fixedDupBST();
  fixedDupBST(const fixedDupBST&) = delete;
  fixedDupBST& operator=(const fixedDupBST&) = delete;
  // The source is left empty, as a new tree.
  fixedDupBST(fixedDupBST&& other) noexcept : state(std::exchange(other.state, State{})) {}
  // Frees the nodes this tree held; the source is left empty. Moving a tree
  // into itself leaves it as it was.
  fixedDupBST& operator=(fixedDupBST&& other) noexcept {
    fixedDupBST(std::move(other)).swap(*this);
    return *this;
  }
  void swap(fixedDupBST& other) noexcept { std::swap(state, other.state); }
  friend void swap(fixedDupBST& a, fixedDupBST& b) noexcept { a.swap(b); }

  // Adds a node holding `value` unless three live copies of it are present.
  // If the node cannot be allocated, std::bad_alloc leaves the tree as it was.
  void insert(std::int32_t value);

  // Same result as insert() on each value of [first, last) in turn, dupCount
  // included, at about the cost of sorting the values, whatever the tree's
  // shape. The values must convert to std::int32_t without narrowing: a
  // wider or floating type is refused at compile time. A range of
  // std::int32_t in contiguous memory (a pointer or a std::vector's
  // iterator) is read in place; any other is first copied into a vector of
  // its own, 4 bytes a value. If memory runs out (std::bad_alloc), or an
  // iterator or a conversion throws, the tree is as it was before the call;
  // a range of more than 2^31 values is taken in parts of that size, each
  // part all or nothing. A random-access range with last before first throws
  // std::invalid_argument and changes nothing.
  template <typename InputIt>
  void insert(InputIt first, InputIt last) {
    using Value = typename std::iterator_traits<InputIt>::value_type;
    static_assert(convertsWithoutNarrowing<Value>::value,
                  "insert(first, last) takes values that convert to std::int32_t without narrowing: "
                  "a wider or floating value could be cut silently");
    using Category = typename std::iterator_traits<InputIt>::iterator_category;
    if constexpr (std::is_base_of_v<std::random_access_iterator_tag, Category>) {
      if (last < first) {
        throw std::invalid_argument("fixedDupBST::insert: last is before first");
      }
    }
    if constexpr (isContiguousInt32<InputIt>) {
      if (first != last) {
        const std::int32_t* const begin = &*first;
        insertContiguous(begin, begin + (last - first));
      }
    } else {
      std::vector<std::int32_t> values;
      if constexpr (std::is_base_of_v<std::forward_iterator_tag, Category>) {
        values.reserve(static_cast<std::size_t>(std::distance(first, last)));
      }
      for (; first != last; ++first) {
        values.push_back(*first);
      }
      insertContiguous(values.data(), values.data() + values.size());
    }
  }
  void insert(std::initializer_list<std::int32_t> values) { insertContiguous(values.begin(), values.end()); }

  // The most bytes that insert(first, last) on `count` contiguous values
  // allocates at any moment beside the nodes it adds, for a caller that
  // budgets memory; the largest std::size_t where the true figure is larger.
  static constexpr std::size_t insertWorkspace(std::size_t count) noexcept {
    constexpr std::size_t kMost = static_cast<std::size_t>(-1);
    return count > (kMost - kWorkspaceFixed) / kWorkspacePerValue
               ? kMost
               : count * kWorkspacePerValue + kWorkspaceFixed;
  }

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

  // A read-only view of the root; empty while the tree is.
  NodeView getRoot() const noexcept { return NodeView(state.root); }
  // Live copies of its value that the latest insert found (at most 3).
  std::int32_t getDupCount() const noexcept { return state.dupCount; }
  // Nodes in the tree, flagged ones included.
  std::size_t size() const noexcept { return state.nodeCount; }
  bool empty() const noexcept { return state.root == nullptr; }
  // Nodes on the longest path from the root down, the root included: 0 for
  // an empty tree, size() for a chain.
  std::size_t height() const noexcept { return state.height; }

 private:
  // Whether V converts to std::int32_t without narrowing.
  template <typename V, typename = void>
  struct convertsWithoutNarrowing : std::false_type {};
  template <typename V>
  struct convertsWithoutNarrowing<V, std::void_t<decltype(std::int32_t{std::declval<V>()})>>
      : std::true_type {};
  template <typename It>
  static constexpr bool isContiguousInt32 =
      std::is_same_v<It, std::int32_t*> || std::is_same_v<It, const std::int32_t*> ||
      std::is_same_v<It, std::vector<std::int32_t>::iterator> ||
      std::is_same_v<It, std::vector<std::int32_t>::const_iterator>;

  // insertWorkspace's terms, which block_insert.cpp checks against what it
  // allocates: two 8-byte entries a value, and the sort's counts and the
  // walk's waiting spans.
  static constexpr std::size_t kWorkspacePerValue = 16;
  static constexpr std::size_t kWorkspaceFixed = std::size_t{72} << 10;

  // The range insert (block_insert.cpp), for any count.
  void insertContiguous(const std::int32_t* first, const std::int32_t* last);
  // One block of it: 0 < count <= 2^31.
  void insertBlock(const std::int32_t* first, std::size_t count);
  // The block's walk down the tree and the build of its parts.
  struct BlockWalk;

  // What a descent knows where it has come to: the values [lo, hi] whose
  // descent comes there too, the live copies of lo above it (the only
  // copies above it that such a value can have), and the nodes above it.
  // The single insert's cursors and the block's walk both keep it, and
  // turnRight and turnLeft are the one rule that takes it a level down.
  struct Descent {
    std::int32_t lo;
    std::int32_t hi;
    std::int32_t liveLoAbove;
    std::size_t depth;

    static constexpr Descent fromRoot() noexcept { return {INT32_MIN, INT32_MAX, 0, 0}; }
    bool holds(std::int32_t value) const noexcept { return lo <= value && value <= hi; }
    // The live copies above of a value that it holds.
    std::int32_t liveAbove(std::int32_t value) const noexcept { return value == lo ? liveLoAbove : 0; }
    // Past `at` on its right: its value is the new lo, and its copies carry
    // on when it held the old lo too.
    Descent turnRight(const Node& at) const noexcept {
      return {at.value, hi, liveAbove(at.value) + (at.deleted ? 0 : 1), depth + 1};
    }
    // Past `at` on its left, which only a value below at.value takes: no
    // underflow.
    Descent turnLeft(const Node& at) const noexcept { return {lo, at.value - 1, liveLoAbove, depth + 1}; }
  };

  // Where a single insert may resume its descent (single_insert.cpp): a
  // node it linked, and what the descent knew on reaching it. The bounds
  // are facts about the node's ancestors, which never change once it is
  // linked, and deleteValue keeps the count exact.
  struct Cursor {
    Node* node;  // none: an empty range that holds no value
    Descent at;
  };
  // The latest first: up to that many sequences of values in order, mixed,
  // each follow a cursor of their own.
  static constexpr std::size_t kCursors = 8;
  using Cursors = std::array<Cursor, kCursors>;
  static constexpr Cursors noCursors() noexcept {
    Cursors none{};
    for (Cursor& cursor : none) {
      cursor = {nullptr, {1, 0, 0, 0}};
    }
    return none;
  }

  // The whole state, moved and swapped whole, so that no member can be
  // forgotten.
  struct State {
    Node* root = nullptr;
    std::int32_t dupCount = 0;
    Cursors cursors = noCursors();
    std::size_t height = 0;  // the nodes on the longest root-to-leaf path
    std::size_t nodeCount = 0;
  };
  State state;

  template <bool Traced>
  static std::int32_t descend(Cursor& at, std::int32_t value) noexcept;

  // What an insert added, noted in one place: its nodes, the depth of the
  // deepest of them (the root's is 1) and the dupCount it found.
  void commit(std::size_t nodes, std::size_t deepest, std::int32_t found) noexcept {
    state.nodeCount += nodes;
    state.height = state.height < deepest ? deepest : state.height;
    state.dupCount = found;
  }
};

#endif  // FIXEDDUPBST_H
