// The tree as the plain descent builds it: one walk from the root per insert,
// nothing remembered between calls. The reference for the fast paths' shape.
#ifndef DUPCAP_TESTING_PLAIN_TREE_H
#define DUPCAP_TESTING_PLAIN_TREE_H

#include <cstdint>

#include "fixedDupBST.h"

class PlainTree {
 public:
  PlainTree() = default;
  PlainTree(const PlainTree&) = delete;
  PlainTree& operator=(const PlainTree&) = delete;
  ~PlainTree() {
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
    while (*link != nullptr) {
      Node* node = *link;
      if (node->value == value && !node->deleted && ++dupCount_ == 3) {
        return;
      }
      link = value >= node->value ? &node->right : &node->left;
    }
    *link = new Node{nullptr, nullptr, false, value};
  }

  void deleteValue(std::int32_t value) {
    for (Node* node = root_; node != nullptr; node = value >= node->value ? node->right : node->left) {
      if (node->value == value && !node->deleted) {
        node->deleted = true;
        return;
      }
    }
  }

  const Node* getRoot() const { return root_; }
  std::int32_t getDupCount() const { return dupCount_; }

 private:
  Node* root_ = nullptr;
  std::int32_t dupCount_ = 0;
};

#endif  // DUPCAP_TESTING_PLAIN_TREE_H
