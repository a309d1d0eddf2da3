// The global operator new and delete of a test program, in terms of the
// allocate() and release() that the one source including this defines
// before it: allocate throws std::bad_alloc, release takes null.
#ifndef DUPCAP_TESTS_REPLACED_NEW_H
#define DUPCAP_TESTS_REPLACED_NEW_H

#include <cstddef>
#include <new>

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }

#endif  // DUPCAP_TESTS_REPLACED_NEW_H
