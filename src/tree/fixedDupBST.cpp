// The public operations: the range insert's parts, and the lookups.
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

void fixedDupBST::insertContiguous(const std::int32_t* first, std::size_t count) {
  // An empty range leaves dupCount what the latest insert found.
  for (std::size_t done = 0; done != count;) {
    const std::size_t part = std::min(count - done, kBlockMax);
    insertBlock(first + done, part);
    done += part;
  }
}

void fixedDupBST::deleteValue(std::int32_t value) noexcept {
  for (Node* node = root; node != nullptr; node = childToward(*node, value)) {
    if (isLiveCopy(*node, value)) {
      node->deleted = true;
      ++flags;  // the cursors' counts of live copies now predate it
      return;
    }
  }
}

int fixedDupBST::search(std::int32_t value) const noexcept {
  for (const Node* node = root; node != nullptr; node = childToward(*node, value)) {
    if (isLiveCopy(*node, value)) {
      return 1;
    }
  }
  return 0;
}
