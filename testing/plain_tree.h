// The tree as the plain descent builds it: one walk from the root per insert,
// nothing remembered between calls. The reference for the fast paths' shape.
#ifndef DUPCAP_TESTING_PLAIN_TREE_H
#define DUPCAP_TESTING_PLAIN_TREE_H

#include <cstddef>
#include <cstdint>

#include "fixedDupBST.h"

// Keeps an unbalanced search tree in which equal values go to the right and deletion only sets a
// flag, so nodes stay linked until the destructor. insert and deleteValue take the same path for a
// value, so both meet its copies oldest first. View reads nodes without owning them and must not
// outlive the tree.
class PlainTree {
  struct Node {
    Node* left;
    Node* right;
    bool deleted;
    std::int32_t value;
  };

 public:
  // The same members as fixedDupBST::NodeView, so that the walks of
  // tree_model.h take either.
  class View {
   public:
    View() = default;
    explicit View(const Node* node) : node_(node) {}
    explicit operator bool() const { return node_ != nullptr; }
    std::int32_t value() const { return node_->value; }
    bool deleted() const { return node_->deleted; }
    View left() const { return View(node_->left); }
    View right() const { return View(node_->right); }

   private:
    const Node* node_ = nullptr;
  };

  PlainTree() = default;
  PlainTree(const PlainTree&) = delete;
  PlainTree& operator=(const PlainTree&) = delete;
  ~PlainTree() {
    // Rotates left children up until the root has none, then frees it, so a tall chain needs
    // neither recursion nor a stack. With 3 left of 5, 3 becomes the root with 5 on its right,
    // then goes first.
    while (root_ != nullptr) {
      if (Node* left = root_->left) {
        root_->left = left->right;
        left->right = root_;
        root_ = left;
      } else {
        Node* right = root_->right;
        delete root_;
        root_ = right;
      }
    }
  }

  void insert(std::int32_t value) {
    dupCount_ = 0;
    Node** link = &root_;
    std::size_t depth = 1;
    for (; *link != nullptr; ++depth) {
      Node* node = *link;
      // Flagged copies don't count. A third live copy ends the insert with dupCount_ at 3 and no
      // node added.
      if (node->value == value && !node->deleted && ++dupCount_ == 3) {
        return;
      }
      link = value >= node->value ? &node->right : &node->left;
    }
    *link = new Node{nullptr, nullptr, false, value};
    // depth is now the new node's own level, 1 for the root.
    height_ = depth > height_ ? depth : height_;
  }

  void deleteValue(std::int32_t value) {
    for (Node* node = root_; node != nullptr; node = value >= node->value ? node->right : node->left) {
      if (node->value == value && !node->deleted) {
        node->deleted = true;
        return;
      }
    }
  }

  View getRoot() const { return View(root_); }
  std::int32_t getDupCount() const { return dupCount_; }
  std::size_t height() const { return height_; }

 private:
  Node* root_ = nullptr;
  std::int32_t dupCount_ = 0;
  std::size_t height_ = 0;
};

#endif  // DUPCAP_TESTING_PLAIN_TREE_H
