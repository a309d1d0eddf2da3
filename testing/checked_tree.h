// One checker for every test that drives the tree: each operation goes to
// the tree, to the tree that one plain descent per insert builds, and to a
// plain model of what the tree should hold, and the results are compared
// on the spot. verify() then compares the whole structure. Free of any test
// framework, so that the fuzzers use it too: every check returns what went
// wrong, or an empty string.
#ifndef DUPCAP_TESTING_CHECKED_TREE_H
#define DUPCAP_TESTING_CHECKED_TREE_H

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixedDupBST.h"
#include "plain_tree.h"
#include "tree_model.h"

namespace testing_support {

class CheckedTree {
 public:
  // verify() dumps into a folder of the checker's own, removed with it.
  CheckedTree() : folder_(makeFolder()), dumpFile_(folder_ + "/dump.txt") {}
  ~CheckedTree() {
    std::remove(dumpFile_.c_str());
    ::rmdir(folder_.c_str());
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

  std::string search(std::int32_t value) const {
    if (tree_.search(value) != model_.search(value)) {
      return "search(" + std::to_string(value) + ") gave " + std::to_string(tree_.search(value));
    }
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
    if (!tree_.dumpTree(dumpFile_)) {
      return "dumpTree failed";
    }
    std::ifstream in(dumpFile_, std::ios::binary);
    if (std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()} !=
        linesOf(expected)) {
      return "the dump differs from the model's";
    }
    return {};
  }

  const fixedDupBST& tree() const { return tree_; }
  fixedDupBST& tree() { return tree_; }
  const PlainTree& plain() const { return plain_; }

 private:
  // A refused value must add no node, whatever dupCount says.
  std::string sizeAfter(const std::string& what) const {
    if (tree_.size() != model_.size()) {
      return what + ": " + std::to_string(tree_.size()) + " nodes, the model's " +
             std::to_string(model_.size());
    }
    return {};
  }

  static std::string makeFolder() {
    const char* const tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/dupcap-checked-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    return name;
  }

  fixedDupBST tree_;
  PlainTree plain_;
  Model model_;
  std::string folder_;
  std::string dumpFile_;
};

}  // namespace testing_support

#endif  // DUPCAP_TESTING_CHECKED_TREE_H
