// The range insert's parts, and the operations that take one descent, each
// from the deepest checkpoint on the value's way (descent.h) or the root.
#include "fixedDupBST.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "descent.h"
#include "rule.h"
#include "work_count.h"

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
  // The earliest live copy of the value above where the descent starts is
  // among the latest three copies of its lo above it, the earliest of those
  // first; else it lies below, on the value's way.
  const Start start = startToChange(value);
  const Checkpoint& at = start.at;
  if (at.lo == value) {
    for (auto copy = at.loCopies.rbegin(); copy != at.loCopies.rend(); ++copy) {
      fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
      if (*copy != nullptr && !(*copy)->deleted) {
        (*copy)->deleted = true;
        return;
      }
    }
  }
  for (Node* node = at.node; node != nullptr; node = childToward(*node, value)) {
    fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
    if (isLiveCopy(*node, value)) {
      node->deleted = true;
      return;
    }
  }
}

std::size_t fixedDupBST::count(std::int32_t value) const noexcept {
  const Start start = startOf(value);
  auto live = static_cast<std::size_t>(start.at.liveAbove(value));
  for (const Node* node = start.at.node; node != nullptr; node = childToward(*node, value)) {
    fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
    live += isLiveCopy(*node, value) ? 1 : 0;
  }
  return live;
}

int fixedDupBST::search(std::int32_t value) const noexcept {
  const Start start = startOf(value);
  if (start.at.liveAbove(value) != 0) {
    return 1;
  }
  for (const Node* node = start.at.node; node != nullptr; node = childToward(*node, value)) {
    fixedDupBST_work::add(&fixedDupBST_work::Counts::visits);
    if (isLiveCopy(*node, value)) {
      return 1;
    }
  }
  return 0;
}
