// The making and freeing of nodes: in slabs, freed with the tree. A tree
// made by range inserts of sorted values walks its slabs in order, and
// freeing it costs a free a slab, not a walk of its nodes.
#include <algorithm>
#include <cstddef>
#include <new>

#include "descent.h"
#include "fixedDupBST.h"
#include "rule.h"

namespace {

// Slabs double from kFirstSlab nodes, so that a small tree holds little
// more than its nodes, up to kSlabMost: at most that many nodes' room is
// ever unused (192 KiB of 24-byte nodes).
constexpr std::size_t kFirstSlab = 32;
using fixedDupBST_rule::kSlabMost;

}  // namespace

void fixedDupBST::addSlab() {
  static_assert(sizeof(Slab) % alignof(Node) == 0, "the nodes follow the header");
  const std::size_t capacity =
      state.slabs == nullptr ? kFirstSlab : std::min(kSlabMost, 2 * state.slabs->capacity);
  void* const raw = ::operator new(sizeof(Slab) + capacity * sizeof(Node));
  state.slabs = new (raw) Slab{state.slabs, capacity};
  state.slabRoom = capacity;
}

void fixedDupBST::dropNodesSince(NodeMark mark) noexcept {
  while (state.slabs != mark.slabs) {
    Slab* const older = state.slabs->older;
    ::operator delete(state.slabs);
    state.slabs = older;
  }
  state.slabRoom = mark.slabRoom;
}

fixedDupBST::~fixedDupBST() {
  delete state.index;
  dropNodesSince({nullptr, 0});
}
