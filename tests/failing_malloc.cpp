// Preloaded into the program by its tests (LD_PRELOAD): the Nth call of
// malloc after start-up, N taken from DUPCAP_FAIL_MALLOC_AT, returns null
// with ENOMEM, as when memory runs out. Below operator new, so that it also
// reaches what the C library allocates for itself, such as a FILE. Unset or
// 0, nothing fails.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

// glibc's own, which this one wraps.
extern "C" void* __libc_malloc(std::size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace {

long countdown = -1;  // calls that still succeed; 0 fails the next, below 0 never

struct ArmedAtStart {
  ArmedAtStart() noexcept {
    const char* text = std::getenv("DUPCAP_FAIL_MALLOC_AT");
    const long at = text == nullptr ? 0 : std::strtol(text, nullptr, 10);
    if (at > 0) {
      countdown = at - 1;
    }
  }
} const armedAtStart;

}  // namespace

extern "C" void* malloc(std::size_t size) {
  if (countdown == 0) {
    countdown = -1;
    errno = ENOMEM;
    return nullptr;
  }
  if (countdown > 0) {
    --countdown;
  }
  return __libc_malloc(size);
}
