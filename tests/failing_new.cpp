// Linked into a test build of the program: the Nth call of operator new,
// N taken from DUPCAP_FAIL_NEW_AT, throws std::bad_alloc, as when memory
// runs out. Unset or 0, nothing fails.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::size_t calls = 0;

std::size_t failingCall() {
  static const std::size_t at = [] {
    const char* text = std::getenv("DUPCAP_FAIL_NEW_AT");
    return text == nullptr ? std::size_t{0} : static_cast<std::size_t>(std::strtoull(text, nullptr, 10));
  }();
  return at;
}

void* allocate(std::size_t size) {
  if (++calls == failingCall()) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}

}  // namespace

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
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
