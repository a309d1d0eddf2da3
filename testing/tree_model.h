// The tree seen from outside, without a test framework, so that the fuzzers
// can use it too: its nodes in order, its invariants, and a plain model of
// what it should hold.
#ifndef DUPCAP_TESTING_TREE_MODEL_H
#define DUPCAP_TESTING_TREE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixedDupBST.h"

namespace testing_support {

// A node seen from outside: its value and its lazy-deletion flag.
using Copy = std::pair<std::int32_t, bool>;

// The walks below take a read-only view of a node: the tree's own
// fixedDupBST::NodeView, or PlainTree's, which has the same members.

// In-order walk with an explicit stack, so tall test trees are fine.
template <typename View>
std::vector<Copy> nodesInOrder(View root) {
  std::vector<Copy> out;
  std::vector<View> pending;
  for (View node = root; node || !pending.empty();) {
    for (; node; node = node.left()) {
      pending.push_back(node);
    }
    node = pending.back();
    pending.pop_back();
    out.emplace_back(node.value(), node.deleted());
    node = node.right();
  }
  return out;
}

// Every node within the bounds that its ancestors set (left < node <= right),
// at most three live copies per value, and the flagged copies of a value
// always its earliest ones (copies stand in insertion order in order). Linear
// in the tree's size. Returns what is wrong, or nothing.
inline std::string brokenInvariant(const fixedDupBST& tree) {
  struct Bounds {
    fixedDupBST::NodeView node;
    std::int64_t lo;  // inclusive
    std::int64_t hi;  // exclusive
  };
  std::vector<Bounds> pending{{tree.getRoot(), std::numeric_limits<std::int32_t>::min(),
                               std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1}};
  std::size_t nodes = 0;
  while (!pending.empty()) {
    const Bounds at = pending.back();
    pending.pop_back();
    if (!at.node) {
      continue;
    }
    ++nodes;
    if (at.node.value() < at.lo || at.node.value() >= at.hi) {
      return "node " + std::to_string(at.node.value()) + " outside [" + std::to_string(at.lo) + ", " +
             std::to_string(at.hi) + ")";
    }
    pending.push_back({at.node.left(), at.lo, at.node.value()});
    pending.push_back({at.node.right(), at.node.value(), at.hi});
  }
  if (nodes != tree.size()) {
    return "size() is " + std::to_string(tree.size()) + " for " + std::to_string(nodes) + " nodes";
  }
  // In order, the copies of a value stand together: flagged ones, then at
  // most three live ones.
  const std::vector<Copy> copies = nodesInOrder(tree.getRoot());
  int live = 0;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const auto [value, deleted] = copies[i];
    if (i == 0 || copies[i - 1].first != value) {
      live = 0;
    }
    if (deleted && live > 0) {
      return "a flagged copy of " + std::to_string(value) + " follows a live one";
    }
    if (!deleted && ++live > 3) {
      return "more than three live copies of " + std::to_string(value);
    }
  }
  return {};
}

// Walks two trees in step; tells where they first part, or nothing when they
// are equal node for node (value, flag, children).
template <typename ViewA, typename ViewB>
std::string firstDifference(ViewA a, ViewB b) {
  std::vector<std::pair<ViewA, ViewB>> pending{{a, b}};
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (!x || !y) {
      if (x || y) {
        return std::string(!x ? "a missing" : "an extra") + " node where " +
               (!x ? std::to_string(y.value()) : std::to_string(x.value())) + " stands in one tree";
      }
      continue;
    }
    if (x.value() != y.value() || x.deleted() != y.deleted()) {
      return "node " + std::to_string(x.value()) + (x.deleted() ? "*" : "") + " where " +
             std::to_string(y.value()) + (y.deleted() ? "*" : "") + " belongs";
    }
    pending.emplace_back(x.left(), y.left());
    pending.emplace_back(x.right(), y.right());
  }
  return {};
}

// The tree as a compact string: a node is its value, '*' when flagged, then
// "(left,right)" when it has a child, an empty side left blank. The tree that
// 5 3 8 5 builds is "5(3,8(5,))". Walked with an explicit stack, so tall
// trees are fine.
template <typename View>
std::string shapeOf(View root) {
  std::string out;
  // Each frame writes a node, or the text between and after its children.
  struct Frame {
    View node;
    const char* text;  // written instead of a node when set
  };
  std::vector<Frame> pending{{root, nullptr}};
  while (!pending.empty()) {
    const Frame frame = pending.back();
    pending.pop_back();
    if (frame.text != nullptr) {
      out += frame.text;
      continue;
    }
    if (!frame.node) {
      continue;
    }
    out += std::to_string(frame.node.value()) + (frame.node.deleted() ? "*" : "");
    if (frame.node.left() || frame.node.right()) {
      pending.push_back({View(), ")"});
      pending.push_back({frame.node.right(), nullptr});
      pending.push_back({View(), ","});
      pending.push_back({frame.node.left(), nullptr});
      pending.push_back({View(), "("});
    }
  }
  return out;
}

// Nodes on the longest path from the root down, walked with an explicit
// stack.
template <typename View>
std::size_t heightOf(View root) {
  std::size_t height = 0;
  std::vector<std::pair<View, std::size_t>> pending{{root, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (node) {
      height = depth > height ? depth : height;
      pending.emplace_back(node.left(), depth + 1);
      pending.emplace_back(node.right(), depth + 1);
    }
  }
  return height;
}

// The values the dump should list for these nodes: all of them, flagged too.
inline std::string linesOf(const std::vector<Copy>& copies) {
  std::string out;
  for (const auto& copy : copies) {
    out += std::to_string(copy.first) + "\n";
  }
  return out;
}

// What the tree should hold: for each value, its copies in insertion order,
// true where flagged.
class Model {
 public:
  void insert(std::int32_t value) {
    auto& flags = copies_[value];
    if (liveCount(flags) < 3) {
      flags.push_back(false);
      ++size_;
    }
  }
  std::size_t size() const { return size_; }
  void deleteValue(std::int32_t value) {
    auto& flags = copies_[value];
    for (auto&& flag : flags) {
      if (!flag) {
        flag = true;
        return;
      }
    }
  }
  int search(std::int32_t value) const {
    const auto it = copies_.find(value);
    return it != copies_.end() && liveCount(it->second) > 0 ? 1 : 0;
  }
  int live(std::int32_t value) const {
    const auto it = copies_.find(value);
    return it == copies_.end() ? 0 : liveCount(it->second);
  }
  std::vector<Copy> nodesInOrder() const {
    std::vector<Copy> out;
    for (const auto& [value, flags] : copies_) {
      for (const bool flag : flags) {
        out.emplace_back(value, flag);
      }
    }
    return out;
  }

 private:
  static int liveCount(const std::vector<bool>& flags) {
    int live = 0;
    for (const bool flag : flags) {
      live += flag ? 0 : 1;
    }
    return live;
  }
  std::map<std::int32_t, std::vector<bool>> copies_;
  std::size_t size_ = 0;
};

}  // namespace testing_support

#endif  // DUPCAP_TESTING_TREE_MODEL_H
