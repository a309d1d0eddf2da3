// The range insert's parts, and the operations that take one descent.
#include "fixedDupBST.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "rule.h"

namespace {

using fixedDupBST_rule::childToward;
using fixedDupBST_rule::isLiveCopy;

// Positions in a block are 32-bit.
constexpr std::size_t kBlockMax = std::size_t{1} << 31;

}  // namespace

void fixedDupBST::insertContiguous(const std::int32_t* first, const std::int32_t* last) {
  // An empty range leaves dupCount what the latest insert found.
  while (first != last) {
    const std::size_t part = std::min(static_cast<std::size_t>(last - first), kBlockMax);
    insertBlock(first, part);
    first += part;
  }
}

void fixedDupBST::deleteValue(std::int32_t value) noexcept {
  // The earliest live copy lies below a cursor that holds the value with no
  // live copy of it above, as the latest copies of values in order do; the
  // descent starts there if there is one, else at the root.
  Node* node = state.root;
  std::size_t above = 0;
  if (!state.cursors.empty()) {
    if (const std::size_t slot = state.cursors.newestClearOf(value); slot != kCursors) {
      const Cursor cursor = state.cursors.at(slot);
      node = cursor.node;
      above = cursor.at.depth;
    }
  }
  for (; node != nullptr; node = childToward(*node, value), ++above) {
    if (isLiveCopy(*node, value)) {
      node->deleted = true;
      state.cursors.uncount(value, above);
      return;
    }
  }
}

std::size_t fixedDupBST::count(std::int32_t value) const noexcept {
  std::size_t live = 0;
  for (const Node* node = state.root; node != nullptr; node = childToward(*node, value)) {
    live += isLiveCopy(*node, value) ? 1 : 0;
  }
  return live;
}

int fixedDupBST::search(std::int32_t value) const noexcept {
  for (const Node* node = state.root; node != nullptr; node = childToward(*node, value)) {
    if (isLiveCopy(*node, value)) {
      return 1;
    }
  }
  return 0;
}
