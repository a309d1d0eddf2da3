// Replaces the global operator new and delete of the test program that
// links it; they go to malloc and free, and fail only when armed.
#include "failing_allocation.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

constexpr long kDisarmed = -1;
long countdown = kDisarmed;  // allocations that still succeed; 0 fails the next
bool failed = false;
std::size_t largest = 0;
std::size_t live = 0;
std::size_t made = 0;
std::size_t liveBytes = 0;
std::size_t peakBytes = 0;
// Each block carries its size in front, so that the bytes held are known
// on every platform.
constexpr std::size_t kFront = alignof(std::max_align_t);

void* allocate(std::size_t size) {
  if (countdown == 0) {
    countdown = kDisarmed;
    failed = true;
    throw std::bad_alloc();
  }
  if (countdown > 0) {
    --countdown;
  }
  largest = size > largest ? size : largest;
  if (auto* memory = static_cast<unsigned char*>(std::malloc(kFront + size))) {
    ++live;
    ++made;
    *reinterpret_cast<std::size_t*>(memory) = size;
    liveBytes += size;
    peakBytes = liveBytes > peakBytes ? liveBytes : peakBytes;
    return memory + kFront;
  }
  throw std::bad_alloc();
}

void release(void* memory) noexcept {
  if (memory != nullptr) {
    --live;
    unsigned char* const block = static_cast<unsigned char*>(memory) - kFront;
    liveBytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
  }
}

}  // namespace

void testing_support::failAllocationAfter(std::size_t succeeding) noexcept {
  countdown = static_cast<long>(succeeding);
  failed = false;
}

std::size_t testing_support::takeLargestAllocation() noexcept {
  const std::size_t seen = largest;
  largest = 0;
  return seen;
}

std::size_t testing_support::liveAllocations() noexcept { return live; }
std::size_t testing_support::heldBytes() noexcept { return liveBytes; }
std::size_t testing_support::takePeakBytes() noexcept {
  const std::size_t seen = peakBytes;
  peakBytes = liveBytes;
  return seen;
}
std::size_t testing_support::allocationsMade() noexcept { return made; }

bool testing_support::disarmAllocationFailure() noexcept {
  countdown = kDisarmed;
  return failed;
}

#include "replaced_new.h"
