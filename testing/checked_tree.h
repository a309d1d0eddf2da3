// One checker for every test that drives the tree: each operation goes to
// the tree, to the tree that one plain descent per insert builds, and to a
// plain model of what the tree should hold, and the results are compared
// on the spot. verify() then compares the whole structure, and reads it
// back by every way the tree gives. Free of any test
// framework, so that the fuzzers use it too: every check returns what went
// wrong, or an empty string.
#ifndef DUPCAP_TESTING_CHECKED_TREE_H
#define DUPCAP_TESTING_CHECKED_TREE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixedDupBST.h"
#include "plain_tree.h"
#include "text_file.h"
#include "tree_model.h"

namespace testing_support {

class CheckedTree {
 public:
  // verify() dumps into a folder of the checker's own, removed with it.
  CheckedTree() : folder_(makeFolder()), dumpFile_(folder_ + "/dump.txt") {}
  ~CheckedTree() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  CheckedTree(const CheckedTree&) = delete;
  CheckedTree& operator=(const CheckedTree&) = delete;

  std::string insert(std::int32_t value) {
    const int liveBefore = model_.live(value);
    tree_.insert(value);
    plain_.insert(value);
    model_.insert(value);
    if (tree_.getDupCount() != plain_.getDupCount() || tree_.getDupCount() != liveBefore) {
      return "insert(" + std::to_string(value) + "): dupCount " + std::to_string(tree_.getDupCount()) +
             ", the plain descent's " + std::to_string(plain_.getDupCount()) + ", the model's " +
             std::to_string(liveBefore);
    }
    return sizeAfter("insert(" + std::to_string(value) + ")");
  }

  // The range insert on the tree; one insert per value on the references.
  std::string insert(const std::vector<std::int32_t>& values) {
    const std::int32_t dupCountBefore = tree_.getDupCount();
    tree_.insert(values.data(), values.data() + values.size());
    for (const std::int32_t value : values) {
      plain_.insert(value);
      model_.insert(value);
    }
    const std::int32_t expected = values.empty() ? dupCountBefore : plain_.getDupCount();
    if (tree_.getDupCount() != expected) {
      return "range insert of " + std::to_string(values.size()) + " values: dupCount " +
             std::to_string(tree_.getDupCount()) + ", the plain descent's " + std::to_string(expected);
    }
    return sizeAfter("range insert of " + std::to_string(values.size()) + " values");
  }

  std::string deleteValue(std::int32_t value) {
    tree_.deleteValue(value);
    plain_.deleteValue(value);
    model_.deleteValue(value);
    return {};
  }

  // search, count and contains, each against the model.
  std::string search(std::int32_t value) const {
    const int live = model_.live(value);
    if (tree_.search(value) != model_.search(value) || tree_.count(value) != static_cast<std::size_t>(live) ||
        tree_.contains(value) != (live > 0)) {
      return "search(" + std::to_string(value) + ") gave " + std::to_string(tree_.search(value)) +
             ", count " + std::to_string(tree_.count(value)) + ", the model's " + std::to_string(live) +
             " live copies";
    }
    return {};
  }

  // The tree goes through another one and back, by the route named; the
  // tree it leaves must be empty and work as new.
  enum class Move { kConstruct, kAssign, kSwap };
  std::string moveThrough(Move route) {
    fixedDupBST other;
    switch (route) {
      case Move::kConstruct: {
        fixedDupBST moved(std::move(tree_));
        other.swap(moved);
        break;
      }
      case Move::kAssign:
        other = std::move(tree_);
        break;
      case Move::kSwap:
        swap(tree_, other);
        break;
    }
    if (!tree_.empty() || tree_.size() != 0 || tree_.height() != 0 || tree_.begin() != tree_.end() ||
        tree_.getRoot()) {
      return "the tree moved from is not empty";
    }
    tree_.insert(1);
    if (tree_.size() != 1 || tree_.height() != 1 || tree_.count(1) != 1) {
      return "the tree moved from does not work as new";
    }
    if (route == Move::kSwap) {
      tree_.swap(other);  // the member form back
      return {};
    }
    tree_ = std::move(other);
    return {};
  }

  // The whole structure, in time linear in the tree's size: the invariants,
  // the nodes against the model, the shape against the plain descent's, and
  // the dump against the model.
  std::string verify() const {
    std::string broken = brokenInvariant(tree_);
    if (!broken.empty()) {
      return broken;
    }
    const std::vector<Copy> expected = model_.nodesInOrder();
    if (nodesInOrder(tree_.getRoot()) != expected) {
      return "the nodes differ from the model's";
    }
    broken = firstDifference(tree_.getRoot(), plain_.getRoot());
    if (!broken.empty()) {
      return "the shape differs from the plain descent's: " + broken;
    }
    if (tree_.height() != heightOf(tree_.getRoot())) {
      return "height() is " + std::to_string(tree_.height()) + ", the tree's " +
             std::to_string(heightOf(tree_.getRoot()));
    }
    std::vector<Copy> iterated;
    for (auto it = tree_.begin(); it != tree_.end(); ++it) {
      iterated.emplace_back(*it, it.deleted());
    }
    if (iterated != expected) {
      return "iteration differs from the model's nodes";
    }
    broken = copiesWalkApart(expected);
    if (!broken.empty()) {
      return broken;
    }
    if (!tree_.dumpTree(dumpFile_)) {
      return "dumpTree failed";
    }
    std::ifstream in(dumpFile_, std::ios::binary);
    const std::string lines = linesOf(expected);
    if (std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()} !=
        asTextFile(lines)) {
      return "the dump differs from the model's";
    }
    std::ostringstream stream;
    if (!tree_.dumpTree(stream) || stream.str() != lines) {
      return "the dump to a stream differs from the model's";
    }
    return {};
  }

  const fixedDupBST& tree() const { return tree_; }
  fixedDupBST& tree() { return tree_; }
  const PlainTree& plain() const { return plain_; }

 private:
  // A refused value must add no node, whatever dupCount says; the height
  // is the plain descent's, which counts the depth of every node it links.
  std::string sizeAfter(const std::string& what) const {
    if (tree_.size() != model_.size()) {
      return what + ": " + std::to_string(tree_.size()) + " nodes, the model's " +
             std::to_string(model_.size());
    }
    if (tree_.height() != plain_.height()) {
      return what + ": height " + std::to_string(tree_.height()) + ", the plain descent's " +
             std::to_string(plain_.height());
    }
    return {};
  }

  // Copies of one iterator share their frames, and a copy that has all of
  // a frame's nodes to come adds its own below them: each must still see
  // the whole order. Three walk at once, as the standard algorithms step
  // theirs: `ahead` one node a round; at every fifth a copy of it runs
  // three ahead and is dropped; `behind` copies `ahead` every seventh round
  // and otherwise steps every other round, so that it falls behind on a
  // stack the others have moved on from. Linear in the tree's size.
  std::string copiesWalkApart(const std::vector<Copy>& expected) const {
    const auto at = [&](const fixedDupBST::const_iterator& it, std::size_t i) {
      return i < expected.size() ? it != tree_.end() && Copy(*it, it.deleted()) == expected[i]
                                 : it == tree_.end();
    };
    auto ahead = tree_.begin();
    auto behind = ahead;
    std::size_t behindAt = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (!at(ahead, i)) {
        return "a copy stepped with others is at the wrong node, at " + std::to_string(i);
      }
      if (i % 5 == 0) {
        auto runner = ahead;
        for (std::size_t j = i; j < i + 3 && j < expected.size(); ++j, ++runner) {
          if (!at(runner, j)) {
            return "a copy that runs ahead is at the wrong node, at " + std::to_string(j);
          }
        }
      }
      ++ahead;
      if (i % 7 == 6) {
        behind = ahead;
        behindAt = i + 1;
      } else if (i % 2 == 0) {
        ++behind;
        ++behindAt;
      }
      if (!at(behind, behindAt)) {
        return "a copy left behind is at the wrong node, at " + std::to_string(behindAt);
      }
    }
    return at(ahead, expected.size()) ? std::string{} : "a copy does not end with the walk";
  }

  // mkdtemp's work, which Windows lacks: a random name in the temporary
  // folder (TMPDIR's on POSIX), tried until one is free.
  static std::string makeFolder() {
    namespace fs = std::filesystem;
    static std::mt19937_64 names{std::random_device{}()};
    std::error_code error;
    const fs::path tmp = fs::temp_directory_path(error);
    for (int attempt = 0; !error && attempt < 100; ++attempt) {
      const fs::path folder = tmp / ("dupcap-checked-" + std::to_string(names()));
      if (fs::create_directory(folder, error)) {
        return folder.string();
      }
    }
    std::fprintf(stderr, "cannot make a folder in %s: %s\n", tmp.string().c_str(),
                 error ? error.message().c_str() : "every name tried is taken");
    std::abort();
  }

  fixedDupBST tree_;
  PlainTree plain_;
  Model model_;
  std::string folder_;
  std::string dumpFile_;
};

}  // namespace testing_support

#endif  // DUPCAP_TESTING_CHECKED_TREE_H
