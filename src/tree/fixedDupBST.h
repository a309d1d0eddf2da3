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
// Its values read back in order, flagged copies included, as a forward
// range (begin(), end()) or through dumpTree, to a file or a stream.
//
// Costs, on any order of inserts: a single operation (insert, deleteValue,
// search, count, contains) visits a number of nodes logarithmic in size(),
// plus fewer than 100: it starts at the deepest checkpoint on the value's
// way, one of the nodes that a tree deep for its size keeps in an index
// (found in logarithmic time), or at the node the latest insert below that
// checkpoint linked, else at the root of a tree that is not deep for its
// size. The tree's shape is still the plain descent's, unbalanced. A range insert costs
// about a sort of its values. Nodes take sizeof(Node) bytes each, made in
// slabs of up to 8192 (at most that many nodes' room unused); beside them
// the tree holds at most indexBytes(size()) bytes.
//
// Sources: fixedDupBST.cpp (the lookups), rule.h (the copy limit and the
// descent's step, shared by all), descent.h and index.cpp (where a descent
// starts), single_insert.cpp, block_insert.cpp and block_sort.cpp (the
// range insert), iterate.cpp, dump.cpp, nodes.cpp.
#ifndef FIXEDDUPBST_H
#define FIXEDDUPBST_H

// An #error would let the compiler go on into the includer's code, with an
// error at every use of the tree; a missing file stops it on this line.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#include "fixedDupBST.h needs C++17 or later (-std=c++17)"
#endif

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <iterator>
#include <limits>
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
    bool deleted;     // set by deleteValue, never cleared
    bool checkpoint;  // the tree's own: whether its index keeps a checkpoint here
    // The tree's own: how many links down the left chain from here each go
    // to the node one before in memory, as a range insert makes a chain
    // (0 when none is known). Links never change once set, so it stays true.
    std::uint16_t leftRun;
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

 private:
  // Any type but std::int32_t itself, for the single-value calls below,
  // which take it only if it converts without narrowing: enums and classes
  // too, which would otherwise reach the std::int32_t overload by an
  // ordinary conversion and be cut.
  template <typename V>
  using IfOtherType = std::enable_if_t<!std::is_same_v<V, std::int32_t>, int>;

 public:
  // Walks the nodes in ascending order, as dumpTree writes them: copies of
  // a value stand next to each other, earliest first, flagged ones
  // included (deleted() tells which). A forward iterator: the nodes know
  // their children, not their parent, so a step back would cost a walk
  // from the root. Its pending ancestors are kept as a stack of frames that
  // its copies share, each frame held by the copies and frames above it: a
  // copy costs a count on its top frame whatever the tree's height, and
  // nothing when it holds no frame (on the root's rightmost path, where no
  // ancestor is pending), and each copy steps on its own in constant time
  // amortized, as a list's iterator would, however the copies are stepped
  // (std::search, std::lower_bound, ...). A frame holds a run of pending
  // nodes that lie one after another in memory, so a left chain that a
  // range insert made (reversed input, the upper half of a zigzag) takes a
  // frame for each slab's share of it (up to 8192 nodes), not one a node,
  // and the way down it, by begin() or a step, reads a few nodes a slab,
  // not one a level: each node tells how far the chain goes on in memory.
  // begin() makes room for height() frames and may throw std::bad_alloc;
  // the room stays with the iterator that steps on from it, and with every
  // copy while it holds a frame, so a walk by one iterator allocates
  // nothing after begin(). A step throws std::bad_alloc only when the
  // copies together hold more frames than that and no more room can be
  // made, or when a copy made while its source held no frame must push
  // frames: it has no room, and makes a stack of its own, which grows as a
  // vector does (2 allocations, and one more each time its frames double).
  // Either way it leaves the iterator where it was.
  // Valid while the tree lives and is not changed: insert, deleteValue, a
  // move from the tree, a move into it and swap invalidate every iterator
  // and its value references. Copies of one iterator share their frames:
  // use them on one thread.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::int32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::int32_t*;
    using reference = const std::int32_t&;

    // The end of any tree's walk.
    const_iterator() noexcept = default;
    // A copy holds the other's top frame, if it has one, and nothing else:
    // one count, and none for a copy of an iterator that holds no frame.
    const_iterator(const const_iterator& other) noexcept
        : node(other.node), top(other.top), pending(other.pending) {
      if (top != kNoFrame) {
        walk = other.walk;
        std::size_t& holders = walk->frames[top].holders;
        alreadyHeld(holders);
        ++holders;
      }
    }
    const_iterator(const_iterator&& other) noexcept
        : node(std::exchange(other.node, nullptr)),
          walk(std::exchange(other.walk, nullptr)),
          top(std::exchange(other.top, kNoFrame)),
          pending(std::exchange(other.pending, 0)) {}
    const_iterator& operator=(const const_iterator& other) noexcept {
      // Copies that hold the same frame, as an algorithm's copies along a
      // chain do, trade only their place.
      if (top != other.top || walk != other.walk) {
        const_iterator(other).swapWith(*this);
      }
      node = other.node;
      pending = other.pending;
      return *this;
    }
    const_iterator& operator=(const_iterator&& other) noexcept {
      swapWith(other);
      return *this;
    }
    ~const_iterator() {
      if (top != kNoFrame) {
        // Only the frame's last holder has more to do.
        if (Frame& held = walk->frames[top]; --held.holders == 0) {
          letGo(walk, &held);
        }
      } else if (walk != nullptr) {
        letGo(walk, nullptr);
      }
    }
    reference operator*() const noexcept { return node->value; }
    pointer operator->() const noexcept { return &node->value; }
    // Whether this copy of the value is flagged by deleteValue.
    bool deleted() const noexcept { return node->deleted; }

    const_iterator& operator++() {
      // Down a right child with no left one, as along a chain of values in
      // order, no frame changes; nor up to a node of the top frame's run
      // other than its last, as up a left chain; nor down a right child
      // whose left child has none, when the right child lies just before
      // the run's next node to come and so joins the run, as down a zigzag.
      // The other steps take the iterator by value, so that its address
      // never goes out and an algorithm's copies can stay in registers. On
      // a throw it is left as it was.
      if (const Node* next = node->right; next == node + 1 && next->left == nullptr) {
        // The right child that a range insert made next in memory, as
        // along a chain of values in order: taken by its address, which
        // the step needs no load for, so the next step need not wait for
        // this one's link.
        node = node + 1;
      } else if (next != nullptr && next->left == nullptr) {
        node = next;
      } else if (next == nullptr && pending > 1) {
        --pending;
        node = walk->frames[top].last - pending;
      } else if (next != nullptr && pending != 0 && next->left->left == nullptr &&
                 justBefore(next, walk->frames[top].last - (pending - 1))) {
        ++pending;
        node = next->left;
      } else {
        moveTo(stepFrom(node, walk, topFrame(), pending));
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before(*this);
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
      return a.node == b.node;
    }
    friend bool operator!=(const const_iterator& a, const const_iterator& b) noexcept {
      return a.node != b.node;
    }

   private:
    friend class fixedDupBST;
    // Pending nodes, held by the copies whose top it is and by the frame
    // above it: a run of nodes that lie one after another in memory, up to
    // `last`, each to come after the one before it. A range insert makes a
    // left chain's nodes in order, lowest first, so a frame holds a slab's
    // share of such a chain, not a node. Each copy that holds it, and the
    // frame above it, counts how many of the run's nodes it has still to
    // come, the last ones; so copies can go past its nodes, or take nodes
    // before them into it, each on its own, and the frame never changes.
    struct Frame {
      const Node* last;
      std::size_t below;  // kNoFrame at the bottom, or the next free frame
      std::size_t holders;
      std::uint32_t belowPending;  // the frame below's nodes still to come
    };
    // The stack that copies share: kept by the frames in use and by the
    // copies that hold no frame but keep its room (`owners`); the rest of
    // it is in iterate.cpp.
    struct Shared {
      std::size_t owners;
      Frame* frames;
    };
    struct Walk;
    // The source of a copy holds its frame: said so that the compiler can
    // cancel a copy made and dropped within one inlined stretch, as the
    // standard algorithms' predicates take theirs, count and branch alike.
    static void alreadyHeld(std::size_t holders) noexcept {
#if defined(NDEBUG) && (defined(__GNUC__) || defined(__clang__))
      if (holders == 0) {
        __builtin_unreachable();
      }
#elif defined(NDEBUG) && defined(_MSC_VER)
      __assume(holders != 0);
#else
      assert(holders != 0 && "the source of a copy holds its frame");
      (void)holders;
#endif
    }
    static constexpr std::size_t kNoFrame = static_cast<std::size_t>(-1);
    void swapWith(const_iterator& other) noexcept {
      std::swap(node, other.node);
      std::swap(walk, other.walk);
      std::swap(top, other.top);
      std::swap(pending, other.pending);
    }
    struct Place {
      const Node* node;
      Shared* walk;
      std::size_t top;
      std::uint32_t pending;
    };
    void moveTo(const Place& place) noexcept {
      node = place.node;
      walk = place.walk;
      top = place.top;
      pending = place.pending;
    }
    const Frame* topFrame() const noexcept { return top != kNoFrame ? &walk->frames[top] : nullptr; }
    // iterate.cpp, for an iterator whose top frame is `held` (null for
    // none), with `pending` of its nodes still to come: the step from
    // `node`; and `held`, whose last holder has gone, freed, or with none a
    // hold on `walk` itself let go of. A frame is passed by its address, so
    // that no exported name holds a std::size_t.
    static Place stepFrom(const Node* node, Shared* walk, const Frame* held, std::uint32_t pending);
    static void letGo(Shared* walk, const Frame* held) noexcept;

    const Node* node = nullptr;  // none at the end
    Shared* walk = nullptr;      // the frames that its copies share
    std::size_t top = kNoFrame;  // the frame of the nearest node still to come
    std::uint32_t pending = 0;   // the top frame's nodes still to come
  };
  // The values are read-only: changing one would break the order.
  using iterator = const_iterator;
  using value_type = std::int32_t;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = const std::int32_t&;
  using const_reference = const std::int32_t&;

  // The first node in order. std::bad_alloc if the walk's stack cannot be
  // made.
  const_iterator begin() const;
  const_iterator end() const noexcept { return {}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const noexcept { return {}; }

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
  // If the node cannot be allocated, std::bad_alloc leaves the tree as it
  // was. Visits O(log size()) nodes; now and then it also makes the index
  // (once, in one walk of the tree, when the tree first becomes deep for its
  // size) or a checkpoint. If memory for those runs out, the insert still
  // succeeds and the tree goes on without an index, each descent from the
  // root, until it has twice the nodes.
  void insert(std::int32_t value);
  // Every call that takes values takes a type exactly when std::int32_t{v}
  // accepts it, that is when it converts without narrowing: short, char,
  // bool, an enum whose values all fit, a class that converts to int. Any
  // other is refused at compile time with the reason: an unsigned type of
  // 32 bits or more (the sign), a wider one (std::int64_t; long where it has
  // 64 bits), a floating one, a scoped enum (which converts only by a cast)
  // or a type that does not convert.
  template <typename V, IfOtherType<V> = 0>
  void insert(V value) {
    insert(exactly<V>(value));
  }

  // Same result as insert() on each value of [first, last) in turn, dupCount
  // included, at about the cost of sorting the values, whatever the tree's
  // shape. Its value type is taken or refused as by insert(V) above. A
  // range of std::int32_t in contiguous memory (a pointer or a std::vector's
  // iterator) is read in place; any other is first copied into a vector of
  // its own, 4 bytes a value. If memory runs out (std::bad_alloc), or an
  // iterator or a conversion throws, the tree is as it was before the call;
  // a range of more than 2^31 values is taken in parts of that size, each
  // part all or nothing. A random-access range with last before first throws
  // std::invalid_argument and changes nothing. The checkpoints that its new
  // nodes call for are made after them, in one walk of the new nodes; if
  // memory for those runs out, the tree goes on without an index, as after
  // a single insert.
  template <typename InputIt>
  void insert(InputIt first, InputIt last) {
    if constexpr (checkedRange<InputIt>()) {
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
          values.push_back(exactly<typename std::iterator_traits<InputIt>::value_type>(*first));
        }
        insertContiguous(values.data(), values.data() + values.size());
      }
    }
  }
  void insert(std::initializer_list<std::int32_t> values) { insertContiguous(values.begin(), values.end()); }

  // The most bytes that insert(first, last) on `count` contiguous values
  // allocates at any moment beside the nodes it adds, for a caller that
  // budgets memory; the largest std::size_t where the true figure is larger.
  static constexpr std::size_t insertWorkspace(std::size_t count) noexcept {
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
    return count > (kMost - kWorkspaceFixed) / kWorkspacePerValue
               ? kMost
               : count * kWorkspacePerValue + kWorkspaceFixed;
  }

  // The most bytes that a tree of `nodes` nodes holds beside them at any
  // moment, and beside what a range insert allocates while it runs (see
  // insertWorkspace): the index of checkpoints from which single operations
  // start, which only a tree deep for its size has, at most one checkpoint
  // for each 32 nodes. The largest std::size_t where the true figure is
  // larger.
  static constexpr std::size_t indexBytes(std::size_t nodes) noexcept {
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
    const std::size_t checkpoints = nodes / kIndexNodesPerCheckpoint;
    return checkpoints > (kMost - kIndexFixed) / kIndexBytesPerCheckpoint
               ? kMost
               : checkpoints * kIndexBytesPerCheckpoint + kIndexFixed;
  }

  // The bytes the tree holds beside its nodes now, its index's, at most
  // indexBytes(size()): 0 while it has none, as a tree of values in random
  // order never has. For a caller that budgets memory by what is held.
  std::size_t indexHeld() const noexcept;

  // Flags the earliest live copy of `value`, if there is one. Visits
  // O(log size()) nodes and allocates nothing.
  void deleteValue(std::int32_t value) noexcept;
  template <typename V, IfOtherType<V> = 0>
  void deleteValue(V value) noexcept(convertsWithoutThrowing<V>()) {
    deleteValue(exactly<V>(value));
  }

  // 1 when a live copy of `value` is present, else 0. Visits O(log size())
  // nodes of the value's way and allocates nothing, as count and contains.
  int search(std::int32_t value) const noexcept;
  template <typename V, IfOtherType<V> = 0>
  int search(V value) const noexcept(convertsWithoutThrowing<V>()) {
    return search(exactly<V>(value));
  }

  // The live copies of `value`, 0 to 3, counted on its one descent.
  std::size_t count(std::int32_t value) const noexcept;
  template <typename V, IfOtherType<V> = 0>
  std::size_t count(V value) const noexcept(convertsWithoutThrowing<V>()) {
    return count(exactly<V>(value));
  }
  // Whether a live copy of `value` is present.
  bool contains(std::int32_t value) const noexcept { return search(value) != 0; }
  template <typename V, IfOtherType<V> = 0>
  bool contains(V value) const noexcept(convertsWithoutThrowing<V>()) {
    return contains(exactly<V>(value));
  }

  // Creates or empties `fileName` and writes every node's value to it, in
  // ascending order, one per line; flagged nodes are written too. Returns
  // false, with errno telling why, unless every line reached the file; a
  // name that holds a NUL byte names no file (EINVAL, no file touched).
  // std::bad_alloc is thrown, if at all, before the file is touched. The
  // file is opened and written as any other: a FIFO waits for its reader,
  // and a write into a pipe whose reader has gone raises SIGPIPE, which the
  // caller ignores to get false with EPIPE instead.
  [[nodiscard]] bool dumpTree(std::string fileName) const;  // NOLINT(performance-unnecessary-value-param)
  // Writes the same bytes to `out` and returns it, unflushed: a stream that
  // buffers (std::cout, a std::ofstream) may report a failed write only
  // when it is flushed, so out.flush() tells whether every line went. The
  // lines go out in chunks; a chunk that the stream does not take sets its
  // badbit, as any failed write does, and no line after it is written.
  // Exceptions: std::bad_alloc, if the dump cannot allocate, before anything
  // is written; std::ios_base::failure, if exceptions() asks for badbit, at
  // a failed write; and what the stream's buffer throws while it writes
  // (std::bad_alloc from a std::ostringstream that cannot grow, say), which
  // sets badbit and is thrown on only if exceptions() asks for badbit, as
  // the standard streams do. A stream that is not good() is written
  // nothing and gets failbit (std::ios_base::failure if exceptions() asks
  // for failbit).
  std::ostream& dumpTree(std::ostream& out) const;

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
  // Whether To{v} accepts a V: a conversion without narrowing.
  template <typename To, typename V, typename = void>
  struct listInitializes : std::false_type {};
  template <typename To, typename V>
  struct listInitializes<To, V, std::void_t<decltype(To{std::declval<V&>()})>> : std::true_type {};
  template <typename It, typename = void>
  struct isIterator : std::false_type {};
  template <typename It>
  struct isIterator<It, std::void_t<typename std::iterator_traits<It>::iterator_category>> : std::true_type {
  };

  // Why a V is refused; the widest types that take it tell which reason
  // holds, for a class by what it converts to.
  enum class Refusal { kNone, kNoConversion, kScopedEnum, kFloating, kUnsigned, kWider, kNarrower };
  template <typename V>
  static constexpr Refusal refusalOf() noexcept {
    if constexpr (listInitializes<std::int32_t, V>::value) {
      return Refusal::kNone;
    } else if constexpr (std::is_enum_v<V> && !std::is_convertible_v<V, int>) {
      return Refusal::kScopedEnum;
    } else if constexpr (!std::is_convertible_v<V, std::int32_t>) {
      return Refusal::kNoConversion;
    } else if constexpr (listInitializes<long double, V>::value) {
      return Refusal::kFloating;
    } else if constexpr (listInitializes<std::uintmax_t, V>::value) {
      return Refusal::kUnsigned;
    } else if constexpr (listInitializes<std::intmax_t, V>::value) {
      return Refusal::kWider;
    } else {
      return Refusal::kNarrower;
    }
  }
  // Refuses a V with the one message that says why; true if it is taken.
  template <typename V>
  static constexpr bool checkedValueType() noexcept {
    constexpr Refusal why = refusalOf<V>();
    static_assert(why != Refusal::kScopedEnum,
                  "fixedDupBST takes values that convert to std::int32_t without narrowing: "
                  "a scoped enum converts only by a cast, static_cast<std::int32_t>(v) where its values fit");
    static_assert(why != Refusal::kNoConversion,
                  "fixedDupBST takes values that convert to std::int32_t without narrowing: "
                  "this type does not convert to std::int32_t");
    static_assert(why != Refusal::kFloating,
                  "fixedDupBST takes values that convert to std::int32_t without narrowing: "
                  "a floating value would lose its fraction or be cut");
    static_assert(why != Refusal::kUnsigned,
                  "fixedDupBST takes values that convert to std::int32_t without narrowing: "
                  "this unsigned type has values above INT32_MAX, which would change sign or be cut");
    static_assert(why != Refusal::kWider,
                  "fixedDupBST takes values that convert to std::int32_t without narrowing: "
                  "this type is wider than 32 bits, and its values beyond them would be cut");
    static_assert(why != Refusal::kNarrower,
                  "fixedDupBST takes values that convert to std::int32_t without narrowing: "
                  "not every value of this type fits in std::int32_t");
    return why == Refusal::kNone;
  }
  // Refuses what is no pair of iterators, or whose values are refused, with
  // one message; true if the range is taken.
  template <typename It>
  static constexpr bool checkedRange() noexcept {
    static_assert(isIterator<It>::value,
                  "insert(first, last) takes two iterators: to insert two values, use insert({a, b})");
    if constexpr (isIterator<It>::value) {
      return checkedValueType<typename std::iterator_traits<It>::value_type>();
    } else {
      return false;
    }
  }
  template <typename V>
  static constexpr bool convertsWithoutThrowing() noexcept {
    if constexpr (listInitializes<std::int32_t, V>::value) {
      return noexcept(std::int32_t{std::declval<V&>()});
    } else {
      return true;  // refused anyway
    }
  }
  // `value`, of the type V, as a std::int32_t, by the one conversion that
  // the rule allows.
  template <typename V, typename From>
  static constexpr std::int32_t exactly(From&& value) noexcept(convertsWithoutThrowing<V>()) {
    if constexpr (checkedValueType<V>()) {
      return std::int32_t{std::forward<From>(value)};
    } else {
      return 0;  // refused above: no second error
    }
  }
  template <typename It>
  static constexpr bool isContiguousInt32 =
      std::is_same_v<It, std::int32_t*> || std::is_same_v<It, const std::int32_t*> ||
      std::is_same_v<It, std::vector<std::int32_t>::iterator> ||
      std::is_same_v<It, std::vector<std::int32_t>::const_iterator>;

  // insertWorkspace's terms, which block_insert.cpp checks against what it
  // allocates: two 8-byte entries a value, and the sort's counts and the
  // walk's waiting spans.
  static constexpr std::size_t kWorkspacePerValue = 16;
  static constexpr std::size_t kWorkspaceFixed = std::size_t{80} << 10;

  // indexBytes's terms, which index.cpp checks against what it allocates:
  // a checkpoint and two pieces of the partition for each checkpoint, and
  // the arena's block and the walk's frames beside them.
  static constexpr std::size_t kIndexNodesPerCheckpoint = 32;
  static constexpr std::size_t kIndexBytesPerCheckpoint = 224;
  static constexpr std::size_t kIndexFixed = std::size_t{256} << 10;

  // The range insert (block_insert.cpp), for any count.
  void insertContiguous(const std::int32_t* first, const std::int32_t* last);
  // One block of it: 0 < count <= 2^31.
  void insertBlock(const std::int32_t* first, std::size_t count);
  // The block's walk down the tree and the build of its parts.
  struct BlockWalk;
  // The dump's walk, which writes the lines (dump.cpp).
  class LineWriter;

  // Nodes are made in slabs of them and freed only with the tree, slab by
  // slab (nodes.cpp, rule.h): a node is never freed on its own.
  struct Slab;
  // A new node, with `left` (null, or a node made before it) below it.
  Node* newNode(std::int32_t value, Node* left = nullptr);
  // Whether `after` lies one node past `node` in memory, as the node above
  // it on a left chain that a range insert made, lowest first: then the
  // iterator takes `node` into the run that `after` is next in. Two nodes
  // that close share a slab, whose header keeps any other slab's nodes
  // further off, so a run's nodes are reached from one another within it.
  static bool justBefore(const Node* node, const Node* after) noexcept {
    return reinterpret_cast<std::uintptr_t>(after) - reinterpret_cast<std::uintptr_t>(node) == sizeof(Node);
  }
  void addSlab();
  // Where the slabs stood, to take back every node made since, none of
  // them linked any more.
  struct NodeMark {
    Slab* slabs;
    std::size_t slabRoom;
  };
  NodeMark nodeMark() const noexcept { return {state.slabs, state.slabRoom}; }
  void dropNodesSince(NodeMark mark) noexcept;

  // The descent's state at a node, the checkpoints a descent may start at,
  // and their index (descent.h, index.cpp).
  struct Descent;
  struct Checkpoint;
  struct Start;
  class Index;

  // The whole state, moved and swapped whole, so that no member can be
  // forgotten. The index is made by the first insert that finds the tree
  // deep for its size, and owned here (freed in nodes.cpp): a plain
  // pointer, which a move and a swap take as they take the root.
  struct State {
    Node* root = nullptr;
    std::int32_t dupCount = 0;
    std::size_t height = 0;  // the nodes on the longest root-to-leaf path
    std::size_t nodeCount = 0;
    Index* index = nullptr;
    std::size_t indexDueAt = 0;  // the size from which a missing index is made
    Slab* slabs = nullptr;       // the newest slab of nodes, which holds the one before
    std::size_t slabRoom = 0;    // the nodes not yet made in it
  };
  State state;

  // Where a single descent of `value` starts: the deepest checkpoint on its
  // way, or the node the latest insert linked below it, else the root. A
  // call that changes the tree starts by startToChange, which also notes
  // the index's piece it found, for the next such call to find at once.
  // With an index, both go on from the checkpoint found (null: none) by
  // startBelow.
  Start startOf(std::int32_t value) const noexcept;
  Start startToChange(std::int32_t value) noexcept;
  Start startBelow(const Checkpoint* deepest, std::int32_t value) const noexcept;
  // The index after `count` nodes were linked at `links`: made if the tree
  // is now deep for its size, else given checkpoints under each link. Never
  // throws: when memory runs out the tree goes on without an index, each
  // descent from the root, until it has twice the nodes.
  void indexParts(Node** const* links, std::size_t count) noexcept;
  // A single insert linked the node of `fresh`, `reach` levels below
  // `from` (or the root), its nearest checkpoint.
  void insertedAt(const Checkpoint& fresh, const Checkpoint* from, std::size_t reach) noexcept;
  void makeIndex() noexcept;
  void dropIndex() noexcept;

  // What an insert added, noted in one place: its nodes, the depth of the
  // deepest of them (the root's is 1) and the dupCount it found.
  void commit(std::size_t nodes, std::size_t deepest, std::int32_t found) noexcept {
    state.nodeCount += nodes;
    state.height = state.height < deepest ? deepest : state.height;
    state.dupCount = found;
  }
};

#endif  // FIXEDDUPBST_H
