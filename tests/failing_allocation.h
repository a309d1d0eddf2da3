// An operator new for a test process that fails on a countdown, as when
// memory runs out at one chosen allocation.
#ifndef DUPCAP_TESTS_FAILING_ALLOCATION_H
#define DUPCAP_TESTS_FAILING_ALLOCATION_H

#include <cstddef>

namespace testing_support {

// The next `succeeding` allocations succeed and the one after throws
// std::bad_alloc; every later one succeeds again.
void failAllocationAfter(std::size_t succeeding) noexcept;
// No allocation fails; returns whether the armed failure happened.
bool disarmAllocationFailure() noexcept;
// The largest allocation since the last call, in bytes; starts afresh.
std::size_t takeLargestAllocation() noexcept;
// Allocations made and not yet freed, and made at all.
std::size_t liveAllocations() noexcept;
std::size_t allocationsMade() noexcept;
// The most bytes held at once since the last call; starts afresh from what
// is held now.
std::size_t takePeakBytes() noexcept;
std::size_t heldBytes() noexcept;

}  // namespace testing_support

#endif  // DUPCAP_TESTS_FAILING_ALLOCATION_H
